/*
 * Replays a byte stream onto a grid of cells and turns the grid back into bytes. screen_take hands
 * over one byte at a time; take_byte prints it, moves the cursor, or holds it in pending until an
 * escape sequence or a double-byte character is complete, so either may be split between two
 * calls. Each cell keeps an index into the model's table of attributes, and screen_redraw looks
 * the parameters up there to send them again. Printing goes through put, which alone wraps the
 * cursor and keeps pairs whole when they are partly overwritten.
 */
#include "terminal/screen_model.h"

#include <charconv>

#include "base/sjis.h"

namespace {

constexpr char escape = '\x1b';

void blank(ScreenCell& cell) { cell = ScreenCell{}; }

// Writing over one half of a pair leaves the other half a blank.
void break_pair_at(ScreenModel& screen, int x, int y) {
  ScreenCell* row = screen.cells[y];
  if (row[x].kind == 1 && x + 1 < ScreenModel::columns) blank(row[x + 1]);
  if (row[x].kind == 2 && x > 0) blank(row[x - 1]);
}

void scroll_up(ScreenModel& screen) {
  // Goes from the top down, so that each row is copied before the next one overwrites it.
  for (int y = 1; y < ScreenModel::rows; ++y)
    for (int x = 0; x < ScreenModel::columns; ++x) screen.cells[y - 1][x] = screen.cells[y][x];
  for (ScreenCell& cell : screen.cells[ScreenModel::rows - 1]) blank(cell);
}

// Keeps the column: going to the left edge is the work of CR, or of put when it wraps.
void line_feed(ScreenModel& screen) {
  if (screen.y + 1 < ScreenModel::rows)
    ++screen.y;
  else
    scroll_up(screen);
}

// Both ends are included, in reading order: from row 2, column 70 to row 4, column 5 clears
// columns 70 to 79 of row 2, all of row 3 and columns 0 to 5 of row 4.
void erase(ScreenModel& screen, int from_y, int from_x, int to_y, int to_x) {
  for (int y = from_y; y <= to_y; ++y)
    for (int x = (y == from_y ? from_x : 0); x <= (y == to_y ? to_x : ScreenModel::columns - 1); ++x)
      blank(screen.cells[y][x]);
}

void put(ScreenModel& screen, std::string_view character) {
  int width = static_cast<int>(character.size());
  // The wrap comes before the character, not after the one that filled the row. A single byte at
  // column 79 fits (79 + 1 = 80) and leaves x at 80; a pair there does not (81) and goes whole to
  // the next row.
  if (screen.x + width > ScreenModel::columns) {
    if (width == 2 && screen.x == ScreenModel::columns - 1) blank(screen.cells[screen.y][screen.x]);
    screen.x = 0;
    line_feed(screen);
  }
  for (int i = 0; i < width; ++i) {
    // Must come before the cell is written, as it reads the old kind. When a pair replaces a pair,
    // the first turn blanks the old right half, so the second does not find it and blank the lead
    // just written.
    break_pair_at(screen, screen.x + i, screen.y);
    ScreenCell& cell = screen.cells[screen.y][screen.x + i];
    cell.bytes[0] = character[0];
    cell.bytes[1] = width == 2 ? character[1] : 0;
    cell.kind = static_cast<std::uint8_t>(width == 2 ? 1 + i : 0);
    cell.attribute = screen.attribute;
  }
  screen.x += width;
}

// Gives the number in field index of a list parted by semicolons: for "37;7" and index 1 it drops
// "37;" and reads 7. A field that is absent, empty or too large for an int gives fallback.
int parameter(std::string_view parameters, int index, int fallback) {
  for (int i = 0; i < index; ++i) {
    std::size_t semicolon = parameters.find(';');
    if (semicolon == std::string_view::npos) return fallback;
    parameters.remove_prefix(semicolon + 1);
  }
  int value = 0;
  auto [end, error] = std::from_chars(parameters.data(), parameters.data() + parameters.size(), value);
  (void)end;
  return error == std::errc() ? value : fallback;
}

std::uint8_t attribute_index(ScreenModel& screen, std::string_view parameters) {
  // "0" and "" both mean normal and must share index 0, which used_columns and screen_redraw take
  // as normal. Other parameters are compared as text, so "7;37" and "37;7" take two entries. When
  // the table is full, a new one is shown as normal.
  if (parameters == "0") parameters = "";
  for (int i = 0; i < screen.attribute_count; ++i)
    if (screen.attributes[i] == parameters) return static_cast<std::uint8_t>(i);
  if (screen.attribute_count == ScreenModel::attribute_capacity) return 0;
  screen.attributes[screen.attribute_count] = std::string(parameters);
  return static_cast<std::uint8_t>(screen.attribute_count++);
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void control_sequence(ScreenModel& screen, std::string_view parameters, char final) {
  int last_x = ScreenModel::columns - 1, last_y = ScreenModel::rows - 1;
  // With a wrap due the cursor is at 80, outside the row; erasing then counts from column 79.
  int x = screen.x > last_x ? last_x : screen.x;
  switch (final) {
    case 'H':
    case 'f':
      // Positions count from 1, and absent ones are 1, so a bare ESC [ H goes to the top left. 0
      // is raised to 1 and row 99 lowered to 25, which keeps the cursor on the grid.
      screen.y = clamp(parameter(parameters, 0, 1), 1, ScreenModel::rows) - 1;
      screen.x = clamp(parameter(parameters, 1, 1), 1, ScreenModel::columns) - 1;
      break;
    case 'J': {
      int mode = parameter(parameters, 0, 0);
      if (mode == 0) erase(screen, screen.y, x, last_y, last_x);
      if (mode == 1) erase(screen, 0, 0, screen.y, x);
      if (mode == 2) {
        erase(screen, 0, 0, last_y, last_x);
        screen.x = screen.y = 0;  // The PC-98 console homes the cursor too.
      }
      break;
    }
    case 'K': {
      int mode = parameter(parameters, 0, 0);
      // With the cursor at column 10, mode 0 clears 10 to 79, mode 1 clears 0 to 10 and another
      // mode the whole row.
      erase(screen, screen.y, mode == 0 ? x : 0, screen.y, mode == 1 ? x : last_x);
      break;
    }
    case 's':
      screen.saved_x = screen.x, screen.saved_y = screen.y, screen.saved_attribute = screen.attribute;
      break;
    case 'u':
      screen.x = screen.saved_x, screen.y = screen.saved_y, screen.attribute = screen.saved_attribute;
      break;
    case 'm':
      screen.attribute = attribute_index(screen, parameters);
      break;
    case 'h':
    case 'l':
      if (parameters == ">5") screen.cursor_hidden = final == 'h';
      break;
    default:
      break;
  }
}

// A byte after the held ones; true when it was taken into them.
bool continue_pending(ScreenModel& screen, unsigned char byte) {
  std::string& held = screen.pending;
  // The caller makes sure that something is held. When this returns false, the held bytes are gone
  // and the caller takes the new byte afresh, so a CR after a lone lead byte still acts as a CR.
  if (held[0] != escape) {
    char pair[2] = {held[0], static_cast<char>(byte)};
    held.clear();
    if (!is_sjis_trail(byte)) {
      put(screen, "?");  // The terminal shows one placeholder for the lone lead byte.
      return false;
    }
    put(screen, std::string_view(pair, 2));
    return true;
  }
  if (held.size() == 1) {
    if (byte == '[')
      held += static_cast<char>(byte);
    else
      held.clear();  // ESC x: nothing on the screen (ESC 0, ESC 1).
    return true;
  }
  // The cap keeps an endless sequence from growing pending: at 32 bytes a further parameter byte
  // drops the sequence and is taken as ordinary text.
  if (byte >= 0x20 && byte <= 0x3F && held.size() < 32) {
    held += static_cast<char>(byte);
    return true;
  }
  std::string parameters = held.substr(2);
  held.clear();
  if (byte < 0x40 || byte > 0x7E) return false;
  control_sequence(screen, parameters, static_cast<char>(byte));
  return true;
}

void take_byte(ScreenModel& screen, unsigned char byte) {
  if (!screen.pending.empty() && continue_pending(screen, byte)) return;
  if (byte == static_cast<unsigned char>(escape) || is_sjis_lead(byte)) {
    screen.pending = static_cast<char>(byte);
  } else if (byte == '\r') {
    screen.x = 0;
  } else if (byte == '\n') {
    line_feed(screen);
  } else if (byte == '\b') {
    if (screen.x > 0) screen.x = (screen.x > ScreenModel::columns - 1 ? ScreenModel::columns : screen.x) - 1;
  } else if (byte == '\t') {
    // Goes to the next multiple of 8: from 10, (10 / 8 + 1) * 8 = 16. From 72 on it stops at
    // column 79 and does not wrap.
    screen.x = clamp((screen.x / 8 + 1) * 8, 0, ScreenModel::columns - 1);
  } else if (byte >= 0x20) {
    char single = static_cast<char>(byte);
    put(screen, std::string_view(&single, 1));
  }
}

void append_number(std::string& out, int value) {
  char digits[12];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  out.append(digits, end);
}

}  // namespace

void append_cursor_move(std::string& out, int column, int row) {
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
}

namespace {

void append_attribute(std::string& out, const ScreenModel& screen, std::uint8_t attribute) {
  out += "\x1b[";
  out += screen.attributes[attribute];
  out += 'm';
}

// The columns of row y worth drawing: up to its last cell that is not a
// plain blank.
int used_columns(const ScreenModel& screen, int y) {
  // Looks from the right for the first cell that shows. A blank with an attribute counts, since a
  // reversed one is visible.
  int used = ScreenModel::columns;
  while (used > 0) {
    const ScreenCell& cell = screen.cells[y][used - 1];
    if (cell.kind != 0 || cell.bytes[0] != ' ' || cell.attribute != 0) break;
    --used;
  }
  return used;
}

}  // namespace

void reset_screen(ScreenModel& screen) { screen = ScreenModel{}; }

void screen_take(ScreenModel& screen, std::string_view bytes) {
  for (char c : bytes) take_byte(screen, static_cast<unsigned char>(c));
}

std::string screen_redraw(const ScreenModel& screen, int shown_rows) {
  // The attribute is made normal before the erase, as a terminal may fill erased cells with the
  // current colours.
  std::string out = "\x1b[m\x1b[2J";
  int rows = clamp(shown_rows, 1, ScreenModel::rows);
  for (int y = 0; y < rows; ++y) {
    int used = used_columns(screen, y);
    if (used == 0) continue;
    append_cursor_move(out, 0, y);
    std::uint8_t attribute = 0;
    for (int x = 0; x < used; ++x) {
      const ScreenCell& cell = screen.cells[y][x];
      if (cell.attribute != attribute) append_attribute(out, screen, attribute = cell.attribute);
      if (cell.kind == 0) out += cell.bytes[0];
      // The lead cell sends both bytes; the right half sends none, or the pair would be drawn
      // twice.
      if (cell.kind == 1) out.append(cell.bytes, 2);
    }
    if (attribute != 0) out += "\x1b[m";
  }
  auto visible = [](int v, int last) { return clamp(v, 0, last); };
  // The saved position has to be set up first: ESC [ s stores where the cursor stands and its
  // attribute, and only then are the current ones put in place. The move also cancels a wrap left
  // due by a full last row, so nothing scrolls.
  append_cursor_move(out, visible(screen.saved_x, ScreenModel::columns - 1),
                     visible(screen.saved_y, rows - 1));
  if (screen.saved_attribute != 0) append_attribute(out, screen, screen.saved_attribute);
  out += "\x1b[s";
  // For a normal current attribute this sends ESC [ m, since entry 0 is empty.
  if (screen.saved_attribute != screen.attribute) append_attribute(out, screen, screen.attribute);
  append_cursor_move(out, visible(screen.x, ScreenModel::columns - 1), visible(screen.y, rows - 1));
  if (screen.cursor_hidden) out += "\x1b[>5h";
  return out;
}

std::string screen_row(const ScreenModel& screen, int y) {
  std::string out;
  int used = used_columns(screen, y);
  for (int x = 0; x < used; ++x) {
    const ScreenCell& cell = screen.cells[y][x];
    if (cell.kind == 0) out += cell.bytes[0];
    if (cell.kind == 1) out.append(cell.bytes, 2);
  }
  return out;
}
