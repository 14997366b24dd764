/*
 * Checks what read_settings_file and quoted_value make of a settings file. The file tests put
 * bytes into a scratch directory, run the reader under exit_code_of and then look at the global
 * settings record, the exit code or the captured console. Because that record is shared and the
 * reader adds to its lists and flags, table rows reset it before they read. The last two tests
 * close the loop: they fill the record, save it with write_settings, reset, and compare what the
 * reader brings back.
 */
#include "settings/settings_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "files/file_description_test_support.h"
#include "settings/settings_test_support.h"
#include "settings/settings_writer.h"

namespace {

using namespace settings_test;

// A file needs a marker line with a version that is not empty, or the reader exits with 1. This
// one lets the rows below concentrate on the lines after it.
const std::string version_line = "; Vusk.exe version 2.7\r\n";

// The text ends in "Wait" because the expected outputs go on with four backspaces, which step back
// over these four letters before "Error" or "Completed" is printed.
std::string reading_progress(std::string_view path) {
  return cp932("設定内容の読み込み : \"") + std::string(path) + "\" ... Wait";
}

// Reads body (after a version line) from a file; the exit code, -1 when
// the reader returned.
int read_body(std::string_view body) {
  // The version line brings its own CR LF, so body starts at the beginning of a line. The board
  // block mark depends on that.
  put_file("s.mac", version_line + std::string(body));
  return exit_code_of([] { read_settings_file("s.mac", false); });
}

// Lists the items whose flag is not zero, in ascending order with single blanks between: items 11
// and 12 give "11 12". The loop covers unused indexes such as 0 and 18 too, so a flag set at a
// wrong index shows up.
std::string flags_on() {
  std::string on;
  for (int item = 0; item <= 32; ++item) {
    if (settings.item_flags[item] == 0) continue;
    if (!on.empty()) on += ' ';
    on += std::to_string(item);
  }
  return on;
}

// The field is a function and not a value because the table is built before the reader runs; the
// function fetches the text afterwards.
struct MarkRow {
  std::string lines;
  std::string (*field)();
  std::string expected;
};

// These getters copy fields of different capacities into std::string, so that one pointer type in
// MarkRow serves them all.
std::string log_header() { return std::string(settings.log_header); }
std::string text_directory() { return std::string(settings.text_directory); }
std::string memo_during() { return std::string(settings.memo_during); }
std::string memo_after() { return std::string(settings.memo_after); }
std::string reply_message() { return std::string(settings.reply_message); }
std::string transfer_file() { return std::string(settings.transfer_file); }
std::string reverse_id() { return std::string(settings.reverse_id); }
std::string reverse_password() { return std::string(settings.reverse_password); }
std::string next_macro() { return std::string(settings.next_macro); }
std::string file_version() { return std::string(settings.file_version); }

// Long values show the capacity of their field: 80 bytes for $y come back as 67, since
// text_directory is a Text<67>. Rows that assign twice show that a later unusable value empties
// the field instead of keeping the earlier one.
TEST_F(SettingsFileTest, ReaderMarks) {
  const MarkRow rows[] = {
      {"    $x = \"abcdef\"", log_header, "abcd"},
      {"    $x = \"old\"\r\n    $x = \"new", log_header, ""},  // No closing quote: empty.
      {"    $x = \"old\"\r\n    $x = new", log_header, ""},    // No quote at all: empty.
      {"; $x = \"old\"", log_header, "old"},                   // Marks count anywhere.
      {"    $A = \"$x = \"", log_header, "$x ="},              // $x is tested before $A.
      {"    $A = \"$x = \"", memo_during, ""},
      {"    $y = \"a\" $x = \"b\"", log_header, "a"},
      {"    $y = \"a\" $x = \"b\"", text_directory, ""},
      {"$Z = \"AI\"", flags_on, ""},                                  // Case-sensitive.
      {"    $x = \"old\"\r\n    $W = \"$x = \"", log_header, "old"},  // Keys are not searched.
      {"    $Z = \"$z = AI\"", flags_on, ""},
      {"    $z = \"AI\"", flags_on, "11"},
      {"    $z = \"AI\"\r\n    $z = \"OF\"", flags_on, "11 12"},  // Never turned off.
      {"    $y = \"c:\\\\text\\\\\"", text_directory, "c:\\text\\"},
      {"    $y = \"" + std::string(80, 'd') + "\"", text_directory, std::string(67, 'd')},
      {"    $A = \"say \\\"hi\\\"\"", memo_during, "say \"hi\""},
      {"    $A = \"" + cp932("表") + "\"", memo_during, cp932("表")},  // 0x5C of a pair, no escape.
      {"    $A = \"a\\b\"", memo_during, "a\\b"},                      // A lone backslash stays.
      {"    $A = \"x\"\r\n    $A = \"open", memo_during, ""},
      {"    $A = \"open\\\"", memo_during, ""},  // The quote is escaped.
      {"    $B = \"" + cp932("表") + "\\\"x\"", memo_after, cp932("表") + "\"x"},
      {"    $B = \"" + std::string(40, 'b') + "\"", memo_after, std::string(32, 'b')},
      {"    $C = \"\\\\\"", reply_message, "\\"},
      {"    $C = \"" + std::string(100, 'c') + "\"", reply_message, std::string(79, 'c')},
      {"    $k = \"1234567890123\"", transfer_file, "123456789012"},
      {"    $I = \"123456789\"", reverse_id, "12345678"},
      {"    $P = \"pass word\"", reverse_password, "pass wor"},
      {"    $P = \"pa\"ss\"", reverse_password, "pa"},  // Plain values have no escapes.
      {"    $J = \"REV\"", flags_on, "31"},
      {"    $J = \"TEL\"", flags_on, ""},
      {"    $J = \"TEL\" $M = \"x\"", next_macro, "TEL"},  // Goes on to the later marks.
      {"    $M = \"next.mac\"", next_macro, "next.mac"},
      {"; Vusk.exe version 2.5", file_version, "2.5"},
      {"; Vusk.exe version  1 2 3 4 5", file_version, "1234"},
  };
  for (const MarkRow& row : rows) {
    // Flags are turned on by the reader and not off again, so without the reset the items of one
    // row would appear in the next.
    reset_settings();
    EXPECT_EQ(read_body(row.lines + "\r\n"), -1) << escaped(row.lines);
    EXPECT_BYTES(row.expected, row.field()) << escaped(row.lines);
  }
}

// A ";" closes a slot even when nothing stands before it, while text after the last ";" takes a
// slot only if there is some: ";" gives one empty slot and "a.mac;" gives one slot, not two.
// Eleven names fill the nine slots and the rest are dropped.
TEST_F(SettingsFileTest, ReaderSplitsTheMacroList) {
  struct Row {
    std::string lines;
    std::string expected;  // The slots in use, each followed by "|".
  };
  const Row rows[] = {
      {"    $L = \"a.mac;b.mac\"", "a.mac|b.mac|"},
      {"    $L = \"a.mac;;b.mac\"", "a.mac||b.mac|"},
      {"    $L = \"\"", ""},
      {"    $L = \"a.mac;\"", "a.mac|"},
      {"    $L = \";\"", "|"},
      {"    $L = \"1;2;3;4;5;6;7;8;9;10;11\"", "1|2|3|4|5|6|7|8|9|"},
      {"    $L = \"abcdefghijklmnop;b\"", "abcdefghijkl|b|"},  // Cut before a ";" as well.
      {"    $L = \"abcdefghijklmnop\"", "abcdefghijkl|"},
      {"    $L = \"a;b\"\r\n    $L = \"c\"", "a|b|c|"},  // Appended after those there.
  };
  for (const Row& row : rows) {
    reset_settings();
    EXPECT_EQ(read_body(row.lines + "\r\n"), -1) << row.lines;
    std::string slots;
    // Going by external_macro_count lets the one string check both count and contents; an empty
    // slot in use appears as a bare "|".
    for (int slot = 1; slot <= settings.external_macro_count; ++slot) {
      slots += std::string(settings.external_macros[slot]) + "|";
    }
    EXPECT_EQ(slots, row.expected) << row.lines;
  }
}

// Inside the block a board line is ";o" or ";x" in lower case at the start of the line, and the
// name is what follows these two bytes. A name of 60 bytes is cut to the 48 of its slot. A second
// block appends to the boards of the first.
TEST_F(SettingsFileTest, ReaderBoardBlock) {
  struct Row {
    std::string lines;
    std::string expected;  // Each board as its mark, ":", its name and "|".
  };
  const Row rows[] = {
      {"; // Start of brd //\r\n;o  12: General\r\n;x  13: Chat\r\n; // End of brd //",
       "o:  12: General|x:  13: Chat|"},
      {"; // Start of brd //\r\n;o\r\n; // End of brd //", "o:|"},
      {"; // Start of brd //\r\n;O0012\r\n;X0013\r\n o0014\r\n; // End of brd //", ""},
      {";o  01: before\r\n; // Start of brd //\r\n;x  02: in\r\n; // End of brd //\r\n;o  03: after",
       "x:  02: in|"},
      {"; // Start of brd //\r\n;x  02: in\r\n    $x = \"zz\"\r\n; // Start of brd //\r\n;o  03: on",
       "x:  02: in|o:  03: on|"},  // No end line: every later board line counts.
      {"; // Start of brd //\r\n;oa\r\n; // End of brd //\r\n; // Start of brd //\r\n;xb\r\n"
       "; // End of brd //",
       "o:a|x:b|"},
      {"; // Start of brd //\r\n;o" + std::string(60, 'n') + "\r\n; // End of brd //",
       "o:" + std::string(48, 'n') + "|"},
      {" ; // Start of brd //\r\n;oa", ""},  // The block mark must begin the line.
  };
  for (const Row& row : rows) {
    reset_settings();
    EXPECT_EQ(read_body(row.lines + "\r\n"), -1) << row.lines;
    std::string boards;
    // Counted from the marks themselves, to check that patrol_count agrees with board_patrol.
    int marked = 0;
    for (int slot = 1; slot <= settings.board_count; ++slot) {
      boards +=
          std::string(settings.board_patrol[slot] ? "o:" : "x:") + std::string(settings.boards[slot]) + "|";
      if (settings.board_patrol[slot]) ++marked;
    }
    EXPECT_EQ(boards, row.expected) << row.lines;
    EXPECT_EQ(settings.patrol_count, marked) << row.lines;
    EXPECT_TRUE(settings.log_header.empty()) << row.lines;  // Assignments in the block are ignored.
  }
}

// Builds a complete block. The number is padded to four digits so that it fills the four-byte key:
// board 200 becomes ";o0200: board".
std::string board_lines(int count, char mark) {
  std::string lines = "; // Start of brd //\r\n";
  for (int n = 1; n <= count; ++n) {
    char line[32];
    std::snprintf(line, sizeof line, ";%c%04d: board\r\n", mark, n);
    lines += line;
  }
  return lines + "; // End of brd //\r\n";
}

// 200 is board_slots, so board 200 takes the last element of the arrays. One more line has no slot
// to go to and must end the run with exit code 1.
TEST_F(SettingsFileTest, ReaderTakes200BoardsAndRefusesMore) {
  EXPECT_EQ(read_body(board_lines(200, 'o')), -1);
  EXPECT_EQ(settings.board_count, 200);
  EXPECT_EQ(settings.patrol_count, 200);  // Above the editor's limit: not refused.
  EXPECT_EQ(std::string(settings.boards[200]), "0200: board");

  reset_settings();
  // Drops the output of the first, successful reading, so that the comparison below sees that of
  // the second alone.
  take_captured_console();
  EXPECT_EQ(read_body(board_lines(201, 'x')), 1);
  EXPECT_BYTES(
      reading_progress("s.mac") + "\b\b\b\bError\r\n" + crlf_lines({cp932("\aボード数が多すぎます.")}),
      captured_console());
}

// The two kinds of failure differ on the console. A file that cannot be opened gives no progress
// text at all, while one that opens but has no usable version line shows the progress text and
// turns it into "Error".
TEST_F(SettingsFileTest, ReaderProgressAndFailures) {
  const std::string cannot_open = "\r\n" +
                                  crlf_lines({cp932("\aError: 設定ファイルソースを読み込めません.")}) +
                                  file_named_line("s.mac", directory_ + "/s.mac");
  const std::string not_settings =
      reading_progress("s.mac") + "\b\b\b\bError\r\n" + crlf_lines({cp932("\a設定ファイルではありません.")});
  struct Row {
    const char* name;
    std::string content;  // Written to s.mac unless empty and named "missing".
    int exit_code;
    std::string console;
  };
  // The garbage row passes its length of 9 because the literal starts with a zero byte, which
  // would otherwise end the string at once. Its final CR ends the garbage line, so the marker
  // after it begins a line and is accepted.
  const Row rows[] = {
      {"settings", version_line + "    $x = \"abcd\"\r\n", -1,
       reading_progress("s.mac") + "\b\b\b\bCompleted\r\n"},
      {"missing", "", 1, cannot_open},
      {"directory", "", 1, cannot_open},
      {"empty", "", 1, not_settings},
      {"another kind", "hello\r\nworld\r\n", 1, not_settings},
      {"empty version", "; Vusk.exe version   \r\n", 1, not_settings},
      {"version not first", " ; Vusk.exe version 2.7\r\n", 1, not_settings},
      {"version after 0x1A", "\x1a; Vusk.exe version 2.7\r\n", 1, not_settings},
      {"binary garbage", std::string("\0\xff\x81\r\xfe\"\"\x95\r", 9) + "; Vusk.exe version 2", -1,
       reading_progress("s.mac") + "\b\b\b\bCompleted\r\n"},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    reset_settings();
    std::string name = row.name;
    if (name == "directory") {
      // A directory under the file's name exists but cannot be read as a file; it must be reported
      // just like a missing one.
      ASSERT_EQ(mkdir("s.mac", 0700), 0);
    }
    // The choice goes by name, not by empty content, because the "empty" row needs a file of zero
    // bytes to exist.
    if (name != "missing" && name != "directory") put_file("s.mac", row.content);
    EXPECT_EQ(exit_code_of([] { read_settings_file("s.mac", false); }), row.exit_code) << row.name;
    EXPECT_BYTES(row.console, captured_console()) << row.name;
    // Also removes the empty directory, which would keep the next row from creating its file.
    std::remove("s.mac");
  }
}

// The version is judged at the end of the file: the exit code is 1, yet the $M line after the
// marker has already been stored. After a failure the record may therefore hold values from the
// rejected file.
TEST_F(SettingsFileTest, EmptyVersionIsRejectedAfterTheWholeFile) {
  put_file("s.mac", "; Vusk.exe version\r\n    $M = \"last.mac\"\r\n");
  EXPECT_EQ(exit_code_of([] { read_settings_file("s.mac", false); }), 1);
  EXPECT_EQ(std::string(settings.next_macro), "last.mac");
}

// The frame before a $k value takes 10 bytes. With 244 bytes of value the closing quote is byte
// 255 and is kept; with 245 it is byte 256 and is cut, so the value has no end and reads as empty.
// The tail of an overlong line must not be taken for a new line, or the $x in it would set the log
// header.
TEST_F(SettingsFileTest, ReaderLineRules) {
  const std::string body = "    $x = \"abcd\"\r\n    $k = \"t.dat\"\r\n";
  struct Row {
    const char* name;
    std::string content;
    std::string log_header;
    std::string transfer_file;
  };
  const Row rows[] = {
      {"CR LF", version_line + body, "abcd", "t.dat"},
      {"CR only", "; Vusk.exe version 2.7\r    $x = \"abcd\"\r    $k = \"t.dat\"", "abcd", "t.dat"},
      {"0x1A ends the file", version_line + "    $x = \"abcd\"\r\n\x1a    $k = \"t.dat\"\r\n", "abcd", ""},
      {"255 bytes kept", version_line + "    $k = \"" + std::string(244, 'k') + "\"\r\n", "",
       std::string(12, 'k')},
      {"256th byte cut", version_line + "    $k = \"" + std::string(245, 'k') + "\"\r\n", "", ""},
      {"rest of a long line skipped",
       version_line + "    $M = \"" + std::string(300, 'm') + "\" $x = \"zz\"\r\n    $k = \"t.dat\"\r\n", "",
       "t.dat"},
  };
  for (const Row& row : rows) {
    reset_settings();
    put_file("s.mac", row.content);
    EXPECT_EQ(exit_code_of([] { read_settings_file("s.mac", false); }), -1) << row.name;
    EXPECT_EQ(std::string(settings.log_header), row.log_header) << row.name;
    EXPECT_EQ(std::string(settings.transfer_file), row.transfer_file) << row.name;
  }
}

// A backslash is an ordinary byte here, so a quote after it still closes the value. Fields with
// escapes differ: in ReaderMarks the same ending leaves $A open and empty.
TEST(SettingsReaderTest, QuotedValue) {
  struct Row {
    std::string_view line;
    std::string_view value;
  };
  const Row rows[] = {
      {"    $x = \"abcd\"", "abcd"}, {"    $x = \"\"", ""}, {"    $x = \"ab", ""}, {"no quotes", ""},
      {"\"a\"b\"c\"", "a"},          {"\"\\\"", "\\"},
  };
  for (const Row& row : rows) EXPECT_EQ(quoted_value(row.line).view(), row.value) << row.line;
}

// Writes the record, resets, reads the file back: the record of the full
// golden test comes back but for its one board without a name.
TEST_F(SettingsFileTest, RoundTripGivesTheSameRecord) {
  for (bool command_line_mode : {false, true}) {
    reset_settings();
    fill_full_record();
    // Copied before the write and the reset, then adjusted to the differences that a trip through
    // the file makes.
    SettingsRecord expected = settings;
    expected.file_version.assign("2.7");
    // The writer leaves out a board without a name, so the boards after it move down one slot:
    // slot 6 comes back as slot 5.
    for (int slot = 5; slot < expected.board_count; ++slot) {  // Slot 5 has no name.
      expected.boards[slot] = expected.boards[slot + 1];
      expected.board_patrol[slot] = expected.board_patrol[slot + 1];
    }
    // expect_same_record compares all 200 slots, including those beyond board_count, so the
    // vacated one must be blank.
    expected.boards[expected.board_count].clear();
    expected.board_patrol[expected.board_count] = false;
    --expected.board_count;
    // The nameless board was marked, so the marked boards go from 4 to 3.
    --expected.patrol_count;
    // In command-line mode the reader leaves items 14 to 17 off although the file has them on.
    if (command_line_mode) {
      for (int item = 14; item <= 17; ++item) expected.item_flags[item] = 0;
    }

    EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);
    // Starting again from defaults makes sure that matching values came from the file and not from
    // the filled record.
    reset_settings();
    EXPECT_EQ(exit_code_of([command_line_mode] { read_settings_file("abcd.MAC", command_line_mode); }), -1);
    SCOPED_TRACE(command_line_mode ? "command-line mode" : "editor mode");
    expect_same_record(expected, settings);
  }
}

