#include "import/board_import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "files/file_description_test_support.h"
#include "settings/settings_test_support.h"

namespace {

// What one slot holds: the bytes of its entry and whether the board is marked for patrol.
struct Board {
  std::string entry;
  bool marked;
};

// «  12: 00000012 title»: the number right-aligned, a blank as byte 15.
std::string board_line(int number, std::string_view title) {
  // The head is 4 + 2 + 8 + 1 = 15 bytes, so the title starts at byte 16. This holds up to 9999:
  // the 4 in the format is only a least width, and a longer number would push the colon out of
  // byte 5.
  char head[32];
  std::snprintf(head, sizeof head, "%4d: %08d ", number, number);
  return head + std::string(title);
}

// Ends without a line end, because the result is written over its last word.
std::string progress(std::string_view path) {
  return cp932("ログ内容の読み込み : \"") + std::string(path) + "\" ... Wait";
}

// The four backspaces step back over «Wait», so the result takes its place on the same line.
const std::string completed = "\b\b\b\bCompleted\r\n";
const std::string failed = "\b\b\b\bError\r\n";

class BoardImportTest : public settings_test::SettingsFileTest {
 protected:
  // Appends behind the entries already there, slot 1 being the first, and keeps patrol_count in
  // step with the marks.
  void set_previous_list(const std::vector<Board>& boards) {
    for (const Board& board : boards) {
      ++settings.board_count;
      settings.boards[settings.board_count].assign(board.entry);
      settings.board_patrol[settings.board_count] = board.marked;
      if (board.marked) ++settings.patrol_count;
    }
  }
  // Writes the log and imports it; the exit code, or -1 when it returned.
  int import_log(std::string_view bytes) {
    put_file("today.log", bytes);
    return exit_code_of([] { build_board_list("today.log"); });
  }
  // The whole board table: every used slot, and every slot after them
  // checked to be empty and unmarked.
  std::vector<Board> board_table() {
    std::vector<Board> boards;
    for (int slot = 1; slot <= settings.board_count; ++slot) {
      boards.push_back({std::string(settings.boards[slot].view()), settings.board_patrol[slot]});
    }
    // A rebuild that shortens the list must also clear the slots it gives up: after four boards
    // shrink to one, slots 2 to 4 may keep neither bytes nor a mark.
    for (int slot = settings.board_count + 1; slot <= board_slots; ++slot) {
      EXPECT_TRUE(settings.boards[slot].empty()) << "slot " << slot;
      EXPECT_FALSE(settings.board_patrol[slot]) << "slot " << slot;
    }
    return boards;
  }
  void expect_table(const std::vector<Board>& expected) {
    std::vector<Board> actual = board_table();
    // Stops here on a different size, since the loop below indexes both lists by the expected one.
    ASSERT_EQ(actual.size(), expected.size());
    int marked = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_BYTES(expected[i].entry, actual[i].entry) << "slot " << i + 1;
      EXPECT_EQ(actual[i].marked, expected[i].marked) << "slot " << i + 1;
      if (expected[i].marked) ++marked;
    }
    // The count is stored apart from the marks, so a dropped board that was marked must have been
    // taken off it too.
    EXPECT_EQ(settings.patrol_count, marked);
  }
};

TEST_F(BoardImportTest, BoardLineShape) {
  struct Row {
    std::string line;
    bool board;
  };
  // The number must fill the field up to byte 4 and be above 0 in its own base: «  $A» is 10 and
  // «$1fF» is 511, while «  -0» fails as zero. A sign stands before the dollar, so « -$1» is read
  // as a negative number, not as a malformed one.
  const Row rows[] = {
      {"  12: 00000012 right-aligned", true},
      {"1234: 00001234 four digits", true},
      {"0012: 00000012 leading zeros", true},
      {"  +7: 00000007 plus sign", true},
      {"  $A: 0000000A hex", true},
      {"$1fF: 000001FF hex, both cases", true},
      {"  12: anything goes here", true},  // Bytes 7 to 14 are free.
      {"  12: 00000012 ", true},           // 15 bytes, the last a blank.
      {"  12: 00000012", false},           // 14 bytes.
      {"  12: 00000012x", false},          // Byte 15 not a blank.
      {"12  : 00000012 left-aligned", false},
      {" 12 : 00000012 blank after the digits", false},
      {"   0: 00000000 zero", false},
      {"0000: 00000000 zero", false},
      {"  $0: 00000000 hex zero", false},
      {"  -0: 00000000 minus zero", false},
      {"  -5: 00000005 negative", false},
      {"-123: 00000123 negative", false},
      {" -$1: 00000001 negative hex", false},
      {"    : 00000000 no digits", false},
      {"   +: 00000000 sign alone", false},
      {"   $: 00000000 dollar alone", false},
      {"  $G: 00000000 not hex", false},
      {" 1 2: 00000012 blank inside", false},
      {"\t 12: 00000012 tab", false},
      {" 12a: 00000012 letter", false},
      {"  12 :00000012 colon late", false},
      {"  12:_00000012 no blank after the colon", false},
      {"  12; 00000012 semicolon", false},
      {"", false},
  };
  for (const Row& row : rows) {
    // Each row starts with an empty table and an empty capture, so the count and the console bytes
    // below are its own.
    reset_settings();
    take_captured_console();
    // A line of the wrong shape is passed over, not an error: the import returns for every row.
    ASSERT_EQ(import_log(row.line + "\r\n"), -1) << escaped(row.line);
    if (row.board) {
      ASSERT_EQ(settings.board_count, 1) << escaped(row.line);
      EXPECT_EQ(settings.boards[1].view(), row.line.substr(0, 48));
      EXPECT_FALSE(settings.board_patrol[1]);
    } else {
      EXPECT_EQ(settings.board_count, 0) << escaped(row.line);
    }
    EXPECT_BYTES(progress("today.log") + completed, captured_console());
  }
}

