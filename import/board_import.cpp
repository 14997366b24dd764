// Board list import: every board line of a communication log adds a board or
// refreshes the one with the same key; boards the log no longer names go.
//
// A board line, as the terminal records the BBS's board list:
//   bytes 1-4   a whole number above 0, right-aligned: blanks, an optional
//               sign, then decimal digits (or "$" and hex digits) up to byte 4
//   bytes 5-6   ": "
//   byte 15     a blank; the line has at least 15 bytes
// Its first four bytes are the board key; a board entry is the line cut to
// 48 bytes. Logs run to gigabytes, so a line costs nothing of its own unless
// the vector search (board_scan.h) flags its start, and a board's slot is
// found through a small key index.
//
// The log is scanned as stored, not line by line: whether a position starts
// a line is known from the two bytes before it (a CR, or CR LF), and only
// bytes 1 to 15 and the 48 of an entry matter, so the 255-byte cut of a
// line never changes what is found.
//
// The log is read and scanned a block at a time on the program's one
// thread: a block stays in the processor's cache from the read to the end
// of its scan, and a log of the size users have is read in a few
// milliseconds.
#include "import/board_import.h"

#include "import/board_scan.h"

#include <bit>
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
// never changes once indexed. Open addressing, never more than 200 keys:
// at a tenth full, nearly every key is in its home cell, and a lookup
// seldom goes a way the processor did not foresee. A board line needs
// its cell alone: the key, the slot and where the line is, in 8 bytes.
constexpr std::size_t index_size = 2048;
struct IndexCell {
  std::uint32_t key = 0;
  std::uint32_t slot : 8 = 0;  // 0: empty cell.
  // One past the position of the key's last board line in the block being
  // read, 0 when none: the entry is taken from it at the block's end.
  std::uint32_t last_line : 24 = 0;
};
static_assert(board_slots < 1 << 8 && text_block_overlap + text_file_block_size + 1 < 1 << 24);
IndexCell key_index[index_size];

InputFile* log_file = nullptr;

// The cells named in the block being read, each once. Of a board named
// many times in a block, only the last line gives the text, so only that
// one is measured and copied, at the block's end.
IndexCell* named_cells[board_slots];
std::size_t named_count = 0;

// Positions of a block searched at a time.
constexpr std::size_t slice_size = 4096;
// The search and the tests of a position look that far ahead: in the
// overlap of a block, or in the zeroed bytes behind the last one.
static_assert(text_block_overlap >= board_scan_reach && text_block_overlap >= 48);
static_assert(text_block_slack > board_scan_reach + 1);

// The positions flagged in a slice of a block.
std::uint32_t flagged[slice_size + board_scan_spare];
BoardScan scan_kernel = nullptr;

std::uint32_t key_code(const char* key) {
  std::uint32_t code;
  std::memcpy(&code, key, sizeof code);
  return code;
}

std::size_t index_home(std::uint32_t code) {
  static_assert(index_size == 2048);
  return (code * 2654435769u) >> 21;  // Top 11 bits: 0 to 2047.
}

// The cell of the key: the one of the first slot whose entry begins with
// it, or the empty cell where it goes.
IndexCell& key_cell(std::uint32_t code) {
  for (std::size_t i = index_home(code);; i = (i + 1) % index_size) {
    if (key_index[i].slot == 0 || key_index[i].key == code) return key_index[i];
  }
}

// Records slot for its key unless an earlier slot already holds the key.
void index_slot(int slot) {
  const Text<48>& entry = working[slot].entry;
  if (entry.size() < key_length) return;  // Too short to begin with any key.
  std::uint32_t code = key_code(entry.bytes);
  IndexCell& cell = key_cell(code);
  if (cell.slot != 0) return;
  cell.key = code;
  cell.slot = static_cast<std::uint8_t>(slot);
}

// Bit 7 set in the bytes of word that are a CR or 0x1A: exactly so up to
// the first of them, which is all the caller looks at (the bytes in memory
// order, as on every machine the program is built for).
std::uint64_t line_end_bits(std::uint64_t word) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  std::uint64_t cr = word ^ (ones * '\r'), ctrl_z = word ^ (ones * 0x1A);
  return (((cr - ones) & ~cr) | ((ctrl_z - ones) & ~ctrl_z)) & highs;
}