// A BBS may name a board so that its key looks like an assignment.
TEST_F(SettingsFileTest, BoardKeysThatLookLikeMarksReadBack) {
  // Without a log header write_settings_file returns before it creates a file; this one also gives
  // the name abcd.MAC.
  settings.log_header.assign("abcd");
  for (std::string_view name : {"$x = news", "$y = talk", "$z = AI"}) {
    ++settings.board_count;
    settings.boards[settings.board_count].assign(name);
    settings.board_patrol[settings.board_count] = true;
    ++settings.patrol_count;
  }
  EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);
  // Makes sure the trap is really in the file. The keys are the first four bytes of the names,
  // each followed by a blank, so together they look like three assignments.
  EXPECT_NE(file_bytes("abcd.MAC").find("    $W = \"$x = $y = $z = \""), std::string::npos);
  reset_settings();
  EXPECT_EQ(exit_code_of([] { read_settings_file("abcd.MAC", false); }), -1);
  // Had the reader searched inside the $W value, the log header would now be "$x =".
  EXPECT_EQ(std::string(settings.log_header), "abcd");
  EXPECT_EQ(std::string(settings.text_directory), "");
  EXPECT_EQ(flags_on(), "");
  EXPECT_EQ(settings.board_count, 3);
  // The full name comes from the board block; the $W line holds no more than the key.
  EXPECT_EQ(std::string(settings.boards[1]), "$x = news");
}

}  // namespace
