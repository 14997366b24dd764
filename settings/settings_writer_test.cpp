#include "settings/settings_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "settings/binary_macro.h"
#include "settings/settings_reader.h"
#include "files/file_description_test_support.h"
#include "settings/settings_test_support.h"

namespace {

using namespace settings_test;

constexpr ClockReading example_clock{1996, 3, 7, 9, 5, 2};

std::string writing_progress(std::string_view shown_name) {
  return cp932("設定内容の書き込み : \"") + std::string(shown_name) + "\" ... Wait";
}

std::string cannot_write_lines() {
  return crlf_lines({cp932("\a設定結果を書き込めません."), cp932("原因がどこかにないか調べて下さい.")});
}

// The settings of the complete example: new settings, log header "abcd".
void example_settings() {
  settings.text_directory.assign("c:\\hvq\\text\\");
  apply_new_settings();
  settings.log_header.assign("abcd");
}

// The file of the complete example, its escaped values as given: the
// lines of $y, $A, $B and $C after their « = ».
std::string example_file(std::string_view y = "\"c:\\\\hvq\\\\text\\\\\"", std::string_view a = {},
                         std::string_view b = {}, std::string_view c = "\"\"") {
  const std::string memo_a = a.empty() ? "\"" + cp932("自動運転中です by Vusk") + "\"" : std::string(a);
  const std::string memo_b = b.empty() ? "\"" + cp932("どうも～ (^^)/~") + "\"" : std::string(b);
  return crlf_lines({
      ";=================================",
      "; Vusk.exe version 2.7",
      "; << abcd.mac >>",
      "; Made at 1996/03/07 09:05:02",
      ";=================================",
      "; // Start of macro //",
      "#main",
      "    $x = \"abcd\"",
      "    $y = " + std::string(y),
      "    $z = \"AI BN YY ZY\"",
      "    $A = " + memo_a,
      "    $B = " + memo_b,
      "    $C = " + std::string(c),
      "    $W = \"\"",
      "    $X = \"\"",
      "    $Y = \"\"",
      "    $Z = \"\"",
      "",
      "    $I = \"\"",
      "    $P = \"\"",
      "",
      "    $k = \"\"",
      "    $L = \"\"",
      "    $M = \"\"",
      "    $J = \"TEL\"",
      "    macro(\"Vusk.mbc\")",
      "; // End of macro //",
  });
}

TEST_F(SettingsFileTest, CompleteExampleIsWrittenByteForByte) {
  example_settings();
  set_clock(example_clock);
  macro_directory.assign(dos_directory().view());

  EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);

  const std::string expected = example_file();
  EXPECT_BYTES(expected, file_bytes(directory_ + "/abcd.MAC"));
  EXPECT_BYTES(writing_progress(std::string(macro_directory.view()) + "abcd.mac") + "\b\b\b\bCompleted\r\n",
               captured_console());
}

TEST_F(SettingsFileTest, FullyPopulatedRecordIsWrittenByteForByte) {
  fill_full_record();
  set_clock({2001, 12, 31, 23, 59, 59});
  EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);
  const std::string expected = crlf_lines({
      ";=================================",
      "; Vusk.exe version 2.7",
      "; << abcd.mac >>",
      "; Made at 2001/12/31 23:59:59",
      ";=================================",
      "; // Start of macro //",
      "#main",
      "    $x = \"abcd\"",
      "    $y = \"c:\\\\hvq\\\\text\\\\\"",
      "    $z = \"AI OF TL CL RM DM BN FN GN RL DS DG DP DT NR DF BL SS UL PF LM LF LG LL AL MC OO AT YZ "
      "ZM\"",
      "    $A = \"say \\\"hi\\\" c:\\\\x " + cp932("表") + "\"",
      "    $B = \"" + cp932("ソフト") + "\\\\\x95\"",
      "    $C = \"Thanks, \\\"" + cp932("表") + "\\\" got it \\\\o/\"",
      "    $W = \"  12 ab " + cp932("表示") + "  \"",
      "    $X = \"\"",
      "    $Y = \"\"",
      "    $Z = \"\"",
      "",
      "    $I = \"myid\"",
      "    $P = \"s3cr3t!\"",
      "",
      "    $k = \"trans.dat\"",
      "    $L = \"m1.mac;m2.mac;m3.mac;m4.mac;m5.mac;m6.mac;m7.mac;m8.mac;external.mac\"",
      "    $M = \"after.mac\"",
      "    $J = \"REV\"",
      "    send(\"\\r\")",
      "    macro(\"Vusk.mbc\")",
      "; // End of macro //",
      "; // Start of brd //",
      ";o  12: General",
      ";x  13: Chat",
      ";oab",
      ";o" + cp932("表示板の話題"),
      ";x  99: Last",
      "; // End of brd //",
  });
  EXPECT_BYTES(expected, file_bytes("abcd.MAC"));
  EXPECT_BYTES(writing_progress("abcd.mac") + "\b\b\b\bCompleted\r\n", captured_console());
}

