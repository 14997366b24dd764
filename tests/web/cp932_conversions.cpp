// Every conversion between CP932 and UTF-8 that the program makes, one line
// each: every one-byte and two-byte CP932 code to UTF-8, every character of
// the BMP to CP932 ("-": none). Built natively and for the browser;
// tests/web/conversions_test.sh compares the two lists, so that the
// browser's tables convert exactly as the native program's iconv does.
#include <cstdio>
#include <string>

#include "terminal/charset.h"
#include "tools/utf8_code.h"

namespace {

void put_hex(std::string_view bytes, std::string& out) {
  char hex[3];
  for (unsigned char byte : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", byte);
    out += hex;
  }
}

void put_line(std::string_view from, bool converted, std::string_view to, std::string& out) {
  put_hex(from, out);
  out += ' ';
  if (converted)
    put_hex(to, out);
  else
    out += '-';
  out += '\n';
}

void cp932_codes(std::string& out) {
  std::string made;
  for (unsigned first = 0x80; first <= 0xFF; ++first) {
    std::string code(1, static_cast<char>(first));
    if (cp932_char_length(static_cast<unsigned char>(first)) == 1) {
      made.clear();
      bool converted = append_cp932_char_as_utf8(code, made);
      put_line(code, converted, made, out);
      continue;
    }
    for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
      std::string pair = code + static_cast<char>(trail);
      made.clear();
      bool converted = append_cp932_char_as_utf8(pair, made);
      put_line(pair, converted, made, out);
    }
  }
}

void unicode_characters(std::string& out) {
  std::string made;
  for (unsigned code = 0x80; code <= 0xFFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::string character = utf8_of_code(code);
    made.clear();
    bool converted = append_utf8_char_as_cp932(character, made);
    put_line(character, converted, made, out);
  }
}

}  // namespace

int main() {
  std::string out;
  cp932_codes(out);
  unicode_characters(out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
