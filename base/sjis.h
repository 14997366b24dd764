#pragma once
// Shift-JIS aware helpers: the second byte of a double-byte character is
// never taken for an ASCII letter, blank or separator.
#include <string>

#include "base/bounded_text.h"

// 0x81-0x9F, 0xE0-0xFC: the first byte of a double-byte character.
bool is_sjis_lead(unsigned char byte);
// 0x40-0x7E, 0x80-0xFC: a byte that can be the second one.
bool is_sjis_trail(unsigned char byte);
// A double-byte character starts at text[i]: a lead byte followed, within
// the text, by a trail byte.
bool is_sjis_pair(std::string_view text, std::size_t i);
// When a double-byte character starts at text[i], appends both its bytes
// to out, moves i onto its second byte and answers true.
bool take_sjis_pair(std::string_view text, std::size_t& i, LineText& out);
// The text without any blank, tab or full-width space (0x81 0x40), wherever
// they stand: " 2. 7\t" gives "2.7".
LineText strip_blanks(std::string_view text);
// ASCII letters that are not the second byte of a pair, to upper case.
LineText upper_text(std::string_view text);
// ASCII letters that are not the second byte of a pair, to lower case:
// "C:\\TOOLS\\ABC.MAC" gives "c:\\tools\\abc.mac".
LineText lower_text(std::string_view text);
// Position just after the last "\\" or ":" that is not the second byte of a
// double-byte character; 0 when there is none. "d:\\set\\abc" gives 7.
std::size_t directory_part_length(std::string_view path);
// The "\\" or ":" that path ends in, when it is not the second byte of a
// double-byte character; 0 otherwise. "c:\\x\\" gives '\\', "c:" gives ':'.
char final_separator(std::string_view path);
// A text from outside (a file, an argument, the environment) made safe to
// show: bytes below 0x20 and 0x7F become "?", so that none acts as a
// terminal control; the second byte of a pair is never one of them, so
// double-byte characters pass whole.
LineText screen_safe(std::string_view text);
void make_screen_safe(std::string& text);
