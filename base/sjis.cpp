/*
 * Scans Shift-JIS bytes from left to right. The case conversions and the separator search step
 * over the byte after a lead byte, so it is never changed or taken for a separator. Results
 * returned as LineText keep at most 255 bytes.
 */
#include "base/sjis.h"

#include "base/ascii.h"

bool is_sjis_lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool is_sjis_trail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

bool is_sjis_pair(std::string_view text, std::size_t i) {
  // The length test comes first, so text[i + 1] is read only when it exists.
  return i + 1 < text.size() && is_sjis_lead(static_cast<unsigned char>(text[i])) &&
         is_sjis_trail(static_cast<unsigned char>(text[i + 1]));
}

bool take_sjis_pair(std::string_view text, std::size_t& i, LineText& out) {
  if (!is_sjis_pair(text, i)) return false;
  out.push_back(text[i]);
  out.push_back(text[++i]);
  return true;
}

LineText strip_blanks(std::string_view text) {
  LineText result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == 0x20 || byte == 0x09) continue;
    // No pairing is tracked here: 82 81 40 loses 81 40 and keeps 82.
    if (byte == 0x81 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x40) {
      ++i;
      continue;
    }
    result.push_back(text[i]);
  }
  return result;
}

namespace {

LineText convert_case(std::string_view text, char (*convert)(char)) {
  LineText result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i is left on the second byte, so the loop's ++i reaches the next character.
    if (take_sjis_pair(text, i, result)) continue;
    result.push_back(convert(text[i]));
  }
  return result;
}

}  // namespace

LineText upper_text(std::string_view text) { return convert_case(text, ascii_upper); }

LineText lower_text(std::string_view text) { return convert_case(text, ascii_lower); }

char final_separator(std::string_view path) {
  std::size_t length = directory_part_length(path);
  // The lengths agree only when the last byte is a separator: "c:\x" has a directory part of 3 out
  // of 4 bytes.
  return length != 0 && length == path.size() ? path[length - 1] : '\0';
}

std::size_t directory_part_length(std::string_view path) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(path[i]);
    if (is_sjis_lead(byte) && i + 1 < path.size()) {
      ++i;  // The byte after a lead byte is never a separator.
      continue;
    }
    if (byte == '\\' || byte == ':') length = i + 1;
  }
  return length;
}

void make_screen_safe(std::string& text) {
  for (char& c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Compared as unsigned, since bytes from 0x80 up would be negative, thus below 0x20, where
    // char is signed.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
}

LineText screen_safe(std::string_view text) {
  std::string shown(text);
  make_screen_safe(shown);
  return LineText(shown);
}
