// The import against a plain reference: every random log is read line by
// line with the line rule one byte at a time, each line tested for the
// board shape field by field, and each board searched slot by slot, as
// the import is described; the board table, the exit and the console
// bytes must be the same. The logs mix short and long lines, every kind of
// line end, 0x1A, lines of the lengths where the tests change, numbers of
// every form, more boards than fit, and big logs whose board lines lie on
// the edges of the reader's blocks, over several blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "import/board_import.h"
#include "files/file_description_test_support.h"
#include "settings/settings_test_support.h"

namespace {

struct Board {
  std::string entry;
  bool marked;
  bool operator==(const Board&) const = default;
};

bool is_decimal(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_decimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) { return is_decimal(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Bytes 1 to 4: blanks, then an optional sign, an optional "$", and at
// least one digit of that base up to byte 4, the value above 0 and not
// negative.
bool reference_number(const std::string& field) {
  std::size_t i = field.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  std::string rest = field.substr(i);
  bool negative = rest[0] == '-';
  if (rest[0] == '+' || rest[0] == '-') rest.erase(0, 1);
  bool hex = !rest.empty() && rest[0] == '$';
  if (hex) rest.erase(0, 1);
  if (rest.empty()) return false;
  long value = 0;
  for (char c : rest) {
    if (!(hex ? is_hex(c) : is_decimal(c))) return false;
    value = value * (hex ? 16 : 10) + hex_value(c);
  }
  return value > 0 && !negative;
}

bool reference_board_line(const std::string& line) {
  return line.size() >= 15 && line.compare(4, 2, ": ") == 0 && line[14] == ' ' &&
         reference_number(line.substr(0, 4));
}

struct Outcome {
  bool too_many = false;
  std::vector<Board> boards;
};

Outcome reference_import(const std::vector<Board>& previous, const std::string& log) {
  struct Slot {
    Board board;
    bool seen;
  };
  std::vector<Slot> slots;
  for (const Board& board : previous) slots.push_back({board, false});
  for (const std::string& line : lines_by_rule(log)) {
    if (!reference_board_line(line)) continue;
    std::string key = line.substr(0, 4);
    Slot* match = nullptr;
    for (Slot& slot : slots) {
      if (slot.board.entry.compare(0, 4, key) == 0 && slot.board.entry.size() >= 4) {
        match = &slot;
        break;
      }
    }
    if (match == nullptr) {
      if (slots.size() == 200) return {true, previous};
      slots.push_back({{"", false}, false});
      match = &slots.back();
    }
    match->board.entry = line.substr(0, 48);
    match->seen = true;
  }
  Outcome outcome;
  for (const Slot& slot : slots)
    if (slot.seen) outcome.boards.push_back(slot.board);
  return outcome;
}

class LogMaker {
 public:
  explicit LogMaker(unsigned seed) : random_(seed) {}
  std::size_t below(std::size_t n) { return random_() % n; }
  // Board numbers are drawn from 1 to this: more than fit in small logs;
  // in big ones fewer, which then run to their end (where the edge boards
  // of put_boards_at_edges are new in block after block).
  unsigned number_range = 260;

  // Bytes 1 to 4 of a line that looks like a board line: mostly good
  // numbers, now and then one of the forms that is not.
  std::string number_field() {
    char field[16];
    unsigned n = 1 + static_cast<unsigned>(below(number_range));
    switch (below(12)) {
      case 0:
        std::snprintf(field, sizeof field, "%4s", ("$" + hex_text(n)).c_str());
        break;
      case 1:
        std::snprintf(field, sizeof field, "%4s", ("+" + std::to_string(n % 100)).c_str());
        break;
      case 2:
        std::snprintf(field, sizeof field, "%4s", ("-" + std::to_string(n % 100)).c_str());
        break;
      case 3:
        std::snprintf(field, sizeof field, "%-4u", n);
        break;
      case 4:
        std::snprintf(field, sizeof field, "%s", below(2) ? "   0" : " -$1");
        break;
      case 5:
        std::snprintf(field, sizeof field, "%04u", n % 1000);
        break;
      default:
        std::snprintf(field, sizeof field, "%4u", n);
        break;
    }
    return std::string(field, 4);
  }
  std::string hex_text(unsigned n) {
    char text[8];
    std::snprintf(text, sizeof text, below(2) ? "%X" : "%x", n % 256);
    return text;
  }
  // Any bytes but line ends, some of them of the board shape's own.
  std::string filler(std::size_t length) {
    static const char some[] = " :$+-0123456789abcXYZ\n\t\x08\x0F\x80\xE0";
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
      bytes += below(4) == 0 ? some[below(sizeof some - 1)] : static_cast<char>(' ' + below(95));
    return bytes;
  }
  std::string board_shaped(std::size_t length) {
    std::string line =
        number_field() + (below(10) == 0 ? ":_" : ": ") + filler(8) + (below(10) == 0 ? "x" : " ");
    line += filler(length > line.size() ? length - line.size() : 0);
    return line.substr(0, length < 14 ? length : line.size());
  }
  std::string line_body() {
    static const std::size_t edges[] = {14, 15, 16, 47, 48, 49, 254, 255, 256};
    switch (below(10)) {
      case 0:
        return filler(below(7));
      case 1:
        return filler(300 + below(2700));
      case 2:
        return board_shaped(edges[below(std::size(edges))]);
      case 3:
      case 4:
      case 5:
        return board_shaped(15 + below(80));
      default:
        return filler(below(120));
    }
  }
  std::string line_end() {
    static const char* ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r\n", "\r\n\n"};
    return ends[below(std::size(ends))];
  }
  std::string log(std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) bytes += line_body() + line_end();
    return bytes;
  }
  // Board lines of numbers never used elsewhere, starting at each of the
  // offsets around the block edges and the end of a block's scan.
  void put_boards_at_edges(std::string& bytes) {
    unsigned number = 3000;
    for (std::size_t edge = text_file_block_size; edge < bytes.size(); edge += text_file_block_size) {
      for (std::size_t at : {edge - text_block_overlap, edge}) {
        std::size_t start = at - 20 + below(40);
        char line[64];
        std::snprintf(line, sizeof line, "\r\n%4u: 00000000 at an edge\r\n", number++ % 10000);
        bytes.replace(start, std::string(line).size(), line);
      }
    }
  }
  // A 0x1A on one of the last bytes before a block's scan ends, or on the
  // first ones after, where the search for it moves to the next block.
  void put_end_at_an_edge(std::string& bytes) {
    std::size_t edges = bytes.size() / text_file_block_size;
    std::size_t edge = text_file_block_size * (1 + below(edges));
    std::size_t at = edge - (below(2) == 0 ? text_block_overlap : 0) - 3 + below(6);
    if (at < bytes.size()) bytes[at] = 0x1A;
  }
  std::vector<Board> previous_list() {
    std::vector<Board> boards;
    std::size_t count = below(4) == 0 ? 150 + below(51) : below(30);
    for (std::size_t i = 0; i < count; ++i) {
      std::string entry = below(8) == 0 ? filler(below(6)) : board_shaped(15 + below(40));
      boards.push_back({entry.substr(0, 48), below(2) == 0});
    }
    return boards;
  }

 private:
  std::mt19937 random_;
};

class BoardImportDifferentialTest : public settings_test::SettingsFileTest {};

TEST_F(BoardImportDifferentialTest, RandomLogsGiveWhatTheReferenceGives) {
  LogMaker maker(20261220);
  const std::string progress = cp932("ログ内容の読み込み : \"") + "today.log\" ... Wait";
  for (int round = 0; round < 500; ++round) {
    bool big = round % 25 == 24;
    std::vector<Board> previous = maker.previous_list();
    maker.number_range = big ? 30 : 260;
    std::string log = maker.log(big ? text_file_block_size + maker.below(4 * text_file_block_size + 500)
                                    : maker.below(5000));
    if (big) maker.put_boards_at_edges(log);
    if (big && maker.below(3) == 0) maker.put_end_at_an_edge(log);
    if (maker.below(6) == 0 && !log.empty()) log[maker.below(log.size())] = 0x1A;
    if (maker.below(4) == 0 && !log.empty()) log.resize(log.size() - 1 - maker.below(log.size()));
    Outcome expected = reference_import(previous, log);

    reset_settings();
    for (const Board& board : previous) {
      ++settings.board_count;
      settings.boards[settings.board_count].assign(board.entry);
      settings.board_patrol[settings.board_count] = board.marked;
    }
    take_captured_console();
    put_file("today.log", log);
    int exit = exit_code_of([] { build_board_list("today.log"); });
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Board> actual;
    for (int slot = 1; slot <= settings.board_count; ++slot)
      actual.push_back({std::string(settings.boards[slot].view()), settings.board_patrol[slot]});
    ASSERT_EQ(exit, expected.too_many ? 1 : -1);
    ASSERT_EQ(actual.size(), expected.boards.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      ASSERT_BYTES(expected.boards[i].entry, actual[i].entry) << "slot " << i + 1;
      ASSERT_EQ(actual[i].marked, expected.boards[i].marked) << "slot " << i + 1;
    }
    if (!expected.too_many) {
      int marked = 0;
      for (const Board& board : expected.boards) marked += board.marked;
      ASSERT_EQ(settings.patrol_count, marked);
    }
    ASSERT_BYTES(
        progress + (expected.too_many ? "\b\b\b\bError\r\n\a" + cp932("ボード数が多すぎます.") + "\r\n"
                                      : std::string("\b\b\b\bCompleted\r\n")),
        captured_console());
  }
}

}  // namespace
