#pragma once
// The program's own line input on a terminal: it takes keys one at a time
// and gives the bytes that echo them, so that no byte is ever echoed by the
// terminal. BS removes the last character (a pair whole), Ctrl-U empties
// the line, RET ends it; LF, arrows and other controls are not text. A
// paste is text up to its first line break; the rest of it is dropped.
//
// The echo stays on its row: when the text is wider than the room left,
// the part shown scrolls sideways so that its end and the cursor stay in
// view, and the last column is never written, so the screen never scrolls.
// Masked input shows one "*" per byte. The line holds no more than its
// field keeps: a key that would pass the limit rings the bell and is not
// taken (a paste rings once and is cut there), so the echo shows exactly
// what will be stored.
#include <cstdint>
#include <string>

#include "base/bounded_text.h"
#include "terminal/key_translator.h"

struct LineEditor {
  LineText text;  // CP932, at most 255 bytes.
  bool masked = false;
  std::size_t limit = LineText::capacity;  // Bytes the field keeps.
  int row = 0, column = 0;                 // Where the echo begins, from 0.
  int room = 1;                            // Columns the echo may use, the cursor's included.
  bool dropping_paste = false;             // A line break was pasted: the rest goes.
  std::size_t hidden = 0;                  // Bytes of the text scrolled out on the left.
  std::uint8_t char_sizes[LineText::capacity] = {};
  std::size_t char_count = 0;
};

// A line of at most limit bytes that begins at the cursor (column, row
// from 0) of a screen `width` columns wide.
void start_line(LineEditor& editor, bool masked, int column, int row, int width,
                std::size_t limit = LineText::capacity);
// Takes one key; appends to echo the program's bytes that show the line
// as it now is. True when the key ended the line.
bool line_take_key(LineEditor& editor, const Key& key, std::string& echo);