TEST(SettingsWriterTest, EscapeKeepsDoubleByteCharactersWhole) {
  struct Row {
    std::string text;
    std::string expected;
    bool reads_back;
  };
  const Row rows[] = {
      {"c:\\text\\", "c:\\\\text\\\\", true},
      {"say \"hi\"", "say \\\"hi\\\"", true},
      {cp932("表"), cp932("表"), true},  // Its second byte is 0x5C.
      {cp932("ソ") + "\\", cp932("ソ") + "\\\\", true},
      {"ab\x95", "ab\x95", true},  // A character cut in half: the lead byte alone.
      // A lone lead byte is a byte like any other, also before a quote.
      {"\x95\"", "\x95\\\"", true},
      {"a\x95\"\x95\"b", "a\x95\\\"\x95\\\"b", true},
      {cp932("表") + "\"", cp932("表") + "\\\"", true},
      {"", "", true},
  };
  for (const Row& row : rows) {
    EXPECT_BYTES(row.expected, escape_macro_text(row.text).view()) << escaped(row.text);
    if (row.reads_back) {
      EXPECT_BYTES(row.text, unescape_macro_text(row.expected).view()) << escaped(row.text);
    }
  }
}

TEST(SettingsWriterTest, DateStampFromTheClock) {
  reset_scripted_host();
  set_clock(example_clock);
  EXPECT_EQ(date_stamp().view(), "1996/03/07 09:05:02");
  set_clock({2001, 12, 31, 23, 59, 59});
  EXPECT_EQ(date_stamp().view(), "2001/12/31 23:59:59");
  set_clock({800, 1, 2, 3, 4, 5});
  EXPECT_EQ(date_stamp().view(), "800/01/02 03:04:05");
}

void add_board(std::string_view name, bool marked) {
  ++settings.board_count;
  settings.boards[settings.board_count].assign(name);
  settings.board_patrol[settings.board_count] = marked;
  if (marked) ++settings.patrol_count;
}

std::string numbered_key(int n) {
  char key[8];
  std::snprintf(key, sizeof key, "k%03d", n);
  return key;
}

TEST(SettingsWriterTest, PatrolKeysGoTwentyFivePerText) {
  reset_settings();
  for (int n = 1; n <= 40; ++n) add_board(numbered_key(n) + ": board", n <= 30);
  PatrolKeys keys = patrol_keys();
  std::string first, second;
  for (int n = 1; n <= 25; ++n) first += numbered_key(n) + " ";
  for (int n = 26; n <= 30; ++n) second += numbered_key(n) + " ";
  EXPECT_EQ(keys.texts[0].view(), first);
  EXPECT_EQ(keys.texts[1].view(), second);
  EXPECT_EQ(keys.texts[2].view(), "");
  EXPECT_EQ(keys.texts[3].view(), "");

  reset_settings();
  add_board("ab", true);  // Shorter than a key: the whole name.
  add_board("", true);    // No name: a lone blank.
  add_board("  12: General", true);
  add_board("  13: Chat", false);
  EXPECT_EQ(patrol_keys().texts[0].view(), "ab    12 ");
}

