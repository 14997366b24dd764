#pragma once
// The host's character sets and the conversions between CP932 (the
// program's own Shift-JIS texts) and UTF-8, one character at a time.
//
// CP932, not SHIFT_JIS: the texts use FULLWIDTH TILDE (0x81 0x60), which
// SHIFT_JIS rejects.
#include <string>
#include <string_view>

#include "base/bounded_text.h"

// The codeset of the locale the user runs the program in: ascii for the C
// and POSIX locales, other for a set that is neither (EUC-JP, Latin-1...),
// which the editor cannot show its texts or take typed characters in.
enum class LocaleCharset { utf8, shift_jis, ascii, other };

// LC_CTYPE of the environment, looked up once. The program's own locale
// stays "C", so no library call changes its behaviour with it.
LocaleCharset locale_charset();
// Replaces what locale_charset answers (tests).
void set_locale_charset(LocaleCharset charset);

// True when the iconv in use maps CP932 0x81 0x60 to FULLWIDTH TILDE U+FF5E
// and back, as the texts need; some systems' own CP932 tables do not. The
// first conversion checks it, and ends the program (exit code 1, a line on
// the standard error) where it fails.
bool iconv_keeps_fullwidth_tilde();

// Bytes in one CP932 character starting with byte: 2 for a lead byte
// (0x81-0x9F, 0xE0-0xFC), else 1.
std::size_t cp932_char_length(unsigned char byte);
// Appends the UTF-8 form of one CP932 character (one byte, or a lead and a
// trail byte). False, appending nothing, when CP932 does not map it or it
// would become a control character.
bool append_cp932_char_as_utf8(std::string_view character, std::string& out);
// Bytes in the UTF-8 character starting at text[0] (1 to 4), or 0 when the
// bytes there are not one whole valid UTF-8 character.
std::size_t utf8_char_length(std::string_view text);
// Appends the CP932 form of one UTF-8 character; false, appending nothing,
// when it has none.
bool append_utf8_char_as_cp932(std::string_view character, std::string& out);

// Whole texts, such as a file name. False when some character has no form
// on the other side; out then holds nothing of use.
bool cp932_to_utf8(std::string_view text, std::string& out);
bool utf8_to_cp932(std::string_view text, std::string& out);
