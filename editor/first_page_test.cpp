/*
 * Drives edit_first_page with scripted keys and checks the console bytes it writes, the decision
 * it returns and the global settings record it changes. A test fills settings, queues its keys and
 * only then starts the editor, which reads the keys as it runs; the captured console is compared
 * afterwards with strings built by the helpers here and in page_test. Some helpers read settings
 * at the moment they are called, so they must run while the record holds what the editor saw.
 * Resetting the scripted host between two runs leaves settings alone, and several tests rely on
 * that to carry a value from one run into the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/machine_kind.h"
#include "editor/page_test_support.h"
#include "editor/settings_pages.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/settings_record.h"
#include "texts.h"
#include "console/console.h"
#include "editor/prompt.h"

namespace {

using namespace page_test;

// Item n has its label at index n - 1. The labels pass through cp932() before they are compared,
// because the console output is in that encoding. The first one also serves pages_drawn as the
// mark of the first page.
const std::string_view first_page_labels[] = {
    "  1. [ ログファイル名ヘッダ  (必須) ] : ", "  2. [ テキストディレクトリ  (必須) ] : ",
    "  3. [ 処理中のメモの内容           ] : ", "  4. [ 処理後のメモの内容           ] : ",
    "  5. [ メール自動受信 (Text&Binary) ] : ", "  6. [ メール受信後削除             ] : ",
    "  7. [ メッセージボード未読処理     ] : ", "  8. [ ファイルボード新規検索       ] : ",
    "  9. [ FreePost記録処理             ] : ", " 10. [ アクセスログを記録           ] : ",
    " 11. [ オートログイン               ] : ", " 12. [ オートログオフ               ] : ",
    " 13. [ ログオフ待機時のログクローズ ] : ", " 14. [ ボードリストの作成・更新     ] : ",
    " 15. [ 巡回ボード設定 (要BoardList) ] : ", " 16. [ ユーザーリストの記録         ] : ",
    " 17. [ プロフィールの記録           ] : ",
};

// The bar fills one row of 80 columns in reverse video: 14 blanks, 27 bytes of text and 39 blanks.
const std::string title_bar = "\x1b[7m" + blanks(14) + "Vusk Utility    version 2.7" + blanks(39) + "\x1b[m";
// Moves to row 3, erases from there to the end of the screen and moves to row 3 again, so the
// title above stays. pages_drawn counts drawings by this sequence.
const std::string page_start = "\x1b[3;1H\x1b[0J\x1b[3;1H";
const std::string help_1 = message_bytes(texts::message_1_line_1, texts::message_1_line_2);
// A message with one line of text still writes 56 blanks as its second line.
const std::string no_board_list_8 = message_bytes(texts::message_8_line_1, blanks(56));
const std::string save_question_3 = message_bytes(texts::message_3_line_1, blanks(56));
// Both words are three full-width characters, 6 bytes in CP932. The full-width blank at the end of
// this one lets it cover the other completely when a value is rewritten in place.
const std::string on = cp932("する　");
const std::string off = cp932("しない");

// A function and not a constant, because the wording depends on the log header at the time of the
// call. Without a header the question moves to the second line, below the cannot-save line; with
// one it stands on the first line above blanks.
std::string end_question_2() {
  if (settings.log_header.empty())
    return message_bytes(texts::message_2_no_header_line_1, texts::message_2_end_question);
  return message_bytes(texts::message_2_end_question, blanks(56));
}

// The first page as drawn, with the values given for items 1 to 4.
std::string first_page_bytes(const std::string values[4]) {
  std::string bytes = page_start;
  for (int item = 1; item <= 17; ++item) {
    // Items 5 to 17 take their value from settings as it is now, so call this only while the flags
    // are still those the page was drawn with. item_flags is indexed by the item number itself,
    // values from 0.
    std::string value = item <= 4 ? values[item - 1] : (settings.item_flags[item] ? on : off);
    bytes += cp932(first_page_labels[item - 1]) + value + "\r\n";
  }
  return bytes + help_1;
}

// The input line of an item, with the program's echo of what was typed.
std::string input_bytes(std::string_view limit, std::string_view label, std::string_view typed = {}) {
  // The input line sends \x1b[>5l before it and \x1b[>5h after it, the reverse of the session as a
  // whole, which begins with >5h and ends with >5l. The echo stands between the two \x1b[u written
  // here; with nothing typed they are separated only by the >5h and the clearing of the prompt
  // area.
  return "\x1b[s\x1b[>5l" + prompt_area_cleared() + std::string(texts::input_hint_begin) +
         std::string(limit) + std::string(texts::input_hint_middle) + std::string(label) +
         std::string(texts::input_hint_end) + "\r\n" + std::string(texts::input_prompt) + blanks(56) +
         "\x1b[u" + std::string(typed) + "\x1b[>5h" + prompt_area_cleared() + "\x1b[u";
}

// Which page each full drawing of rows 3 and below belongs to, in order:
// "first", "second", or "boards N" for a board page beginning with board N.
std::vector<std::string> pages_drawn(std::string_view console) {
  std::vector<std::string> pages;
  const std::string first_label = cp932(first_page_labels[0]);
  const std::string second_label = cp932(" 18. [ ");
  // Moving cursor highlights does not count as a drawing, since only a whole page begins with
  // page_start.
  for (std::size_t at_index = console.find(page_start); at_index != std::string::npos;
       at_index = console.find(page_start, at_index + 1)) {
    std::string_view rest = console.substr(at_index + page_start.size());
    if (rest.substr(0, first_label.size()) == first_label) {
      pages.push_back("first");
    } else if (rest.substr(0, second_label.size()) == second_label) {
      pages.push_back("second");
    } else if (rest.substr(0, 2) == " B") {
      // A board page begins with a blank and the first board's name, as make_boards writes it: "
      // B017" gives the digits "017" and so "boards 17".
      pages.push_back("boards " + std::to_string(std::stoi(std::string(rest.substr(2, 3)))));
    } else {
      // An unexpected drawing is kept in the list, so that it breaks the comparison instead of
      // going unnoticed.
      pages.push_back("unknown");
    }
  }
  return pages;
}

// Boards are numbered from 1 and named B001, B002 and so on. The three digits matter, because
// pages_drawn reads exactly three. A count of 0 only sets board_count and leaves old names where
// they are.
void make_boards(int count) {
  settings.board_count = static_cast<std::int16_t>(count);
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "B%03d", i);
    settings.boards[i].assign(name);
  }
}

// Gives each test an empty script, fresh settings, a PC-98 and the default arrow keys, which are
// the codes behind page_test's key constants. The machine kind has to be set each time because the
// expected >5h and >5l sequences belong to PC-98 and one test switches to DOS/V.
class FirstPageTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_host();
    reset_settings();
    set_machine_kind(MachineKind::pc98);
    set_arrow_keys(ArrowKeys{});
  }

  // Runs the editor with the keys, then ends it without saving.
  bool run(std::initializer_list<std::string_view> keys, bool detect_transcript = true) {
    // Nothing is added to the keys, so they must themselves contain the quit key and its answers.
    script_keys(keys);
    return edit_first_page(detect_transcript);
  }
};

TEST_F(FirstPageTest, DrawsNewSettingsWholeAndLeavesWithoutAHeader) {
  apply_new_settings();
  settings.text_directory.assign("c:\\hvq\\send\\");
  // Two keys are enough here: without a log header the save question never comes, and the decision
  // is false.
  script_keys({key_quit, "y"});
  EXPECT_FALSE(edit_first_page(true));
  const std::string values[4] = {"", "c:\\hvq\\send\\", std::string(texts::new_memo_during),
                                 std::string(texts::new_memo_after)};
  std::string expected =
      "\x1b[>5h\x1b[2J" + title_bar + first_page_bytes(values) + item_value_bytes(3, true, "");
  expected += end_question_2();  // The cannot-save line above the question; no save question.
  expected += "\x1b[2J\x1b[>5l";
  // The whole console is compared, not just a part, so a single extra byte anywhere in the session
  // fails the test.
  EXPECT_BYTES(expected, captured_console());
  EXPECT_EQ(std::string(texts::new_memo_during), cp932("自動運転中です by Vusk"));
}

// The bracket is the pair \x1b0 and \x1b1 around everything else the editor writes. Each row
// checks that both halves are there or both are missing.
TEST_F(FirstPageTest, TranscriptBracketByMachineKindAndOption) {
  struct Row {
    MachineKind machine;
    bool detect;
    const char* signature;  // What the scripted host shows as a resident driver.
    bool bracket;
  };
  // On PC-98 the driver is looked for; on DOS/V only -X stops the bracket.
  const Row rows[] = {{MachineKind::pc98, true, "", false},
                      {MachineKind::pc98, true, "Transcript", true},
                      {MachineKind::pc98, false, "Transcript", false},
                      {MachineKind::dos_v, true, "", true},
                      {MachineKind::dos_v, false, "", false}};
  for (const Row& row : rows) {
    reset_scripted_host();
    set_transcript_signature(row.signature);
    set_machine_kind(row.machine);
    run({key_quit, "y"}, row.detect);
    const std::string& out = captured_console();
    const bool pc98 = row.machine == MachineKind::pc98;
    const std::string ending = pc98 ? "\x1b[2J\x1b[>5l" : "\x1b[2J";
    // The literal is split because a hex escape takes in every hex digit that follows; in one
    // piece the 0 would become part of the escape.
    EXPECT_EQ(out.substr(0, 2) ==
                  "\x1b"
                  "0",
              row.bracket);
    EXPECT_TRUE(ends_with(out, row.bracket ? ending + "\x1b"
                                                      "1"
                                           : ending))
        << escaped(out);
    // The first >5 sequence opens the PC-98 output, at offset 0, or at offset 2 when the two bytes
    // of the bracket come before it. On DOS/V it must not appear at all.
    EXPECT_EQ(out.find("\x1b[>5"), pc98 ? (row.bracket ? 2u : 0u) : std::string::npos);
  }
}

TEST_F(FirstPageTest, RefusesAScreenSmallerThanEightyByTwentyFour) {
  struct Row {
    int columns, rows;
    bool refused;
  };
  // Either dimension alone is enough to refuse: 79 columns fail with 25 rows, and 23 rows fail
  // with 80 columns. 80 by 24 is the smallest size accepted.
  const Row rows[] = {{79, 25, true}, {80, 23, true}, {40, 10, true}, {80, 24, false}, {132, 50, false}};
  for (const Row& row : rows) {
    reset_scripted_host();
    set_console_size(row.columns, row.rows);
    script_keys({key_quit, "y"});
    if (row.refused) {
      // The refusal ends the program, which arrives here as a ProgramEnded exception. A normal
      // return is therefore the failure.
      try {
        edit_first_page(true);
        ADD_FAILURE() << row.columns << "x" << row.rows << " was not refused";
      } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.exit_code, 1);
      }
      // The message is the entire output, so the size must be checked before the screen is cleared
      // or any mode is switched.
      EXPECT_BYTES(std::string(texts::editor_screen_too_small) + "\r\n", captured_console());
    } else {
      EXPECT_FALSE(edit_first_page(true));
    }
  }
}

// Up from item 1 wraps to item 17 on row 19, and down wraps back to item 1. Another down reaches
// item 2, then "2" acts as down to item 3 and "8" as up to item 2. Each move writes the old value
// plain and then the new one highlighted, without drawing the page again.
TEST_F(FirstPageTest, UpAndDownWrapAndRewriteOnlyTheTwoValues) {
  settings.log_header.assign("abcd");
  settings.item_flags[17] = 1;
  script_keys({key_up, key_down, key_down, "2", "8", key_quit, "y", "n"});
  EXPECT_FALSE(edit_first_page(true));
  std::string out = captured_console();
  std::string expected = item_value_bytes(3, true, "abcd");
  expected += item_value_bytes(3, false, "abcd") + item_value_bytes(19, true, on);
  expected += item_value_bytes(19, false, on) + item_value_bytes(3, true, "abcd");
  expected += item_value_bytes(3, false, "abcd") + item_value_bytes(4, true, "");
  expected += item_value_bytes(4, false, "") + item_value_bytes(5, true, "");
  expected += item_value_bytes(5, false, "") + item_value_bytes(4, true, "");
  expected += end_question_2() + save_question_3 + "\x1b[2J\x1b[>5l";
  // Must stop the test here, since the subtraction below would wrap around if the output were
  // shorter than expected.
  ASSERT_GE(out.size(), expected.size());
  EXPECT_BYTES(expected, out.substr(out.size() - expected.size()));
}

// One walk through the pages. The list of pages leaves out the opening drawing of the first page
// but includes the return to it.
struct RingRow {
  const char* name;
  int boards;
  std::vector<std::string> keys;  // Pressed on the pages of the ring, from the first page.
  std::vector<std::string> pages;
};

// The ring runs first page, second page, board pages, first page, and skips the boards when there
// are none. The 20 boards make two pages, beginning with boards 1 and 17. Quitting on any page but
// the first only leads back to the first, which is why every row is followed by another quit.
TEST_F(FirstPageTest, RingOfPagesInBothDirections) {
  const std::string right(key_right), left(key_left), quit(key_quit);
  const RingRow rows[] = {
      {"no boards, right", 0, {right, right}, {"second", "first"}},
      {"no boards, right then left", 0, {right, left}, {"second", "first"}},
      {"no boards, left", 0, {left, left}, {"second", "first"}},
      {"no boards, left then right", 0, {left, right}, {"second", "first"}},
      {"no boards, quit on the second page", 0, {right, quit}, {"second", "first"}},
      {"boards, right through all",
       20,
       {right, right, right, right},
       {"second", "boards 1", "boards 17", "first"}},
      {"boards, back from the list to the second page",
       20,
       {right, right, left, left},
       {"second", "boards 1", "second", "first"}},
      {"boards, quit in the list", 20, {right, right, quit}, {"second", "boards 1", "first"}},
      {"boards, left opens the last page", 20, {left, quit}, {"boards 17", "first"}},
      {"boards, right on the last page", 20, {left, right}, {"boards 17", "first"}},
      {"boards, left through all",
       20,
       {left, left, left, left},
       {"boards 17", "boards 1", "second", "first"}},
      {"boards, second page right reopens the list at its first page",
       20,
       {left, left, left, right, right, right},
       {"boards 17", "boards 1", "second", "boards 1", "boards 17", "first"}},
      {"boards, quit on the second page going backwards",
       20,
       {left, left, left, quit},
       {"boards 17", "boards 1", "second", "first"}},
      {"one page of boards", 5, {right, right, right}, {"second", "boards 1", "first"}},
      {"one page of boards backwards", 5, {left, left, left}, {"boards 1", "second", "first"}},
  };
  for (const RingRow& row : rows) {
    SCOPED_TRACE(row.name);
    reset_scripted_host();
    reset_settings();
    // With a header the save question is asked, so the final "n" has a question to answer and no
    // key is left over.
    settings.log_header.assign("abcd");
    make_boards(row.boards);
    script_keys({key_down, key_down});  // Item 3 stays selected across the ring.
    for (const std::string& key : row.keys) script_key(key);
    script_keys({key_quit, "y", "n"});
    EXPECT_FALSE(edit_first_page(true));
    std::vector<std::string> pages = pages_drawn(captured_console());
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front(), "first");
    // Drops the opening drawing, which is the same in every row.
    pages.erase(pages.begin());
    EXPECT_EQ(pages, row.pages);
    // Back on the first page, the item selected before is highlighted again.
    std::string tail = help_1 + item_value_bytes(5, true, "") + end_question_2();
    EXPECT_NE(captured_console().find(tail), std::string::npos);
    // Shows that the session did not end early with part of the walk still unread.
    EXPECT_EQ(keys_left(), 0u);
  }
}

// One input into a text item; typed is without the Enter key, which select_and_type adds.
struct TextItemRow {
  const char* name;
  std::string start;  // The field's value before.
  std::string typed;
  std::string stored;
};

// Selects the item on row item + 2, types into its input line and leaves.
std::string select_and_type(int item, std::string_view typed) {
  // The editor starts on item 1, so item - 1 presses of down reach the wanted one.
  for (int i = 1; i < item; ++i) script_key(key_down);
  // The last "n" answers the save question. If the header is empty at that point the question is
  // not asked and the key stays unread, so callers reset the host before another run.
  script_keys({key_select, std::string(typed) + "\r", key_quit, "y", "n"});
  edit_first_page(true);
  return captured_console();
}

// The order of the steps shows in "ab cdef": cut to 4 bytes it is "ab c", and without the blank
// "abc"; stripping first would have given "abcd". Full-width blanks are removed too. Input of
// blanks alone empties the header, while empty input keeps the old one.
TEST_F(FirstPageTest, LogHeaderIsCutThenStrippedAndLowerCased) {
  const TextItemRow rows[] = {
      {"blank as third byte", "old", "ab cdef", "abc"},
      {"upper case", "old", "ABCD", "abcd"},
      {"blanks only", "old", "    ", ""},
      {"empty input keeps it", "old", "", "old"},
      {"full-width blank", "x",
       "a\x81\x40"
       "b",
       "ab"},
  };
  for (const TextItemRow& row : rows) {
    SCOPED_TRACE(row.name);
    reset_scripted_host();
    settings.log_header.assign(row.start);
    std::string out = select_and_type(1, row.typed);
    EXPECT_EQ(settings.log_header.view(), row.stored);
    // The echo stops at the 4 bytes kept; each key after them rings the bell.
    std::string echo =
        row.typed.substr(0, 4) + std::string(row.typed.size() > 4 ? row.typed.size() - 4 : 0, '\a');
    // The old value is wiped with 8 blanks before the new one is written, so a shorter header
    // leaves nothing of a longer one behind. The help returns last.
    std::string expected = input_bytes("4", texts::label_log_header, echo) +
                           item_value_bytes(3, false, blanks(8)) + item_value_bytes(3, true, row.stored) +
                           help_1;
    EXPECT_NE(out.find(expected), std::string::npos) << escaped(out);
  }
}

TEST_F(FirstPageTest, TextDirectoryEndsInOneBackslash) {
  // Exactly the limit of item 2, so there is no room left for a backslash and none is added. With
  // a backslash as byte 68, the cut removes it and gives the same result.
  const std::string long_67(67, 'd');
  // Looking only at the last byte would take this character for a closing backslash. The check has
  // to go by characters, and so a real one is added after it.
  const std::string dame = "d:\\" + cp932("表");  // Its second byte is 0x5C.
  const TextItemRow rows[] = {
      {"backslash added", "", "C:\\Hvq\\Send", "c:\\hvq\\send\\"},
      {"backslash kept", "", "c:\\x\\", "c:\\x\\"},
      {"67 bytes without one stay so", "", long_67, long_67},
      {"blanks only", "c:\\", "   ", "\\"},
      {"empty input keeps it", "c:\\old\\", "", "c:\\old\\"},
      {"longer input is cut first", "", long_67 + "\\", long_67},
      {"a final double-byte character is no separator", "", dame, dame + "\\"},
  };
  for (const TextItemRow& row : rows) {
    SCOPED_TRACE(row.name);
    reset_scripted_host();
    settings.text_directory.assign(row.start);
    std::string out = select_and_type(2, row.typed);
    EXPECT_EQ(settings.text_directory.view(), row.stored);
    // A long line scrolls its echo sideways; the echo is the prompt's
    // business, the page's is what follows it.
    std::string input = input_bytes("67", texts::label_text_directory);
    // Splits the expected input line just behind its first \x1b[u, 3 bytes long, which is where
    // the echo would begin. The two halves are then searched for separately, whatever the echo
    // between them looks like.
    std::string head = input.substr(0, input.find("\x1b[u") + 3);
    std::string tail = input.substr(head.size()) + item_value_bytes(4, false, blanks(36)) +
                       item_value_bytes(4, true, row.stored.substr(0, 36)) + help_1;
    EXPECT_NE(out.find(head), std::string::npos) << escaped(out);
    EXPECT_NE(out.find(tail), std::string::npos) << escaped(out);
  }
}

// Unlike the log header and the directory, the memo does not keep its old value on empty input:
// pressing Enter at once is the way to clear it. Longer input is cut at 32 bytes.
TEST_F(FirstPageTest, MemoDuringTakesEveryInputEvenAnEmptyOne) {
  settings.memo_during.assign("old memo");
  std::string out = select_and_type(3, "");
  EXPECT_TRUE(settings.memo_during.empty());
  EXPECT_NE(out.find(input_bytes("32", texts::label_memo_during) + item_value_bytes(5, false, blanks(32)) +
                     item_value_bytes(5, true, "") + help_1),
            std::string::npos);

  reset_scripted_host();
  select_and_type(3, std::string(40, 'm'));
  EXPECT_EQ(settings.memo_during.view(), std::string(32, 'm'));
}

// The three runs share one settings record. The first turns the automatic message on and so clears
// "bye"; the second begins from that state and answers no, which opens the input line; the third
// shows that a key such as "x" counts as no as well.
TEST_F(FirstPageTest, MemoAfterOrTheAutomaticMessage) {
  const std::string question_11 = message_bytes(texts::message_11_line_1, blanks(56));
  const std::string auto_text = cp932("-- オートメッセージ --");

  settings.memo_after.assign("bye");
  script_keys({key_down, key_down, key_down, key_select, "y", key_quit, "y"});
  edit_first_page(true);
  EXPECT_TRUE(settings.auto_message);
  EXPECT_TRUE(settings.memo_after.empty());
  EXPECT_NE(captured_console().find(question_11 + item_value_bytes(6, false, blanks(32)) +
                                    item_value_bytes(6, true, auto_text) + help_1),
            std::string::npos);

  reset_scripted_host();
  // The "n" answers the question and the "\r" is an empty input line, which leaves neither an
  // automatic message nor a memo.
  script_keys({key_down, key_down, key_down, key_select, "n", "\r", key_quit, "y"});
  edit_first_page(true);
  // The page is drawn with the automatic message standing for the memo.
  EXPECT_NE(captured_console().find(cp932(first_page_labels[3]) + auto_text + "\r\n"), std::string::npos);
  EXPECT_FALSE(settings.auto_message);
  EXPECT_TRUE(settings.memo_after.empty());
  EXPECT_NE(captured_console().find(question_11 + input_bytes("32", texts::label_memo_after) +
                                    item_value_bytes(6, false, blanks(32)) + item_value_bytes(6, true, "") +
                                    help_1),
            std::string::npos);

  reset_scripted_host();
  script_keys({key_down, key_down, key_down, key_select, "x", "see you\r", key_quit, "y"});
  edit_first_page(true);
  EXPECT_FALSE(settings.auto_message);
  EXPECT_EQ(settings.memo_after.view(), "see you");
}

// Selects item, presses select once and leaves; returns what was written
// from the select on.
std::string toggle(int item) {
  // Works only with an empty log header, since a save question would find no key to answer it. The
  // result reaches from the start of the console to the last end question, so callers compare its
  // tail.
  for (int i = 1; i < item; ++i) script_key(key_down);
  script_keys({key_select, key_quit, "y"});
  edit_first_page(true);
  const std::string& out = captured_console();
  return out.substr(0, out.rfind(end_question_2()));
}

TEST_F(FirstPageTest, YesNoItemsTurnOver) {
  for (int item = 5; item <= 17; ++item) {
    if (item == 6 || item == 15) continue;  // Their own rules, below.
    SCOPED_TRACE(item);
    reset_scripted_host();
    reset_settings();
    std::string out = toggle(item);
    EXPECT_EQ(settings.item_flags[item], 1);
    EXPECT_TRUE(ends_with(out, item_value_bytes(item + 2, true, on)));
    // Only the host is reset, so the flag is still on and the second run turns it off again.
    reset_scripted_host();
    out = toggle(item);
    EXPECT_EQ(settings.item_flags[item], 0);
    EXPECT_TRUE(ends_with(out, item_value_bytes(item + 2, true, off)));
  }
}

// Items 5 and 6 stand on rows 7 and 8. Most of the runs build on the flags the one before left, so
// their order matters.
TEST_F(FirstPageTest, MailIsDeletedOnlyWhenItIsReceived) {
  settings.item_flags[5] = 1;
  settings.item_flags[6] = 1;
  std::string out = toggle(5);  // Receiving off: deleting goes off with it.
  EXPECT_EQ(settings.item_flags[5], 0);
  EXPECT_EQ(settings.item_flags[6], 0);
  // The dependent item is rewritten first and without highlight, then the selected one with it.
  EXPECT_TRUE(ends_with(out, item_value_bytes(8, false, off) + item_value_bytes(7, true, off)));

  reset_scripted_host();
  out = toggle(6);  // Deleting cannot go on while receiving is off.
  EXPECT_EQ(settings.item_flags[6], 0);
  // Row 8 is written twice: plain by the rule that forces deleting off, then highlighted because
  // it is also the selected item.
  EXPECT_TRUE(ends_with(out, item_value_bytes(8, false, off) + item_value_bytes(8, true, off)));

  reset_scripted_host();
  settings.item_flags[5] = 1;
  out = toggle(6);
  EXPECT_EQ(settings.item_flags[6], 1);
  EXPECT_TRUE(ends_with(out, item_value_bytes(8, true, on)));

  reset_scripted_host();
  settings.item_flags[5] = 0;
  settings.item_flags[6] = 0;
  out = toggle(5);  // Turning receiving on leaves deleting as it is.
  EXPECT_EQ(settings.item_flags[5], 1);
  EXPECT_EQ(settings.item_flags[6], 0);
  // The full drawing of the page cannot match here, because it writes values behind their labels
  // without the cursor move that item_value_bytes begins with.
  EXPECT_EQ(out.find(item_value_bytes(8, false, off)), std::string::npos);
}

TEST_F(FirstPageTest, PatrolBoardsNeedABoardList) {
  // Item 15 without boards: refused with message 8, which the next key
  // replaces by the help before it moves the cursor.
  script_keys({});
  // Fourteen moves lead from item 1 to item 15, on row 17.
  for (int i = 1; i < 15; ++i) script_key(key_down);
  script_keys({key_select, key_down, key_quit, "y"});
  edit_first_page(true);
  EXPECT_EQ(settings.item_flags[15], 0);
  EXPECT_NE(captured_console().find(no_board_list_8 + item_value_bytes(17, true, off) + help_1 +
                                    item_value_bytes(17, false, off) + item_value_bytes(18, true, off) +
                                    end_question_2()),
            std::string::npos);

  // With boards it turns on.
  reset_scripted_host();
  // A single board is enough to lift the refusal.
  make_boards(1);
  std::string out = toggle(15);
  EXPECT_EQ(settings.item_flags[15], 1);
  EXPECT_EQ(out.find(no_board_list_8), std::string::npos);
}

// With item 15 on and no boards, another item cannot be turned on, but it can be turned off. Item
// 15 can itself be turned off, which ends the conflict.
TEST_F(FirstPageTest, ItemFifteenOnWithoutBoardsBlocksTheOthers) {
  settings.item_flags[15] = 1;  // As a settings file may bring it.
  // The output ends with the help because the quit key puts it back before the end question
  // appears, and toggle cuts the output just before that question.
  std::string out = toggle(9);
  EXPECT_EQ(settings.item_flags[9], 0);
  // The message stands until the next key, which brings the help back.
  EXPECT_TRUE(ends_with(out, no_board_list_8 + item_value_bytes(11, true, off) + help_1));

  reset_scripted_host();
  settings.item_flags[9] = 1;
  toggle(9);  // Turning one off works, with the message all the same.
  EXPECT_EQ(settings.item_flags[9], 0);

  reset_scripted_host();
  out = toggle(15);  // Item 15 itself goes off without a message.
  EXPECT_EQ(settings.item_flags[15], 0);
  EXPECT_TRUE(ends_with(out, item_value_bytes(17, true, off)));
  EXPECT_EQ(out.find(no_board_list_8), std::string::npos);
}

// At the end question Enter counts as a refusal, as "n" does; at the save question it is no answer
// and only rings the bell. A blank means yes at both. The decision is true only after yes to both,
// and with no header it is false without the second question.
TEST_F(FirstPageTest, EndAndSaveQuestions) {
  struct Row {
    std::string header;
    std::vector<std::string> keys;
    bool decision;
    bool asked_to_save;
    int bells = 0;  // Keys at the save question that are no answer.
  };
  const Row rows[] = {
      {"", {"q", "y"}, false, false},
      {"", {"Q", " "}, false, false},
      {"abcd", {"q", "y", "y"}, true, true},
      {"abcd", {"q", "Y", "Y"}, true, true},
      {"abcd", {"q", " ", " "}, true, true},
      {"abcd", {"q", "y", "n"}, false, true},
      {"abcd", {"q", "y", "N"}, false, true},
      {"abcd", {"q", "n", "q", "\r", "q", "y", "y"}, true, true},  // Refused twice.
      // A key that is no answer would throw away the session: the question stays.
      {"abcd",
       {"q", "y", "\r", "q", "\x1b", "\t", "\x03", "\x04", "\x1c", "\x11", "\x13", "y"},
       true,
       true,
       9},
      {"abcd", {"q", "y", "\r", "\x1b", "\x82\xa0", "n"}, false, true, 3},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    settings.log_header.assign(row.header);
    for (const std::string& key : row.keys) script_key(key);
    EXPECT_EQ(edit_first_page(true), row.decision);
    const std::string& out = captured_console();
    // The bells follow the save question directly, so the question is not written again after a
    // wrong key. A double-byte character such as \x82\xa0 rings once, not once for each byte.
    std::string end = end_question_2() + (row.asked_to_save ? save_question_3 : "") +
                      std::string(static_cast<std::size_t>(row.bells), '\a') + "\x1b[2J\x1b[>5l";
    EXPECT_TRUE(ends_with(out, end)) << escaped(out);
    // For the rows without a header this also shows that no further answer was read.
    EXPECT_EQ(keys_left(), 0u);
  }
}

TEST_F(FirstPageTest, APasteAtTheSaveQuestionRingsOnceAndAnswersNothing) {
  settings.log_header.assign("abcd");
  script_keys({"q", "y"});
  // The paste holds two letters that would each mean yes if typed, yet it counts as one wrong key:
  // one bell, and the "n" after it decides.
  script_paste("yy");
  script_key("n");
  EXPECT_FALSE(edit_first_page(true));
  EXPECT_TRUE(ends_with(take_captured_console(), end_question_2() + save_question_3 + "\a\x1b[2J\x1b[>5l"));
  script_paste("yy");  // Outside the save question a paste rings nothing.
  script_key("q");
  script_paste("yy");
  script_keys({"y", "y"});
  EXPECT_TRUE(edit_first_page(true));
  // A bell between the two questions, or after the second, would break this tail.
  EXPECT_TRUE(ends_with(captured_console(), end_question_2() + save_question_3 + "\x1b[2J\x1b[>5l"));
}

// Only the message area changes on a refusal; the page is not drawn again. Item 2 is still
// selected, as the next down takes the highlight from row 4 to row 5.
TEST_F(FirstPageTest, RefusingTheEndShowsTheHelpAndKeepsTheItem) {
  script_keys({key_down, key_quit, "n", key_down, key_quit, "y"});
  edit_first_page(true);
  std::string expected =
      end_question_2() + help_1 + item_value_bytes(4, false, "") + item_value_bytes(5, true, "");
  EXPECT_NE(captured_console().find(expected), std::string::npos);
}

TEST_F(FirstPageTest, OtherKeysDoNothing) {
  script_keys({"x", "i", "D", "\x1b", key_quit, "y"});
  edit_first_page(true);
  std::string out = captured_console();
  // Cuts at the first end question. The highlighted item 1 must come directly before it, so the
  // ignored keys wrote nothing, not even a bell.
  std::string start = out.substr(0, out.find(end_question_2()));
  EXPECT_TRUE(ends_with(start, help_1 + item_value_bytes(3, true, "")));
}

// Control bytes in a value are shown as "?", one for one, while the printable bytes after them and
// double-byte characters stay as they are: \x1b]2;x\x07 appears as ?]2;x?. This must hold both in
// the full drawing and when a value is rewritten under the cursor.
TEST_F(FirstPageTest, OutsideValuesAreShownSafely) {
  settings.log_header.assign("a\x1b[J");
  settings.memo_during.assign("\x1b]2;x\x07" + cp932("メモ"));
  script_keys({key_down, key_down, key_quit, "y", "n"});
  edit_first_page(true);
  const std::string& out = captured_console();
  EXPECT_NE(out.find(cp932(first_page_labels[0]) + "a?[J\r\n"), std::string::npos);
  EXPECT_NE(out.find(cp932(first_page_labels[2]) + "?]2;x?" + cp932("メモ") + "\r\n"), std::string::npos);
  EXPECT_NE(out.find(item_value_bytes(3, true, "a?[J")), std::string::npos);
  EXPECT_EQ(out.find("\x1b]2"), std::string::npos);
  // The replacement is for display only; the stored memo keeps its bytes.
  EXPECT_EQ(settings.memo_during.view(), "\x1b]2;x\x07" + cp932("メモ"));
}

}  // namespace