// 126 marked boards: 75 in $W to $Y, 48 keys of 4 bytes and one of 3 fill
// the $Z line to exactly 255 bytes; the two after them do not fit.
void fill_overlong_patrol() {
  for (int n = 1; n <= 123; ++n) add_board(numbered_key(n) + ": board", true);
  add_board("abc", true);
  add_board("x", true);
  add_board("", true);
}

std::string overlong_fourth_text() {
  std::string fourth;
  for (int n = 76; n <= 123; ++n) fourth += numbered_key(n) + " ";
  return fourth + "abc ";
}

TEST_F(SettingsFileTest, MoreThan123MarksKeepWholeKeysWithinTheLine) {
  settings.log_header.assign("abcd");
  fill_overlong_patrol();
  EXPECT_EQ(patrol_keys().texts[3].view(), overlong_fourth_text());
  EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);
  std::string file = file_bytes("abcd.MAC");
  std::string z_line = "    $Z = \"" + overlong_fourth_text() + "\"\r\n";
  EXPECT_EQ(z_line.size(), 257u);  // 255 bytes and the line end.
  EXPECT_NE(file.find(z_line), std::string::npos);
  // The board block still records every named board and its mark.
  std::string block = "; // Start of brd //\r\n";
  for (int n = 1; n <= 123; ++n) block += ";o" + numbered_key(n) + ": board\r\n";
  block += ";oabc\r\n;ox\r\n; // End of brd //\r\n";
  ASSERT_GE(file.size(), block.size());
  EXPECT_BYTES(block, std::string_view(file).substr(file.size() - block.size()));
}

TEST(SettingsWriterTest, MacroListJoinsWithSemicolons) {
  reset_settings();
  EXPECT_EQ(macro_list_text().view(), "");
  for (std::string_view name : {"a.mac", "", "c.mac"}) {
    settings.external_macros[++settings.external_macro_count].assign(name);
  }
  EXPECT_EQ(macro_list_text().view(), "a.mac;;c.mac");
  settings.external_macros[2].assign("b.mac");
  EXPECT_EQ(macro_list_text().view(), "a.mac;b.mac;c.mac");
}

// The file from "; // Start of macro //" on, of the current settings.
std::string written_tail() {
  EXPECT_EQ(exit_code_of([] { write_settings_file(""); }), -1);
  std::string file = file_bytes("abcd.MAC");
  std::size_t at = file.find("    $J");
  return at == std::string::npos ? file : file.substr(at);
}

TEST_F(SettingsFileTest, ReverseConnectionAndBoardBlockEndTheFile) {
  settings.log_header.assign("abcd");
  EXPECT_BYTES(crlf_lines({"    $J = \"TEL\"", "    macro(\"Vusk.mbc\")", "; // End of macro //"}),
               written_tail());

  settings.item_flags[31] = 1;
  add_board("", true);
  add_board("", false);
  EXPECT_BYTES(crlf_lines({"    $J = \"REV\"", "    send(\"\\r\")", "    macro(\"Vusk.mbc\")",
                           "; // End of macro //", "; // Start of brd //", "; // End of brd //"}),
               written_tail());
}

// The terminal reads $I, $P, $k and $M as they stand; only the directory,
// the memos and the reply take escapes.
TEST_F(SettingsFileTest, OnlyDirectoryMemosAndReplyAreEscaped) {
  settings.log_header.assign("abcd");
  settings.text_directory.assign("d\\");
  settings.memo_during.assign("m\\");
  settings.memo_after.assign("a\\");
  settings.reply_message.assign("r\\");
  settings.reverse_id.assign("i\\");
  settings.reverse_password.assign("p\\");
  settings.transfer_file.assign("t\\");
  settings.next_macro.assign("n\\");
  EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);
  std::string bytes = file_bytes("abcd.MAC");
  for (std::string_view line : {"$y = \"d\\\\\"", "$A = \"m\\\\\"", "$B = \"a\\\\\"", "$C = \"r\\\\\"",
                                "$I = \"i\\\"", "$P = \"p\\\"", "$k = \"t\\\"", "$M = \"n\\\""}) {
    EXPECT_NE(bytes.find("\r\n    " + std::string(line) + "\r\n"), std::string::npos) << line;
  }
}

