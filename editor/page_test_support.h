#pragma once
// What the editor's page tests expect on the console, built independently of
// the code under test: cursor moves, prompt messages, readable dumps.
#include <string>
#include <string_view>

#include "tests/unit_support.h"

namespace page_test {

// The default arrow key codes of the tool configuration, and the other keys.
inline constexpr std::string_view key_up = "\x0b";
inline constexpr std::string_view key_down = "\x0a";
inline constexpr std::string_view key_left = "\x08";
inline constexpr std::string_view key_right = "\x0c";
inline constexpr std::string_view key_select = "\r";
inline constexpr std::string_view key_quit = "q";

inline std::string at(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

inline std::string prompt_area_cleared() {
  return at(1, 22) + blanks(75) + at(1, 23) + blanks(75) + at(1, 22);
}

// A message on rows 22 and 23, the cursor saved around it.
inline std::string message_bytes(std::string_view line_1, std::string_view line_2) {
  return "\x1b[s" + prompt_area_cleared() + std::string(line_1) + "\r\n" + std::string(line_2) + "\r\n\x1b[u";
}

// A value at column 41 of row, as the settings pages show it.
inline std::string item_value_bytes(int row, bool highlighted, std::string_view text) {
  std::string value = text.empty() ? blanks(8) : std::string(text);
  if (highlighted) return at(41, row) + "\x1b[37;7m" + value + "\x1b[m";
  return at(41, row) + value;
}

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

inline bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace page_test