TEST_F(BoardImportTest, RebuildKeepsMarksAndOrderDropsTheUnnamedAppendsTheNew) {
  // Boards 1 and 3 keep their slots' order although the log names 3 first, and the last line
  // naming a board gives its text. Boards 5 and 6 are appended in the order of their first naming.
  // Boards 2 and 4 are not named and go, and with 4 goes its mark, so the patrol count falls from
  // 3 to 2.
  set_previous_list({{board_line(1, "one, old"), true},
                     {board_line(2, "two, old"), false},
                     {board_line(3, "three, old"), true},
                     {board_line(4, "four, old"), true}});
  std::string log = settings_test::crlf_lines({
      "Welcome to the BBS",
      board_line(5, "five"),
      board_line(3, "three, renamed"),
      "   3 is not a board line",
      board_line(1, "one, new"),
      board_line(3, "three, named twice"),
      board_line(6, "six"),
      board_line(5, "five again"),
  });
  ASSERT_EQ(import_log(log), -1);
  expect_table({{board_line(1, "one, new"), true},
                {board_line(3, "three, named twice"), true},
                {board_line(5, "five again"), false},
                {board_line(6, "six"), false}});
  EXPECT_BYTES(progress("today.log") + completed, captured_console());
}

TEST_F(BoardImportTest, EntriesMatchByTheirFirstFourBytes) {
  set_previous_list({
      {"  1", false},                     // Cut below, from «  12: old».
      {"  12", true},                     // Exactly the key: matches.
      {"12", true},                       // Shorter than any key: never matches.
      {"  13: first of two", true},       // The first entry with the key wins...
      {"  13: second of two", false},     // ...this one is never named.
      {" 140: not the key of 14", true},  // Begins with " 140", not "  14".
      {"Hello, no board at all", true},
  });
  // Done after the list is set, to leave the longer text behind the end of a three-byte entry. A
  // search that ignored the entry's length would take this slot for board 12, and the result would
  // lose the mark that slot 2 carries.
  settings.boards[1].assign("  12: old");
  settings.boards[1].cut(3);  // The bytes behind its end still spell «  12».
  std::string log = settings_test::crlf_lines(
      {board_line(13, "thirteen"), board_line(14, "fourteen"), board_line(12, "twelve")});
  ASSERT_EQ(import_log(log), -1);
  // The order is that of the old slots 2 and 4, then the new board, not the log's 13, 14, 12.
  // Board 14 is unmarked because « 140» did not lend it its slot.
  expect_table({{board_line(12, "twelve"), true},
                {board_line(13, "thirteen"), true},
                {board_line(14, "fourteen"), false}});
}

TEST_F(BoardImportTest, EntriesAreCutTo48Bytes) {
  // The line is 15 + 60 + 4 = 79 bytes; the entry keeps the head and 33 of the x's, and the
  // double-byte characters lie past the cut.
  std::string line = board_line(7, std::string(60, 'x') + cp932("表示"));
  ASSERT_EQ(import_log(line + "\r\n"), -1);
  expect_table({{line.substr(0, 48), false}});
}

TEST_F(BoardImportTest, LogWithoutBoardLinesEmptiesTheList) {
  set_previous_list({{board_line(1, "one"), true}, {board_line(2, "two"), true}});
  // Naming no board is a valid result: the import returns normally and drops both boards with
  // their marks. The empty log after it then meets a list that is already empty.
  ASSERT_EQ(import_log("nothing\r\nbut talk\r\n"), -1);
  expect_table({});
  ASSERT_EQ(import_log(""), -1);
  expect_table({});
}

