#pragma once
// What the program's byte stream has put on its 80 x 25 text screen, so
// that the host can draw the screen again in full (after Ctrl-L, a resize,
// a resume) and knows where the cursor stands. It follows the sequences
// the program sends (see console/console.h), as a VT terminal obeys them:
//   ESC [ y ; x H, ESC [ n J, ESC [ n K, ESC [ s / u, ESC [ > 5 h / l,
//   ESC [ ... m, CR, LF (scrolls at the bottom), BS, HT;
// a double-byte character takes two columns; the cursor wraps to the next
// row only when a character is written beyond the last column; ESC [ 2 J
// also homes the cursor, as on the PC-98.
#include <cstdint>
#include <string>
#include <string_view>

struct ScreenCell {
  char bytes[2] = {' ', 0};
  std::uint8_t kind = 0;  // 0 single byte, 1 lead of a pair, 2 its right half.
  std::uint8_t attribute = 0;
};

struct ScreenModel {
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  ScreenCell cells[rows][columns];
  int x = 0, y = 0;  // The cursor, from 0; x == columns: a wrap is due.
  int saved_x = 0, saved_y = 0;
  std::uint8_t attribute = 0, saved_attribute = 0;
  bool cursor_hidden = false;
  // The attribute parameters met so far ("" is normal); a cell keeps an index.
  static constexpr int attribute_capacity = 16;
  std::string attributes[attribute_capacity] = {""};
  int attribute_count = 1;
  std::string pending;  // A sequence or a lead byte not yet complete.
};

void reset_screen(ScreenModel& screen);
// Appends the cursor move to column and row (from 0): "\e[row+1;column+1H".
void append_cursor_move(std::string& out, int column, int row);
// Follows the program's bytes.
void screen_take(ScreenModel& screen, std::string_view bytes);
// The program's bytes that draw the whole screen afresh on a blank
// terminal: every row, the attributes, the saved and the current cursor
// position, the cursor's visibility. shown_rows: the rows drawn (a
// terminal of 24 rows has no row 25).
std::string screen_redraw(const ScreenModel& screen, int shown_rows);
// Row y (from 0) as its bytes, without trailing blanks (tests).
std::string screen_row(const ScreenModel& screen, int y);
