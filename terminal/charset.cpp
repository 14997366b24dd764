#include "terminal/charset.h"

#include "base/ascii.h"
#include "base/error_name.h"
#include "base/sjis.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool charset_known = false;
LocaleCharset known_charset = LocaleCharset::ascii;  // A locale that cannot be set is C.

LocaleCharset charset_of_codeset(std::string_view codeset) {
  std::string folded;
  for (char c : codeset) {
    if (c != '-' && c != '_') folded += ascii_upper(c);
  }
  if (folded == "UTF8") return LocaleCharset::utf8;
  if (folded == "SHIFTJIS" || folded == "SJIS" || folded == "CP932" || folded == "WINDOWS31J" ||
      folded == "MSKANJI")
    return LocaleCharset::shift_jis;
  if (folded == "ANSIX3.41968" || folded == "ASCII" || folded == "USASCII" || folded == "646")
    return LocaleCharset::ascii;
  return LocaleCharset::other;
}

// One conversion descriptor per direction; these encodings keep no shift
// state, so a descriptor is reused as it is.
iconv_t cp932_to_utf8_cd = reinterpret_cast<iconv_t>(-1);
iconv_t utf8_to_cp932_cd = reinterpret_cast<iconv_t>(-1);

// Both descriptors, or the line that says why not: iconv loads its tables
// from files, so a run short of descriptors or memory fails here, and that
// is no fault of the table.
void open_converters() {
  cp932_to_utf8_cd = ::iconv_open("UTF-8", "CP932");
  if (cp932_to_utf8_cd != reinterpret_cast<iconv_t>(-1)) utf8_to_cp932_cd = ::iconv_open("CP932", "UTF-8");
  if (utf8_to_cp932_cd != reinterpret_cast<iconv_t>(-1)) return;
  int error = errno;
  std::string line = "vusk: iconv cannot open its CP932 conversion: " + error_name(error) + " (" +
                     std::strerror(error) + ")";
  // glibc says EINVAL also when the module could not be loaded for want of
  // a descriptor.
  if (error == EINVAL) line += ": its module is missing, or too few file descriptors are free";
  line += "\n";
  std::fputs(line.c_str(), stderr);
  std::exit(1);  // The host's exit handler gives the terminal back.
}

// Before the first conversion, not at start: a run that converts nothing
// (the C locale, ASCII names) never pays for the check.
void check_conversions_once() {
  static bool checked = false;
  if (checked) return;
  checked = true;  // The check converts too.
  open_converters();
  if (iconv_keeps_fullwidth_tilde()) return;
  std::fputs(
      "vusk: this system's iconv does not map CP932 0x81 0x60 to U+FF5E and back; "
      "the program's texts cannot be shown\n",
      stderr);
  std::exit(1);
}

iconv_t converter(bool to_utf8) {
  check_conversions_once();
  return to_utf8 ? cp932_to_utf8_cd : utf8_to_cp932_cd;
}

// Converts exactly one character; false unless all of it was taken.
bool convert_char(bool to_utf8, std::string_view character, std::string& out) {
  iconv_t cd = converter(to_utf8);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Holds the longest character the callers pass, four UTF-8 bytes; the copy below relies on their
  // length checks.
  char from[4];
  char to[8];
  std::memcpy(from, character.data(), character.size());
  char* in = from;
  char* put = to;
  std::size_t in_left = character.size();
  std::size_t out_left = sizeof to;
  std::size_t done = ::iconv(cd, &in, &in_left, &put, &out_left);
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // out is touched only past this point, so a failed conversion appends nothing.
  if (done == static_cast<std::size_t>(-1) || in_left != 0) return false;
  out.append(to, static_cast<std::size_t>(put - to));
  return true;
}

}  // namespace

LocaleCharset locale_charset() {
  if (!charset_known) {
    const char* before = ::setlocale(LC_CTYPE, nullptr);
    // Copied because the next setlocale call may overwrite the string that before points to.
    std::string kept = before ? before : "C";
    // The codeset must be read while the environment's locale is in force, before the old one is
    // put back; if setlocale fails, the answer stays other.
    if (::setlocale(LC_CTYPE, "") != nullptr) known_charset = charset_of_codeset(::nl_langinfo(CODESET));
    ::setlocale(LC_CTYPE, kept.c_str());
    charset_known = true;
  }
  return known_charset;
}

void set_locale_charset(LocaleCharset charset) {
  known_charset = charset;
  charset_known = true;
}

bool iconv_keeps_fullwidth_tilde() {
  std::string utf8, cp932;
  return convert_char(true, "\x81\x60", utf8) && utf8 == "\xEF\xBD\x9E" && convert_char(false, utf8, cp932) &&
         cp932 == "\x81\x60";
}

std::size_t cp932_char_length(unsigned char byte) { return is_sjis_lead(byte) ? 2 : 1; }

bool append_cp932_char_as_utf8(std::string_view character, std::string& out) {
  if (character.empty() || character.size() > 2) return false;
  unsigned char first = static_cast<unsigned char>(character[0]);
  // Refuses half a pair (0x83 alone needs two bytes) and two bytes that do not start with a lead
  // byte.
  if (character.size() != cp932_char_length(first)) return false;
  if (first < 0x80) {
    out += character[0];
    return true;
  }
  std::size_t before = out.size();
  if (!convert_char(true, character, out)) return false;
  // U+0080-U+009F would be C1 controls on the terminal; CP932 has none,
  // but the guard keeps that true whatever table iconv uses.
  std::string_view made = std::string_view(out).substr(before);
  // U+0080 to U+009F are C2 80 to C2 9F in UTF-8; the resize drops just these two bytes and keeps
  // what out held before.
  if (made.size() == 2 && static_cast<unsigned char>(made[0]) == 0xC2 &&
      static_cast<unsigned char>(made[1]) < 0xA0) {
    out.resize(before);
    return false;
  }
  return true;
}

std::size_t utf8_char_length(std::string_view text) {
  if (text.empty()) return 0;
  unsigned char first = static_cast<unsigned char>(text[0]);
  // C0 and C1 could only start overlong forms, and F5 upward would pass U+10FFFF.
  std::size_t length = first < 0x80                     ? 1
                       : first >= 0xC2 && first <= 0xDF ? 2
                       : first >= 0xE0 && first <= 0xEF ? 3
                       : first >= 0xF0 && first <= 0xF4 ? 4
                                                        : 0;
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  return length;
}

bool append_utf8_char_as_cp932(std::string_view character, std::string& out) {
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
    out += character[0];
    return true;
  }
  if (utf8_char_length(character) != character.size()) return false;
  return convert_char(false, character, out);
}

bool cp932_to_utf8(std::string_view text, std::string& out) {
  out.clear();
  while (!text.empty()) {
    // Stepping by pairs keeps a trail byte from being read as ASCII: 83 5C 78 is cut into 83 5C
    // and 78, with no backslash.
    std::size_t length = cp932_char_length(static_cast<unsigned char>(text[0]));
    if (length > text.size() || !append_cp932_char_as_utf8(text.substr(0, length), out)) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool utf8_to_cp932(std::string_view text, std::string& out) {
  out.clear();
  while (!text.empty()) {
    std::size_t length = utf8_char_length(text);
    // A length of 0 has to stop the loop, since removing nothing would repeat it forever.
    if (length == 0 || !append_utf8_char_as_cp932(text.substr(0, length), out)) return false;
    text.remove_prefix(length);
  }
  return true;
}