std::vector<Board> numbered_boards(int first, int count) {
  std::vector<Board> boards;
  // Every third number is marked, so a mark that moves to a neighbouring board shows.
  for (int n = first; n < first + count; ++n) boards.push_back({board_line(n, "previous"), n % 3 == 0});
  return boards;
}

std::string log_naming(int first, int count) {
  std::string log;
  // The title differs from that of numbered_boards, which tells a replaced entry from one left as
  // it was.
  for (int n = first; n < first + count; ++n) log += board_line(n, "in the log") + "\r\n";
  return log;
}

// The limit counts the previous entries still held, named or not.
TEST_F(BoardImportTest, TooManyBoardsCountsThePreviousList) {
  set_previous_list(numbered_boards(1, 150));
  // Boards 1001 to 1050 bring the table from 150 to 200, and 1051 finds no slot, though none of
  // the 150 is named and all would have been dropped at the end.
  ASSERT_EQ(import_log(log_naming(1001, 51)), 1);
  EXPECT_BYTES(progress("today.log") + failed + "\a" + cp932("ボード数が多すぎます.") + "\r\n",
               captured_console());
  EXPECT_EQ(settings.board_count, 150);  // Nothing of the import is kept.
  EXPECT_EQ(settings.boards[150].view(), board_line(150, "previous"));
}

TEST_F(BoardImportTest, TwoHundredBoardsFit) {
  set_previous_list(numbered_boards(1, 150));
  // The 50 new boards fill the table to exactly 200. Boards 1 to 3 come after that and still
  // succeed, because they match slots already held and need no new one. The 147 unnamed boards
  // then go, which leaves 53.
  ASSERT_EQ(import_log(log_naming(1001, 50) + log_naming(1, 3)), -1);
  std::vector<Board> expected = {{board_line(1, "in the log"), false},
                                 {board_line(2, "in the log"), false},
                                 {board_line(3, "in the log"), true}};
  for (int n = 1001; n <= 1050; ++n) expected.push_back({board_line(n, "in the log"), false});
  expect_table(expected);
}

TEST_F(BoardImportTest, MissingLogFailsBeforeAnyProgress) {
  set_previous_list({{board_line(1, "one"), true}});
  // The log is opened before the progress line is written, so the error stands alone with its own
  // leading line end, and the list stays untouched.
  ASSERT_EQ(exit_code_of([] { build_board_list("missing.log"); }), 1);
  EXPECT_BYTES("\r\n\aError: " + cp932("ログを読み込めません.") + "\r\n" +
                   file_named_line("missing.log", directory_ + "/missing.log"),
               captured_console());
  EXPECT_EQ(settings.board_count, 1);
}

// /proc/self/mem opens for reading, but reading at offset 0 fails (EIO):
// nothing is mapped there.
TEST_F(BoardImportTest, ReadErrorEndsTheProgressLine) {
  FILE* probe = std::fopen("/proc/self/mem", "rb");
  if (probe == nullptr) GTEST_SKIP() << "no /proc/self/mem to read";
  std::fclose(probe);
  set_previous_list({{board_line(1, "one"), true}});
  // The path under Z: leads to the host's root. Opening succeeds, so the progress line is already
  // out when the first read fails, and it must be finished with «Error» before the message.
  ASSERT_EQ(exit_code_of([] { build_board_list("Z:\\proc\\self\\mem"); }), 1);
  // The specified line, then the one that names the file and its host path.
  EXPECT_BYTES(progress("Z:\\proc\\self\\mem") + failed + "\a" + cp932("ログを読み込めません.") + "\r\n" +
                   cp932("ファイル Z:\\proc\\self\\mem はホストの /proc/self/mem です.") + "\r\n",
               captured_console());
  EXPECT_EQ(settings.board_count, 1);
}