// Bytes of a board candidate's line before its first CR or 0x1A, at most
// 48 (an entry's length). Its first six bytes, the number and ": ", are no
// line end; reads line[0] to line[47].
std::size_t line_length_within_entry(const char* line) {
  for (std::size_t at : {6, 14, 22, 30, 38, 40}) {
    std::uint64_t word;
    std::memcpy(&word, line + at, sizeof word);
    if (std::uint64_t ends = line_end_bits(word))
      return at + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
  }
  return 48;
}

// True when the four bytes hold a whole number above 0 that reaches the
// last byte: «  12», «+$1F», «0007»; not «12  », «   0», «  -3».
bool is_signed_or_hex_number(const char* field) {
  std::size_t i = 0;
  while (i < key_length && field[i] == ' ') ++i;
  bool negative = false;
  if (i < key_length && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  bool hex = i < key_length && field[i] == '$';
  if (hex) ++i;
  if (i == key_length) return false;  // No digit at all.
  int value = 0;
  for (; i < key_length; ++i) {
    int digit = hex ? hex_digit_value(field[i]) : (is_ascii_digit(field[i]) ? field[i] - '0' : -1);
    if (digit < 0) return false;
    value = value * (hex ? 16 : 10) + digit;
  }
  return value > 0 && !negative;
}

// Bit 7 of each byte of word that is not zero.
std::uint32_t nonzero_bytes(std::uint32_t word) {
  return (((word & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | word) & 0x80808080u;
}

// The same, without a branch per byte in the usual form, blanks and then
// decimal digits (the number of blanks changes from line to line); every
// other form goes the long way.
bool is_board_number(const char* field) {
  static_assert(std::endian::native == std::endian::little);
  std::uint32_t word;
  std::memcpy(&word, field, sizeof word);
  std::uint32_t not_blank = nonzero_bytes(word ^ 0x20202020u);
  if (not_blank == 0) return false;                                          // Four blanks.
  std::uint32_t digits = 0x80808080u << (std::countr_zero(not_blank) & ~7);  // The bytes after the blanks.
  std::uint32_t values = word ^ 0x30303030u;                                 // '0' to '9' become 0 to 9.
  std::uint32_t not_decimal = (((values & 0x7F7F7F7Fu) + 0x76767676u) | values) & 0x80808080u;
  if ((not_decimal & digits) != 0) return is_signed_or_hex_number(field);
  return (nonzero_bytes(values) & digits) != 0;
}

// A line starts at line when a CR ends the line before, with or without an
// LF after it (a CR always ends a line, and an LF belongs to the CR before).
// The two bytes in front of a block's first position are there (files.h).
bool starts_line(const char* line) { return line[-1] == '\r' || (line[-1] == '\n' && line[-2] == '\r'); }

// The exact test at a position flagged for a board line, whose bytes 5
// and 6 are ": " and byte 15 a blank. The zero bytes behind the file's end
// are never a blank, so that byte 15 lies within the file; the number and
// ": " are no line end.
bool is_board_line_at(const char* line) {
  if (!starts_line(line) || !is_board_number(line)) return false;
  std::uint64_t middle;
  std::memcpy(&middle, line + 6, sizeof middle);
  return line_end_bits(middle) == 0;
}

// The entry of the board line at p, within the size bytes of the block.
std::string_view entry_at(const char* bytes, std::size_t p, std::size_t size) {
  std::size_t length = line_length_within_entry(bytes + p);
  return std::string_view(bytes + p, size - p < length ? size - p : length);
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
  named_count = 0;  // An import that failed may have left some.
  for (int slot = 1; slot <= working_count; ++slot) index_slot(slot);
}

// Copies the 48 bytes at entry whatever its length (the block holds them):
// one fixed-size copy, and the bytes behind the length are never looked at.
void put_entry(Text<48>& text, std::string_view entry) {
  std::memcpy(text.bytes, entry.data(), sizeof text.bytes);
  text.length = static_cast<std::uint8_t>(entry.size());
}

void mark_line(IndexCell& cell, std::size_t p) {
  cell.last_line = static_cast<std::uint32_t>(p + 1) & 0xFFFFFF;  // Always below 1 << 24 (above).
}

// The board line of the block: its slot, found or added, is named.
void take_board_line(const char* bytes, std::size_t p) {
  std::uint32_t code = key_code(bytes + p);
  IndexCell& cell = key_cell(code);
  if (cell.slot == 0) {
    // Counted against every slot still held, named by the log or not.
    if (working_count == board_slots) fail_reading(log_file, texts::too_many_boards, false);
    int slot = ++working_count;
    working[slot].patrol = false;
    put_entry(working[slot].entry, std::string_view(bytes + p, key_length));
    cell.key = code;
    cell.slot = static_cast<std::uint8_t>(slot);
  }
  if (cell.last_line == 0) named_cells[named_count++] = &cell;
  mark_line(cell, p);
}

// At the end of a block, while its bytes are still there.
void take_entries(const TextBlock& block) {
  for (std::size_t i = 0; i < named_count; ++i) {
    IndexCell& cell = *named_cells[i];
    WorkingSlot& slot = working[cell.slot];
    put_entry(slot.entry, entry_at(block.bytes, cell.last_line - 1, block.size));
    cell.last_line = 0;
    slot.seen = true;
  }
  named_count = 0;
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

// The board lines of [0, end) of the block, first to last.
void take_lines_in_order(const char* bytes, std::size_t end) {
  for (std::size_t from = 0; from < end; from += slice_size) {
    std::size_t count = scan_kernel(bytes, from, end - from < slice_size ? end : from + slice_size, flagged);
    for (std::size_t i = 0; i < count; ++i)
      if (is_board_line_at(bytes + flagged[i])) take_board_line(bytes, flagged[i]);
  }
}

// The same, last to first, for a block that names known boards only: a
// candidate whose board a later line of the block has named already can
// change nothing, so it costs its key's lookup and no test. False, with
// nothing named, at the first line of a new board: new slots go in the
// order the log names them, so such a block is taken in order.
bool take_last_lines(const char* bytes, std::size_t end) {
  for (std::size_t slice = (end + slice_size - 1) / slice_size; slice-- > 0;) {
    std::size_t from = slice * slice_size;
    std::size_t count = scan_kernel(bytes, from, end - from < slice_size ? end : from + slice_size, flagged);
    for (std::size_t i = count; i-- > 0;) {
      std::size_t p = flagged[i];
      IndexCell& cell = key_cell(key_code(bytes + p));
      if (cell.last_line != 0 || !is_board_line_at(bytes + p)) continue;
      if (cell.slot == 0) {
        for (std::size_t n = 0; n < named_count; ++n) named_cells[n]->last_line = 0;
        named_count = 0;
        return false;
      }
      named_cells[named_count++] = &cell;
      mark_line(cell, p);
    }
  }
  return true;
}

// Takes the board lines that start at positions [0, to) of the block;
// false once a 0x1A has ended the file. The position after a 0x1A is
// where the file ends, and searching its bytes[-1] to bytes[to - 2] for
// one meets each byte of the log once, block after block.
bool take_board_lines(const TextBlock& block, std::size_t to) {
  const char* bytes = block.bytes;
  const void* ctrl_z = std::memchr(bytes - 1, 0x1A, to);
  std::size_t end =
      ctrl_z == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - (bytes - 1));
  if (!take_last_lines(bytes, end)) take_lines_in_order(bytes, end);
  return ctrl_z == nullptr;
}

// The overlap of a block waits for the next one, which has its bytes ahead.
void take_log() {
  for (TextBlock block;;) {
    if (!read_text_block(log_file, block)) fail_reading(log_file, texts::log_cannot_read, true);
    std::size_t to = block.last                        ? block.size + 1
                     : block.size > text_block_overlap ? block.size - text_block_overlap
                                                       : 0;
    bool ends_log = !take_board_lines(block, to) || block.last;
    take_entries(block);
    if (ends_log) return;
  }
}

}  // namespace

void build_board_list(std::string_view log_path) {
  log_file = open_text_file(log_path);
  if (log_file == nullptr) fail_to_open(log_path, texts::log_cannot_open);
  load_working_table();
  begin_progress(texts::log_reading, log_path);
  scan_kernel = board_scan();
  take_log();
  rebuild_board_table();
  close_text_file(log_file);
  progress_completed();
}
