// Board list import: every board line of a communication log adds a board or
// refreshes the one with the same key; boards the log no longer names go.
//
// A board line, as the terminal records the BBS's board list:
//   bytes 1-4   a whole number above 0, right-aligned: blanks, an optional
//               sign, then decimal digits (or "$" and hex digits) up to byte 4
//   bytes 5-6   ": "
//   byte 15     a blank; the line has at least 15 bytes
// Its first four bytes are the board key; a board entry is the line cut to
// 48 bytes. Logs run to hundreds of megabytes, so the per-line work is a few
// byte tests, and a board's slot is found through a small key index.
#include "import/board_import.h"

#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "console/console.h"
#include "files/files.h"
#include "settings/settings_record.h"
#include "texts.h"

namespace {

constexpr std::size_t key_length = 4;

struct WorkingSlot {
  Text<48> entry;
  bool patrol = false;
  bool seen = false;  // Named by the log being read.
};

// Slot 0 unused, as in the settings record.
WorkingSlot working[board_slots + 1];
int working_count = 0;

// Board key -> first working slot whose entry begins with it. Entries keep
// their first four bytes while the log is read (a refresh comes from a line
// with the same key) and new slots only go to the end, so the first match
// never changes once indexed. Open addressing, never more than 200 keys.
constexpr std::size_t index_size = 512;
struct IndexCell {
  std::uint32_t key = 0;
  int slot = 0;  // 0: empty cell.
};
IndexCell key_index[index_size];

InputFile* log_file = nullptr;
LineBatch lines;  // Static: far too big for the stack.

std::uint32_t key_code(const char* key) {
  std::uint32_t code;
  std::memcpy(&code, key, sizeof code);
  return code;
}

std::size_t index_home(std::uint32_t code) {
  return (code * 2654435769u) >> 23;  // Top 9 bits: 0 to 511.
}

// The first slot whose entry begins with key, or 0.
int find_slot(std::uint32_t code) {
  for (std::size_t i = index_home(code);; i = (i + 1) % index_size) {
    if (key_index[i].slot == 0) return 0;
    if (key_index[i].key == code) return key_index[i].slot;
  }
}

// Records slot for its key unless an earlier slot already holds the key.
void index_slot(int slot) {
  const Text<48>& entry = working[slot].entry;
  if (entry.size() < key_length) return;  // Too short to begin with any key.
  std::uint32_t code = key_code(entry.bytes);
  std::size_t i = index_home(code);
  while (key_index[i].slot != 0) {
    if (key_index[i].key == code) return;
    i = (i + 1) % index_size;
  }
  key_index[i] = IndexCell{code, slot};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the four bytes hold a whole number above 0 that reaches the
// last byte: «  12», «+$1F», «0007»; not «12  », «   0», «  -3».
bool is_board_number(const char* field) {
  std::size_t i = 0;
  while (i < key_length && field[i] == ' ') ++i;
  bool negative = false;
  if (i < key_length && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  bool hex = i < key_length && field[i] == '$';
  if (hex) ++i;
  if (i == key_length) return false;  // No digit at all.
  int value = 0;
  for (; i < key_length; ++i) {
    int digit = hex ? hex_digit_value(field[i]) : (is_digit(field[i]) ? field[i] - '0' : -1);
    if (digit < 0) return false;
    value = value * (hex ? 16 : 10) + digit;
  }
  return value > 0 && !negative;
}

// The cheap tests first: most lines of a log fail at ": ".
bool is_board_line(const char* line, std::size_t length) {
  return length >= 15 && line[4] == ':' && line[5] == ' ' && line[14] == ' ' && is_board_number(line);
}

void load_working_table() {
  working_count = settings.board_count < 0             ? 0
                  : settings.board_count > board_slots ? board_slots
                                                       : settings.board_count;
  for (IndexCell& cell : key_index) cell = IndexCell{};
  for (int slot = 1; slot <= board_slots; ++slot) {
    working[slot].entry = settings.boards[slot];
    working[slot].patrol = settings.board_patrol[slot];
    working[slot].seen = false;
  }
  for (int slot = 1; slot <= working_count; ++slot) index_slot(slot);
}

void take_board_line(std::string_view line) {
  std::string_view entry = line.substr(0, 48);
  int slot = find_slot(key_code(line.data()));
  if (slot == 0) {
    // Counted against every slot still held, named by the log or not.
    if (working_count == board_slots) fail_reading(log_file, texts::too_many_boards, false);
    slot = ++working_count;
    working[slot].patrol = false;
    working[slot].entry.assign(entry);
    index_slot(slot);
  } else {
    working[slot].entry.assign(entry);
  }
  working[slot].seen = true;
}

// The boards the log named, previous ones in their order first; the slots
// after the last one are left empty and unmarked.
void rebuild_board_table() {
  int count = 0;
  int marked = 0;
  for (int slot = 1; slot <= working_count; ++slot) {
    if (!working[slot].seen) continue;
    ++count;
    settings.boards[count] = working[slot].entry;
    settings.board_patrol[count] = working[slot].patrol;
    if (working[slot].patrol) ++marked;
  }
  for (int slot = count + 1; slot <= board_slots; ++slot) {
    settings.boards[slot].clear();
    settings.board_patrol[slot] = false;
  }
  settings.board_count = static_cast<std::int16_t>(count);
  settings.patrol_count = static_cast<std::int16_t>(marked);
}

}  // namespace

void build_board_list(std::string_view log_path) {
  log_file = open_text_file(log_path);
  if (log_file == nullptr) fail_to_open(log_path, texts::log_cannot_open);
  load_working_table();
  begin_progress(texts::log_reading, log_path);
  for (;;) {
    LineRead got = read_line_batch(log_file, lines);
    if (got == LineRead::end) break;
    if (got == LineRead::error) fail_reading(log_file, texts::log_cannot_read);
    for (std::size_t i = 0; i < lines.count; ++i) {
      std::string_view line = lines.lines[i];
      if (is_board_line(line.data(), line.size())) take_board_line(line);
    }
  }
  rebuild_board_table();
  close_text_file(log_file);
  progress_completed();
}