TEST_F(BoardImportTest, LineRulesOfTheLog) {
  // With the 15-byte head this is exactly 255 bytes, so the text appended to it starts at byte
  // 256. That text has the board shape and would show up as board 9 if the rest of a long line
  // were read as a new one.
  std::string long_board = board_line(1, std::string(240, 'x'));  // 255 bytes and more:
  std::string hidden = board_line(9, "past byte 255");            // ...this rest is skipped.
  std::string huge(70000, 'y');                                   // Longer than a read block.
  struct Row {
    std::string log;
    std::vector<Board> expected;
  };
  // After a lone LF the line goes on, so board 3 stands in the middle of the «talk» line. A second
  // LF becomes byte 1 of the next line and moves the number out of bytes 1 to 4. 0x1A ends the
  // whole log, and what stands before it counts as a last line: «cut by » is long enough, «   2:
  // 0» with 7 bytes is not. The literal is split after \x1A because the zeros would otherwise be
  // read as more hex digits.
  const Row rows[] = {
      {board_line(1, "a") + "\r" + board_line(2, "b") + "\r",  // CR alone ends a line.
       {{board_line(1, "a"), false}, {board_line(2, "b"), false}}},
      {"talk\n" + board_line(3, "c") + "\r\n", {}},                  // LF alone does not.
      {board_line(1, "a") + "\r\n\n" + board_line(2, "b") + "\r\n",  // A second LF starts a line.
       {{board_line(1, "a"), false}}},
      {board_line(1, "a") + "\r\n" + board_line(2, "cut by \x1A") + "\r\n" + board_line(3, "c") + "\r\n",
       {{board_line(1, "a"), false}, {board_line(2, "cut by "), false}}},
      {board_line(1, "a") + "\r\n" +
           "   2: 0\x1A"
           "0000002 b\r\n",
       {{board_line(1, "a"), false}}},
      {long_board + hidden + "\r\n", {{long_board.substr(0, 48), false}}},
      {huge + board_line(8, "in the skipped rest") + "\r\n" + board_line(4, "after") + "\r\n",
       {{board_line(4, "after"), false}}},
      {board_line(1, "a") + "\r\n" + board_line(2, "no line end"),
       {{board_line(1, "a"), false}, {board_line(2, "no line end"), false}}},
  };
  for (const Row& row : rows) {
    // Without this the boards of one row would be the previous list of the next and could change
    // its order.
    reset_settings();
    ASSERT_EQ(import_log(row.log), -1) << escaped(row.log.substr(0, 80));
    // Names the row in failures reported from within expect_table; cut to 80 bytes because one log
    // is over 70000 long.
    SCOPED_TRACE(escaped(row.log.substr(0, 80)));
    expect_table(row.expected);
  }
}

}  // namespace

// In every block the last board line of a board gives its entry, a line
// that only looks like one (after an LF alone) changes nothing, and new
// boards take slots in the order the log names them, in a block of known
// boards too.
TEST_F(BoardImportTest, EachBlockKeepsTheLastLineOfABoardAndTheLogsOrder) {
  set_previous_list(numbered_boards(1, 3));
  std::string log;
  auto fill_to = [&log](std::size_t size) {
    while (log.size() < size) log += std::string(100, 't') + "\r\n";
  };
  log += board_line(1, "first") + "\r\n";
  fill_to(text_file_block_size);
  log += board_line(2, "old") + "\r\n" + board_line(1, "real") + "\r\nx\n" + board_line(1, "look-alike") +
         "\r\n" + board_line(7, "new seven") + "\r\n" + board_line(5, "new five") + "\r\n" +
         board_line(2, "last two") + "\r\n";
  fill_to(2 * text_file_block_size);
  log += board_line(7, "seven") + "\r\n" + board_line(3, "three") + "\r\nx\n" + board_line(7, "look-alike") +
         "\r\n";
  fill_to(3 * text_file_block_size);
  log += board_line(9, "new nine") + "\r\n" + board_line(5, "five") + "\r\n";
  ASSERT_EQ(import_log(log), -1);
  expect_table({{board_line(1, "real"), false},
                {board_line(2, "last two"), false},
                {board_line(3, "three"), true},
                {board_line(7, "seven"), false},
                {board_line(5, "five"), false},
                {board_line(9, "new nine"), false}});
}

// A 0x1A on each byte around the places where the scan of a block ends and
// where the next block begins: the board line before it counts, the one
// after it does not, whichever block holds it.
TEST_F(BoardImportTest, EndOfFileByteAroundTheBlockEdges) {
  const std::string before = board_line(1, "before") + "\r\n";
  // Board lines after the 0x1A, past the end of the first block.
  std::string after = "\r\n";
  while (after.size() < text_file_block_size) after += board_line(2, "after") + "\r\n";
  for (std::size_t edge : {text_file_block_size - text_block_overlap, text_file_block_size}) {
    for (std::size_t at = edge - 4; at <= edge + 3; ++at) {
      std::string log = before + std::string(at - before.size(), 'x') + "\x1A" + after;
      reset_settings();
      SCOPED_TRACE("0x1A at byte " + std::to_string(at));
      ASSERT_EQ(import_log(log), -1);
      expect_table({{board_line(1, "before"), false}});
    }
  }
}