TEST_F(SettingsFileTest, EmptyLogHeaderWritesNothing) {
  apply_new_settings();
  EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);
  EXPECT_TRUE(directory_entries().empty());
  EXPECT_EQ(captured_console(), "");
}

TEST_F(SettingsFileTest, LogHeaderThatLeavesTheDirectoryIsRefused) {
  const std::string_view headers[] = {"..\\x", "a/b", "c:ab", "\\ab", std::string_view("a\0b", 3)};
  for (std::string_view header : headers) {
    reset_scripted_host();
    settings.log_header.assign(header);
    EXPECT_EQ(exit_code_of([this] { write_settings(); }), 1) << escaped(header);
    EXPECT_BYTES(cannot_write_lines() + header_refused_line(), captured_console()) << escaped(header);
    EXPECT_TRUE(directory_entries().empty()) << escaped(header);
  }
  // A 0x5C that is the second byte of a character is no separator.
  EXPECT_TRUE(is_plain_file_name(cp932("表ab")));
  EXPECT_TRUE(is_plain_file_name("abcd"));
  EXPECT_FALSE(is_plain_file_name(cp932("ソ") + "\\"));  // A backslash after the pair is one.
}

TEST_F(SettingsFileTest, NewFileIsPrivateAndReplacedFileKeepsItsMode) {
  settings.log_header.assign("abcd");
  EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);
  struct stat info;
  ASSERT_EQ(stat("abcd.MAC", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_EQ(chmod("abcd.MAC", 0640), 0);
  settings.log_header.assign("abcd");
  settings.next_macro.assign("changed.mac");
  EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);
  ASSERT_EQ(stat("abcd.MAC", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_NE(file_bytes("abcd.MAC").find("$M = \"changed.mac\""), std::string::npos);
  EXPECT_EQ(directory_entries(), std::vector<std::string>{"abcd.MAC"});
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileIntact) {
  const std::string old_file = crlf_lines({"; the previous settings, which must survive"});
  put_file("abcd.MAC", old_file);
  example_settings();
  int exit_code;
  {
    FileSizeLimit limit(100);
    exit_code = exit_code_of([this] { write_settings(); });
  }
  EXPECT_EQ(exit_code, 1);
  EXPECT_BYTES(old_file, file_bytes("abcd.MAC"));
  EXPECT_EQ(directory_entries(), std::vector<std::string>{"abcd.MAC"});
  EXPECT_BYTES(writing_progress("abcd.mac") + "\b\b\b\bError\r\n" + cannot_write_lines() +
                   file_named_line("abcd.MAC", directory_ + "/abcd.MAC"),
               captured_console());
}

TEST_F(SettingsFileTest, UncreatableFileIsReportedWithoutProgress) {
  settings.log_header.assign("abcd");
  ASSERT_EQ(mkdir("abcd.MAC", 0700), 0);  // A directory where the file should go.
  EXPECT_EQ(exit_code_of([this] { write_settings(); }), 1);
  EXPECT_BYTES(cannot_write_lines() + file_named_line("abcd.MAC", directory_ + "/abcd.MAC"),
               captured_console());
  EXPECT_EQ(directory_entries(), std::vector<std::string>{"abcd.MAC"});
}

}  // namespace

namespace {

using namespace settings_test;

// Found by fuzzing the editor: a typed memo with a lead byte right before a
// double quote must neither lose that byte nor let the quote end the value
// when the file is read back, or the rest of the memo would be lost.
TEST_F(SettingsFileTest, LoneLeadByteBeforeQuoteCannotEndTheValue) {
  settings.log_header.assign("abcd");
  settings.memo_during.assign("a\x95\"; send(\"evil\")");
  settings.reply_message.assign("\xe0\"\xe0\"");
  ASSERT_EQ(exit_code_of([this] { write_settings(); }), -1);
  std::string bytes = file_bytes("abcd.MAC");
  EXPECT_NE(bytes.find("    $A = \"a\x95\\\"; send(\\\"evil\\\")\"\r\n"), std::string::npos)
      << escaped(bytes);
  EXPECT_NE(bytes.find("    $C = \"\xe0\\\"\xe0\\\"\"\r\n"), std::string::npos) << escaped(bytes);
  reset_settings();
  ASSERT_EQ(exit_code_of([] { read_settings_file("abcd.MAC", false); }), -1);
  EXPECT_BYTES("a\x95\"; send(\"evil\")", settings.memo_during);
  EXPECT_BYTES("\xe0\"\xe0\"", settings.reply_message);
}

// Each escaped value with a lead byte that has no second byte: before a
// quote, before a backslash (which pairs with it into a character) and at
// the value's end. The file keeps every byte, and reads back to the record.
TEST_F(SettingsFileTest, LeadBytesWithoutSecondByteKeepEveryByte) {
  example_settings();
  settings.text_directory.assign("c:\\a\x88\"b\\");
  settings.memo_during.assign("\x88\"m\x88");
  settings.memo_after.assign("x\x9f\\y\xe0\"");
  settings.reply_message.assign("\xfc\"\"\x81\\\x81");
  set_clock(example_clock);
  ASSERT_EQ(exit_code_of([this] { write_settings(); }), -1);
  const std::string expected = example_file("\"c:\\\\a\x88\\\"b\\\\\"", "\"\x88\\\"m\x88\"",
                                            "\"x\x9f\\y\xe0\\\"\"", "\"\xfc\\\"\\\"\x81\\\x81\"");
  EXPECT_BYTES(expected, file_bytes("abcd.MAC"));
  SettingsRecord written = settings;
  reset_settings();
  ASSERT_EQ(exit_code_of([] { read_settings_file("abcd.MAC", false); }), -1);
  EXPECT_BYTES(written.text_directory, settings.text_directory);
  EXPECT_BYTES(written.memo_during, settings.memo_during);
  EXPECT_BYTES(written.memo_after, settings.memo_after);
  EXPECT_BYTES(written.reply_message, settings.reply_message);
}

}  // namespace

namespace {

using namespace settings_test;

// A board list block made elsewhere may name a board with a double quote in
// its first four bytes; written as it stands, that quote closed the $W value
// and the keys after it stood in the line as macro source.
TEST_F(SettingsFileTest, KeyWithADoubleQuoteStaysOutOfThePatrolKeys) {
  settings.log_header.assign("abcd");
  for (std::string_view name : {"  12: General", "\"x\")", "a\"", "  13: Chat"}) {
    ++settings.board_count;
    settings.boards[settings.board_count].assign(name);
    settings.board_patrol[settings.board_count] = true;
    ++settings.patrol_count;
  }
  EXPECT_EQ(patrol_keys().texts[0].view(), "  12   13 ");
  ASSERT_EQ(exit_code_of([this] { write_settings(); }), -1);
  std::string bytes = file_bytes("abcd.MAC");
  EXPECT_NE(bytes.find("    $W = \"  12   13 \"\r\n"), std::string::npos) << escaped(bytes);
  EXPECT_NE(bytes.find(";o\"x\")\r\n;oa\"\r\n"), std::string::npos) << escaped(bytes);
  MacroImage image;
  build_binary_macro(image);
  std::string image_text(reinterpret_cast<const char*>(image.buffer), image.used);
  EXPECT_NE(image_text.find(std::string("\x0A\x16  12   13 \0", 13)), std::string::npos)
      << escaped(image_text);
  reset_settings();
  ASSERT_EQ(exit_code_of([] { read_settings_file("abcd.MAC", false); }), -1);
  EXPECT_EQ(settings.board_count, 4);
  EXPECT_EQ(settings.patrol_count, 4);
  EXPECT_EQ(std::string(settings.boards[2]), "\"x\")");
}

}  // namespace
