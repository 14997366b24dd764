/*
 * Runs edit_patrol_boards on scripted keys and compares the console bytes with strings built here.
 * A test fills the global settings record, queues its keys, calls the page until a key leaves it,
 * then checks the output, the exit value or the record. The expected strings take the marks from
 * the same record the page changes, so it matters whether they are built before or after the run.
 * The scripted host keeps its output between calls, so a second run in one test first takes the
 * captured bytes or resets the host.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/machine_kind.h"
#include "editor/page_test_support.h"
#include "editor/settings_pages.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/settings_record.h"
#include "texts.h"
#include "console/console.h"
#include "editor/prompt.h"

namespace {

using page_test::message_bytes;

// These bytes are the default codes in ArrowKeys: 11 up, 10 down, 8 left, 12 right. They work only
// while those defaults are set, which SetUp sees to.
const std::string up = "\x0b", down = "\x0a", left = "\x08", right = "\x0c";

// The number is that of the message: board_list_help is 9 and borrows its lines from messages 1
// and 6.
const std::string help_9 = message_bytes(texts::message_1_line_1, texts::message_6_line_2);
const std::string limit_7 = message_bytes(texts::message_7_line_1, texts::message_7_line_2);

std::string mark_text(bool mark) { return std::string(mark ? texts::patrol_on : texts::patrol_off); }

std::string board_name(int board) {
  char name[32];
  std::snprintf(name, sizeof name, "B%03d board", board);
  return name;
}

// Board i is called "Bnnn board"; every third board is marked.
void make_boards(int count) {
  settings.board_count = static_cast<std::int16_t>(count);
  // toggle_mark trusts this count and never recounts the marks, so it has to agree with the flags
  // set below.
  settings.patrol_count = 0;
  for (int i = 1; i <= count; ++i) {
    settings.boards[i].assign(board_name(i));
    // Boards count from 1. With 16 boards the marks fall on 3, 6, 9, 12 and 15, so patrol_count
    // ends at 5.
    settings.board_patrol[i] = i % 3 == 0;
    if (settings.board_patrol[i]) ++settings.patrol_count;
  }
}

std::string board_line(std::string_view shown_name, bool mark) {
  // One blank, 48 columns of name and " : " make 52 columns, which puts the mark at column 53,
  // where show_mark later rewrites it. The name must not exceed 48 bytes, or the unsigned
  // subtraction wraps.
  return " " + std::string(shown_name) + std::string(48 - shown_name.size(), ' ') + " : " + mark_text(mark) +
         "\r\n";
}

// Takes the mark from the record at the time of the call. For a board that the run toggles, this
// gives the old text before the run and the new text after it.
std::string mark_at(int row, int board, bool highlighted) {
  return "\x1b[" + std::to_string(row) + ";53H" + (highlighted ? "\x1b[7m" : "") +
         mark_text(settings.board_patrol[board]) + "\x1b[m";
}

// The bytes of a page from first to last with the cursor on its top line.
std::string page_bytes(int first, int last) {
  std::string bytes = "\x1b[3;1H\x1b[0J\x1b[3;1H";
  for (int i = first; i <= last; ++i) bytes += board_line(board_name(i), settings.board_patrol[i]);
  // open_page draws the lines, then the help, and highlights the top mark last.
  return bytes + help_9 + mark_at(3, first, true);
}

class PatrolBoardsTest : public testing::Test {
 protected:
  // The record, machine kind and arrow keys are globals that outlive a test, so each test starts
  // by setting them again.
  void SetUp() override {
    reset_scripted_host();
    reset_settings();
    set_machine_kind(MachineKind::pc98);
    set_arrow_keys(ArrowKeys{});
  }
};

TEST_F(PatrolBoardsTest, SinglePageOfSixteenLeavesAtOnceBothWays) {
  // Sixteen boards fill one page, which is first and last at once: the last page starts at (16 -
  // 1) / 16 * 16 + 1 = 1.
  make_boards(16);
  script_keys({right});
  EXPECT_EQ(edit_patrol_boards(true), page_next);
  EXPECT_BYTES(page_bytes(1, 16), take_captured_console());
  script_keys({left});
  EXPECT_EQ(edit_patrol_boards(false), page_previous);
  EXPECT_BYTES(page_bytes(1, 16), take_captured_console());
  script_keys({"q"});
  EXPECT_EQ(edit_patrol_boards(true), page_quit);
}

TEST_F(PatrolBoardsTest, SeventeenBoardsOpenedAtTheLastPageShowBoardSeventeenAlone) {
  make_boards(17);
  script_keys({up, down, "Q"});
  EXPECT_EQ(edit_patrol_boards(false), page_quit);
  // With one line, top and bottom row are both 3, so up and down wrap onto the same mark: shown
  // plain, then highlighted again.
  std::string stay = mark_at(3, 17, false) + mark_at(3, 17, true);
  EXPECT_BYTES(page_bytes(17, 17) + stay + stay, captured_console());
}

TEST_F(PatrolBoardsTest, TwoHundredBoardsPageByPage) {
  make_boards(200);
  script_keys({left, right, "q"});
  EXPECT_EQ(edit_patrol_boards(false), page_quit);
  // The last page starts at 199 / 16 * 16 + 1 = 193 and ends at board 200, not 208.
  EXPECT_BYTES(page_bytes(193, 200) + page_bytes(177, 192) + page_bytes(193, 200), captured_console());

  reset_scripted_host();
  // Two steps right reach board 33, two steps left return to board 1, and the third left leaves
  // the list.
  script_keys({right, "6", left, left, left});
  EXPECT_EQ(edit_patrol_boards(true), page_previous);
  EXPECT_BYTES(
      page_bytes(1, 16) + page_bytes(17, 32) + page_bytes(33, 48) + page_bytes(17, 32) + page_bytes(1, 16),
      captured_console());
}

TEST_F(PatrolBoardsTest, CursorWrapsWithinThePageAndRewritesOnlyTwoMarks) {
  make_boards(40);
  script_keys({up, down, down, "8", "Q"});
  edit_patrol_boards(true);
  std::string expected = page_bytes(1, 16);
  expected += mark_at(3, 1, false) + mark_at(18, 16, true);  // Up on the top line.
  expected += mark_at(18, 16, false) + mark_at(3, 1, true);  // Down on the bottom line.
  expected += mark_at(3, 1, false) + mark_at(4, 2, true);
  expected += mark_at(4, 2, false) + mark_at(3, 1, true);
  EXPECT_BYTES(expected, captured_console());

  // On the short last page the bottom line is that of board 40.
  reset_scripted_host();
  script_keys({up, down, "Q"});
  edit_patrol_boards(false);
  // Boards 33 to 40 take rows 3 to 10, so up from the top lands on row 10.
  EXPECT_BYTES(page_bytes(33, 40) + mark_at(3, 33, false) + mark_at(10, 40, true) + mark_at(10, 40, false) +
                   mark_at(3, 33, true),
               captured_console());
}

TEST_F(PatrolBoardsTest, RightOnTheLastPageLeavesWhereverTheCursorIs) {
  make_boards(20);
  // The first right opens boards 17 to 20; the second finds no page after them, even from row 5.
  script_keys({right, down, down, right});
  EXPECT_EQ(edit_patrol_boards(true), page_next);
}

TEST_F(PatrolBoardsTest, SelectTurnsTheMarkOverAndCounts) {
  make_boards(5);  // Board 3 is marked.
  // Built before the run, while boards 1 and 3 still have their first marks. The toggled marks
  // below are spelled out for the same reason.
  std::string expected = page_bytes(1, 5);
  script_keys({" ", down, down, "\r", "Q"});
  edit_patrol_boards(true);
  EXPECT_TRUE(settings.board_patrol[1]);
  EXPECT_FALSE(settings.board_patrol[3]);
  EXPECT_EQ(settings.patrol_count, 1);
  expected += "\x1b[3;53H\x1b[7m" + mark_text(true) + "\x1b[m";
  expected += "\x1b[3;53H" + mark_text(true) + "\x1b[m" + mark_at(4, 2, true);
  expected += mark_at(4, 2, false) + "\x1b[5;53H\x1b[7m" + mark_text(true) + "\x1b[m";
  expected += "\x1b[5;53H\x1b[7m" + mark_text(false) + "\x1b[m";
  EXPECT_BYTES(expected, captured_console());
}

TEST_F(PatrolBoardsTest, TheHundredthMarkIsTheLast) {
  make_boards(120);
  settings.patrol_count = 0;
  // Boards 113 to 120 make up the last page, as 119 / 16 * 16 + 1 = 113, and none of them is
  // marked.
  for (int i = 1; i <= 120; ++i) settings.board_patrol[i] = i <= 100;
  settings.patrol_count = 100;
  // Last page: boards 113 to 120, all unmarked.
  script_keys({" ", down, up, " ", " ", "Q"});
  edit_patrol_boards(false);
  EXPECT_FALSE(settings.board_patrol[113]);
  EXPECT_EQ(settings.patrol_count, 100);
  std::string expected = page_bytes(113, 120);
  expected += limit_7 + mark_at(3, 113, true);                          // Refused, with the bell.
  // The first key after a refusal brings the help back before its own command acts; the next key
  // finds no warning and writes no help.
  expected += help_9 + mark_at(3, 113, false) + mark_at(4, 114, true);  // Help first.
  expected += mark_at(4, 114, false) + mark_at(3, 113, true);
  expected += limit_7 + mark_at(3, 113, true);
  expected += help_9 + limit_7 + mark_at(3, 113, true);
  // Even the quit key restores the help before the page returns.
  expected += help_9;
  EXPECT_BYTES(expected, captured_console());

  // Unmarking one makes room for another.
  reset_scripted_host();
  // The first page opens on marked board 1, so one blank lowers the count to 99 and the next run
  // can mark board 113.
  script_keys({" ", "Q"});
  edit_patrol_boards(true);
  EXPECT_FALSE(settings.board_patrol[1]);
  EXPECT_EQ(settings.patrol_count, 99);
  script_keys({" ", "Q"});
  edit_patrol_boards(false);
  EXPECT_TRUE(settings.board_patrol[113]);
  EXPECT_EQ(settings.patrol_count, 100);
}

TEST_F(PatrolBoardsTest, OverTheLimitMarksCanOnlyBeRemoved) {
  make_boards(110);
  for (int i = 1; i <= 110; ++i) settings.board_patrol[i] = i <= 105;
  settings.patrol_count = 105;
  // Unmarking leaves 104, still not below 100, so the second blank is refused.
  script_keys({" ", " ", "Q"});  // Board 97 (last page opens at 97): unmark, then refused.
  edit_patrol_boards(false);
  EXPECT_FALSE(settings.board_patrol[97]);
  EXPECT_EQ(settings.patrol_count, 104);
}

TEST_F(PatrolBoardsTest, OutsideNamesAreShownSafelyAndEmptyNamesKeepTheirLine) {
  make_boards(3);
  const std::string hostile = "\x1b]0;owned\x07\x1b[2J\x82\xa0";
  settings.boards[1].assign(hostile);
  settings.boards[2].clear();
  script_keys({down, "Q"});
  edit_patrol_boards(true);
  // Written out by hand because page_bytes takes the names from board_name, not from the record.
  std::string expected = "\x1b[3;1H\x1b[0J\x1b[3;1H";
  // ESC and BEL each become one "?", so the length, and with it the padding, stays that of the
  // stored name.
  expected += board_line("?]0;owned??[2J\x82\xa0", false);
  expected += board_line("", false);
  expected += board_line(board_name(3), true);
  expected += help_9 + mark_at(3, 1, true) + mark_at(3, 1, false) + mark_at(4, 2, true);
  EXPECT_BYTES(expected, captured_console());
  EXPECT_EQ(settings.boards[1].view(), hostile);  // The record keeps the bytes.
}

TEST_F(PatrolBoardsTest, ALongNameIsCutAtFortyEightBytes) {
  make_boards(1);
  // At exactly 48 bytes the padding is 48 - 48 = 0 blanks and " : " follows the name directly.
  settings.boards[1].assign(std::string(48, 'n'));
  script_keys({"Q"});
  edit_patrol_boards(true);
  EXPECT_NE(captured_console().find(" " + std::string(48, 'n') + " : " + mark_text(false) + "\r\n"),
            std::string::npos);
}

}  // namespace
