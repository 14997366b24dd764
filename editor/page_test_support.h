#pragma once
// What the editor's page tests expect on the console, built independently of
// the code under test: cursor moves, prompt messages, readable dumps.
#include <iconv.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace page_test {

// The default arrow key codes of the tool configuration, and the other keys.
inline constexpr std::string_view key_up = "\x0b";
inline constexpr std::string_view key_down = "\x0a";
inline constexpr std::string_view key_left = "\x08";
inline constexpr std::string_view key_right = "\x0c";
inline constexpr std::string_view key_select = "\r";
inline constexpr std::string_view key_quit = "q";

inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

inline std::string at(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

inline std::string prompt_area_cleared() {
  return at(1, 22) + blanks(75) + at(1, 23) + blanks(75) + at(1, 22);
}

// A message on rows 22 and 23, the cursor saved around it.
inline std::string message_bytes(std::string_view line_1, std::string_view line_2) {
  return "\x1b[s" + prompt_area_cleared() + std::string(line_1) + "\r\n" + std::string(line_2) +
         "\r\n\x1b[u";
}

// A value at column 41 of row, as the settings pages show it.
inline std::string item_value_bytes(int row, bool highlighted, std::string_view text) {
  std::string value = text.empty() ? blanks(8) : std::string(text);
  if (highlighted) return at(41, row) + "\x1b[37;7m" + value + "\x1b[m";
  return at(41, row) + value;
}

// Readable form of console bytes for failure output: ESC as \e, other
// control and non-ASCII bytes as \xNN, line ends kept as lines.
inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The program's CP932 bytes of a readable UTF-8 text.
inline std::string cp932(std::string_view utf8) {
  iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
  std::string in(utf8);
  std::string out(in.size() * 2 + 4, '\0');
  char* in_pointer = in.data();
  std::size_t in_left = in.size();
  char* out_pointer = out.data();
  std::size_t out_left = out.size();
  std::size_t result = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) throw std::runtime_error("not convertible to CP932");
  out.resize(out.size() - out_left);
  return out;
}

inline bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace page_test
