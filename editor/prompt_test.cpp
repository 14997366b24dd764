/*
 * Checks the editor's prompt area, input line and key mapping, along with the labels, value
 * display and console sequences the pages build on. Keys are queued in a scripted host, a function
 * is called, and the captured bytes or the result are compared with a table. Table loops that read
 * keys or compare the whole output reset the host for each row, so that nothing carries over from
 * the row before. The fixture selects PC-98 and the default arrow keys; input_screen depends on
 * that choice, because the cursor sequences it expects are not written on DOS/V.
 */
#include "editor/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "base/machine_kind.h"
#include "editor/page_test_support.h"
#include "editor/settings_pages.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/settings_record.h"
#include "texts.h"

namespace {

// Control bytes spelled out, so that a failing comparison can be read.

const std::string blanks_56(56, ' ');
// The bytes of clear_prompt_area, which blanks row 22, then row 23, and ends at the start of row
// 22. Both show_message and input_line begin their drawing with them.
const std::string cleared_prompt = page_test::prompt_area_cleared();

// Columns a message line takes: every byte but a leading bell.
std::size_t columns_of(std::string_view line) {
  // A bell moves no column, so a line of 57 bytes that starts with one counts as 56. Elsewhere
  // bytes equal columns, since a double-byte character is two columns wide.
  return line.size() - (!line.empty() && line[0] == '\a' ? 1 : 0);
}

class PromptTest : public testing::Test {
 protected:
  // Some tests switch to DOS/V or replace the arrow keys; as both settings are global, they are
  // put back here before the next test.
  void SetUp() override {
    reset_scripted_host();
    reset_settings();
    set_machine_kind(MachineKind::pc98);
    set_arrow_keys(ArrowKeys{});
  }
};

TEST_F(PromptTest, ClearPromptAreaBlanksSeventyFiveColumnsOfBothRows) {
  clear_prompt_area();
  EXPECT_BYTES(cleared_prompt, captured_console());
}

// Which message a number shows, told by a piece of each line's wording
// (the whole wording is held in console/texts_test.cpp); an empty piece is a
// line of 56 blanks.
struct MessageRow {
  int number;
  // Matters to message 2 alone, whose lines depend on whether the log header can be saved.
  bool with_header;
  // Given in the source's encoding; expect_message_line converts the piece to CP932 before
  // searching.
  std::string_view line_1;
  std::string_view line_2;
};

// The lines between the saved cursor and its restore, or an empty list.
std::vector<std::string> shown_message_lines(std::string_view shown) {
  std::string frame = "\x1b[s" + cleared_prompt;
  // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that returns
  // void.
  EXPECT_TRUE(shown.starts_with(frame) && shown.ends_with("\x1b[u")) << escaped(shown);
  // The 3 is the length of the restoring sequence, ESC [ u.
  std::string_view body = shown.substr(frame.size(), shown.size() - frame.size() - 3);
  std::vector<std::string> lines;
  // Each pass cuts off one line with its CR LF. write_line ends both message lines that way, so a
  // complete message leaves the body empty.
  for (std::size_t end; (end = body.find("\r\n")) != std::string_view::npos; body.remove_prefix(end + 2)) {
    lines.emplace_back(body.substr(0, end));
  }
  EXPECT_TRUE(body.empty()) << escaped(shown);
  return lines;
}

void expect_message_line(const std::string& line, std::string_view piece) {
  if (piece.empty()) {
    EXPECT_EQ(line, blanks_56);
  } else {
    EXPECT_NE(line.find(cp932(piece)), std::string::npos) << escaped(line) << " lacks " << piece;
  }
}

TEST_F(PromptTest, ShowMessageWritesBothLinesBetweenSaveAndRestore) {
  // Message 2 appears twice: without a header the end question moves down to the second line,
  // under the notice; with one it stands on the first line above blanks.
  const MessageRow rows[] = {
      {1, true, "ページ切替", "[Q]: 終了"},
      {2, false, "保存出来ませんが", "設定を終了しますか"},
      {2, true, "設定を終了しますか", ""},
      {3, true, "設定結果を保存しますか", ""},
      {6, true, "ページ切替", "[Q]: 戻る"},
      {7, true, "ボード設定数の上限", "これより多く設定することは"},
      {8, true, "ボードリストを作成して", ""},
      {9, true, "ページ切替", "[Q]: 戻る"},
      {11, true, "オートメッセージにしますか", ""},
      {12, true, "追加・変更", "[I]: 挿入"},
      {13, true, "カーソル位置の設定を削除", ""},
      {14, true, "外部マクロ設定数の上限", "これより多く設定することは"},
  };
  for (const MessageRow& row : rows) {
    reset_scripted_host();
    // "abcd" is not empty and is a plain file name, the two things header_can_be_saved asks for.
    settings.log_header.assign(row.with_header ? "abcd" : "");
    show_message(row.number);
    SCOPED_TRACE(row.number);
    std::vector<std::string> lines = shown_message_lines(captured_console());
    // Fatal, because the next two lines index the list.
    ASSERT_EQ(lines.size(), 2u);
    expect_message_line(lines[0], row.line_1);
    expect_message_line(lines[1], row.line_2);
  }
}

TEST_F(PromptTest, NumbersWithoutAMessageOnlyClearThePromptArea) {
  // Gaps in the numbering and values outside it. message_lines returns empty lines for them and
  // show_message then skips both writes, so not even a CR LF appears between the clearing and the
  // restore.
  for (int number : {0, 4, 5, 10, 15, -1}) {
    reset_scripted_host();
    show_message(number);
    EXPECT_BYTES("\x1b[s" + cleared_prompt + "\x1b[u", captured_console()) << number;
  }
}

TEST_F(PromptTest, EveryMessageLineIsFiftySixColumnsWide) {
  // 56 is also the width of blank_message_line, which fills the second row of messages that have
  // one line.
  const std::string_view lines[] = {
      texts::message_1_line_1,       texts::message_1_line_2,  texts::message_2_no_header_line_1,
      texts::message_2_end_question, texts::message_3_line_1,  texts::message_6_line_2,
      texts::message_7_line_1,       texts::message_7_line_2,  texts::message_8_line_1,
      texts::message_11_line_1,      texts::message_12_line_1, texts::message_12_line_2,
      texts::message_13_line_1,      texts::message_14_line_1,
  };
  for (std::string_view line : lines) EXPECT_EQ(columns_of(line), 56u) << escaped(line);
  // The bell rings exactly for the warnings and the end and save questions.
  const std::string_view belled[] = {texts::message_2_end_question, texts::message_3_line_1,
                                     texts::message_7_line_1, texts::message_8_line_1,
                                     texts::message_14_line_1};
  for (std::string_view line : belled) EXPECT_EQ(line[0], '\a') << escaped(line);
}

// The complete output of one input_line call on PC-98. typed is the echo, not the stored text, so
// it may hold bells, asterisks or erase sequences. The cursor is shown (>5l) before the hint and
// hidden (>5h) once the line has been read.
std::string input_screen(std::string_view limit, std::string_view label, std::string_view typed) {
  return "\x1b[s\x1b[>5l" + cleared_prompt + std::string(texts::input_hint_begin) + std::string(limit) +
         std::string(texts::input_hint_middle) + std::string(label) + std::string(texts::input_hint_end) +
         "\r\n" + std::string(texts::input_prompt) + blanks_56 + "\x1b[u" + std::string(typed) + "\x1b[>5h" +
         cleared_prompt + "\x1b[u";
}

TEST_F(PromptTest, InputLineShowsHintAndPromptAndTakesNoMoreThanTheLimit) {
  // The whole text with its RET is queued as one key; the tests of masked input also send keys
  // singly.
  script_keys({"abcdef\r"});
  LineText typed = input_line(4, texts::label_log_header);
  EXPECT_EQ(typed.view(), "abcd");
  // The echo shows what is stored: each key past the limit rings the bell.
  EXPECT_BYTES(input_screen("4", texts::label_log_header, "abcd\a\a"), captured_console());
}

TEST_F(PromptTest, InputLineWritesTheLimitInDecimalWithoutPadding) {
  script_keys({"x\r"});
  input_line(67, texts::label_text_directory);
  EXPECT_BYTES(input_screen("67", texts::label_text_directory, "x"), captured_console());
}

TEST_F(PromptTest, InputLineEdgeCases) {
  struct Row {
    int limit;
    std::string typed;
    std::string expected;
  };
  // The limit counts bytes. After "abc" a pair would make 5 of 4 and is dropped whole, yet the "z"
  // behind it still fits as the fourth byte. After "ab" the pair fills the field and the "z" is
  // refused.
  const Row rows[] = {
      {4, "", ""},                       // RET alone.
      {4, "abc\x82\xa0z", "abcz"},       // A pair that would pass the limit is not taken.
      {4, "ab\x82\xa0z", "ab\x82\xa0"},  // A pair that fits stays whole.
      {32, std::string(40, 'm'), std::string(32, 'm')},
      {8, "  x  ", "  x  "},  // Blanks are the caller's business.
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    script_key(row.typed + "\r");
    // The view points into the LineText returned by the call, so it may be used only within this
    // expression.
    EXPECT_EQ(input_line(row.limit, "L").view(), row.expected) << escaped(row.typed);
  }
}

TEST_F(PromptTest, InputLineOnDosVWritesNoCursorSequences) {
  set_machine_kind(MachineKind::dos_v);
  script_keys({"ab\r"});
  input_line(4, "L");
  // Both the hide and the show sequence start with these bytes, so one search covers the two.
  EXPECT_EQ(captured_console().find("\x1b[>5"), std::string::npos);
}

TEST_F(PromptTest, MaskedInputShowsOneAsteriskPerByte) {
  script_keys({"p", "w", "9", "\r"});
  // The stored text keeps the real bytes; only the echo is masked.
  LineText typed = input_line(8, texts::label_reverse_password, true);
  EXPECT_EQ(typed.view(), "pw9");
  EXPECT_BYTES(input_screen("8", texts::label_reverse_password, "***"), captured_console());
}

TEST_F(PromptTest, MaskedInputEditing) {
  struct Row {
    std::vector<std::string> keys;
    std::string expected;
    std::string shown;
  };
  // Removing a byte echoes "\b \b": back onto the asterisk, a blank over it, and back again. Thus
  // a, b, BS, c shows two asterisks, one erasure and one more asterisk, while "ac" is stored.
  const Row rows[] = {
      {{"a", "b", "\b", "c", "\r"}, "ac", "**\b \b*"},
      {{"\b", "x", "\r"}, "x", "*"},                   // BS on nothing does nothing.
      {{"a", "\x7f", "\r"}, "", "*\b \b"},             // DEL removes like BS.
      {{"a", "\x1b", "\t", "b", "\r"}, "ab", "**"},    // Other controls are not taken.
      {{"abcdefghij\r"}, "abcdefgh", "********\a\a"},  // No "*" for a byte not stored.
      {{"\r"}, "", ""},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    // Queued one by one, so that a control byte arrives as a key of its own.
    for (const std::string& key : row.keys) script_key(key);
    EXPECT_EQ(input_line(8, "P", true).view(), row.expected);
    EXPECT_BYTES(input_screen("8", "P", row.shown), captured_console());
  }
}

TEST_F(PromptTest, ReadYesNo) {
  struct Row {
    std::string key;
    bool yes;
  };
  // RET and Esc count as no here, and the first byte decides. read_save_answer differs: it rings
  // and keeps asking until it gets a clear answer.
  const Row rows[] = {{"y", true},  {"Y", true},  {" ", true},  {"\r", false},
                      {"n", false}, {"N", false}, {"q", false}, {"\x1b", false}};
  for (const Row& row : rows) {
    reset_scripted_host();
    script_key(row.key);
    EXPECT_EQ(read_yes_no(), row.yes) << escaped(row.key);
    EXPECT_TRUE(captured_console().empty());  // The answer is not echoed.
  }
}

struct CommandRow {
  std::uint16_t code;
  EditorCommand command;
};

TEST_F(PromptTest, KeyCommandWithDefaultArrowKeys) {
  // Codes are compared over all 16 bits. 0x5B1B is ESC and "[" arriving together, low byte first,
  // and 'Q' + 256 has Q only in its low byte; neither may match a single-byte key.
  const CommandRow rows[] = {
      {8, cmd_left},      {12, cmd_right},       {11, cmd_up},      {10, cmd_down},     {'4', cmd_left},
      {'6', cmd_right},   {'8', cmd_up},         {'2', cmd_down},   {0x0D, cmd_select}, {' ', cmd_select},
      {'Q', cmd_quit},    {'q', cmd_quit},       {'I', cmd_insert}, {'i', cmd_insert},  {'D', cmd_delete},
      {'d', cmd_delete},  {'x', cmd_none},       {'5', cmd_none},   {0x1B, cmd_none},   {0x5B1B, cmd_none},
      {0x0D0D, cmd_none}, {'Q' + 256, cmd_none},
  };
  for (const CommandRow& row : rows) EXPECT_EQ(key_command(row.code), row.command) << row.code;
}

TEST_F(PromptTest, ConfiguredArrowKeysAreTestedFirst) {
  // The fields are left, right, up and down in that order. Here "q" moves up while "Q" still
  // quits, and RET moves down instead of selecting. Code 8 no longer means left, as the defaults
  // are replaced, but the digits 4 and 2 still work from the fixed table.
  set_arrow_keys(ArrowKeys{0x4B1B, '6', 'q', 0x0D});  // Left: two bytes arriving together.
  const CommandRow rows[] = {
      {0x4B1B, cmd_left}, {'6', cmd_right}, {'q', cmd_up},    {0x0D, cmd_down}, {'Q', cmd_quit},
      {' ', cmd_select},  {8, cmd_none},    {0x1B, cmd_none}, {'4', cmd_left},  {'2', cmd_down},
  };
  for (const CommandRow& row : rows) EXPECT_EQ(key_command(row.code), row.command) << row.code;
}

TEST_F(PromptTest, ItemLabelsAreFortyBytesWithTheNameInItsField) {
  for (int item = 1; item <= 35; ++item) {
    LineText label = item_label(item);
    // The 40 bytes are 7 for the number and "[ ", 28 for the name and 5 for " ] : ". This check is
    // fatal because substr(35) below throws on a label shorter than that.
    ASSERT_EQ(label.size(), 40u) << item;
    // Seven characters and the closing zero fill the buffer exactly.
    char number[8];
    std::snprintf(number, sizeof number, "%3d. [ ", item);
    EXPECT_EQ(label.view().substr(0, 7), number);
    EXPECT_EQ(label.view().substr(35), " ] : ");
  }
  // Nine double-byte characters take 18 bytes, and 10 blanks bring them to the 28 of the field.
  EXPECT_BYTES(" 18. [ " + cp932("転送処理ファイル名") + std::string(10, ' ') + " ] : ", item_label(18));
  // The longest name fills its field.
  EXPECT_BYTES("  1. [ " + cp932("ログファイル名ヘッダ  (必須)") + " ] : ", item_label(1));
  // Items run from 1 to 35; a number on either side gives an empty label.
  EXPECT_TRUE(item_label(0).empty());
  EXPECT_TRUE(item_label(36).empty());
}

TEST_F(PromptTest, FlagTexts) {
  // The wide blank brings this text to the 6 bytes of the other one, so either covers the other
  // when it is rewritten in place.
  EXPECT_BYTES(cp932("する\u3000"), flag_text(true));
  EXPECT_BYTES(cp932("しない"), flag_text(false));
}

TEST_F(PromptTest, ScreenSafeReplacesControlBytesOnly) {
  struct Row {
    std::string text;
    std::string shown;
  };
  // Each control byte, DEL included, becomes one "?", so the length does not change. In the fourth
  // row the ESC right after a double-byte character is still replaced.
  const Row rows[] = {
      {"\x1b[2J", "?[2J"},
      {"a\tb\r\n\x7f", "a?b???"},
      {"\x82\xa0\x81\x40", "\x82\xa0\x81\x40"},  // Double-byte characters pass whole.
      {"\x83\x7e\x1b", "\x83\x7e?"},
      {"\x07", "?"},
      {"plain", "plain"},
  };
  for (const Row& row : rows) EXPECT_EQ(screen_safe(row.text).view(), row.shown) << escaped(row.text);
}

TEST_F(PromptTest, ShowItemValue) {
  show_item_value(5, true, "abc");
  // Column 41 is the first one after a 40-byte item label.
  EXPECT_BYTES("\x1b[5;41H\x1b[37;7mabc\x1b[m", take_captured_console());
  // An empty value is drawn as 8 blanks, which gives the highlight something to show. Without the
  // highlight no attribute sequence is written.
  show_item_value(19, false, "");
  EXPECT_BYTES("\x1b[19;41H        ", take_captured_console());
  show_item_value(3, true, "");
  EXPECT_BYTES("\x1b[3;41H\x1b[37;7m        \x1b[m", take_captured_console());
  show_item_value(4, false, "x\x1b]0;pwn\x07");
  EXPECT_BYTES("\x1b[4;41Hx?]0;pwn?", take_captured_console());
}

// The screen sequences every page is built from, byte for byte.
TEST_F(PromptTest, ConsoleSequencesTheEditorBuildsOn) {
  struct Row {
    const char* name;
    // A plain function pointer is enough, because none of the lambdas below captures anything.
    void (*operation)();
    std::string_view bytes;
  };
  // move_cursor takes the column first, while the sequence has the row first: (41, 3) becomes
  // "3;41". A mode or visibility that does not exist writes nothing.
  const Row rows[] = {
      {"cursor to column 41, row 3", [] { move_cursor(41, 3); }, "\x1b[3;41H"},
      {"negative numbers keep their sign", [] { move_cursor(-2, -10); }, "\x1b[-10;-2H"},
      {"erase to the end", [] { clear_screen(0); }, "\x1b[0J"},
      {"erase from the start", [] { clear_screen(1); }, "\x1b[1J"},
      {"erase the whole screen", [] { clear_screen(2); }, "\x1b[2J"},
      {"no such erase mode", [] { clear_screen(3); }, ""},
      {"save and restore",
       [] {
         save_cursor();
         restore_cursor();
       },
       "\x1b[s\x1b[u"},
      {"hide on PC-98", [] { set_cursor_visible(0); }, "\x1b[>5h"},
      {"show on PC-98", [] { set_cursor_visible(1); }, "\x1b[>5l"},
      {"no such visibility", [] { set_cursor_visible(2); }, ""},
      {"hide and show on DOS/V",
       [] {
         set_machine_kind(MachineKind::dos_v);
         set_cursor_visible(0);
         set_cursor_visible(1);
       },
       ""},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    // Set again for each row, since the DOS/V row switches the global machine kind and would
    // affect any row placed after it.
    set_machine_kind(MachineKind::pc98);
    set_arrow_keys(ArrowKeys{});
    row.operation();
    EXPECT_BYTES(std::string(row.bytes), captured_console()) << row.name;
  }
}

TEST_F(PromptTest, KeyCodesFromTheBytesOfAKey) {
  using namespace std::string_view_literals;
  struct Row {
    // A string_view with the sv suffix, so that the key "\0" keeps its length of 1; a plain C
    // string would end at once and be empty.
    std::string_view first_key;
    std::string_view second_key;  // Empty: none.
    std::uint16_t code;
    std::size_t bytes_left;  // Unread bytes of the key, for the next read.
  };
  // The first byte is the low half of the code: 0x82 0xA0 gives 0xA082, which is 41090, and 0x83
  // 0x41 gives 0x4183.
  const Row rows[] = {
      {"\0"sv, "K", 75, 0},  // A zero byte before a key is dropped.
      {"\x08", "", 8, 0},
      {"\x82\xa0", "", 41090, 0},    // The two bytes of one character make the code.
      {"\x83\x41", "B", 0x4183, 0},  // ... and the next key stays a key of its own.
      {"A", "B", 'A', 0},            // A later key is never the high byte.
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    script_key(row.first_key);
    if (!row.second_key.empty()) script_key(row.second_key);
    // Waits before reading, in the same order as the page loop of edit_patrol_boards.
    wait_for_key();
    EXPECT_EQ(read_key_code(), row.code) << escaped(row.first_key);
    std::size_t left = 0;
    // Counts what key_pressed still reports after the code was read. The rows with a later "B"
    // also expect 0, so that key must not pass for a remainder of the first.
    while (key_pressed()) {
      read_key();
      ++left;
    }
    EXPECT_EQ(left, row.bytes_left) << escaped(row.first_key);
  }
}

}  // namespace
