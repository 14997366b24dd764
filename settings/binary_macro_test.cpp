/*
 * Pins the binary macro down to the byte. The fixture tests fill the global settings record, run
 * the writer through exit_code_of and look at the file, the directory or the console it leaves; -1
 * stands for a run that returned, 1 for one that ended the program. Expected files are put
 * together from small builders for the header, an assignment and the closing instructions,
 * independent of the put_ functions under test. One test without the fixture drives those
 * functions directly at the end of the 1024-byte image.
 */
#include "settings/binary_macro.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "settings/option_codes.h"
#include "files/file_description_test_support.h"
#include "settings/settings_test_support.h"
#include "settings/settings_writer.h"

namespace {

using namespace settings_test;

// The length comes from used, because the image has zero bytes inside and the buffer beyond used
// is never set.
std::string image_bytes(const MacroImage& image) {
  return std::string(reinterpret_cast<const char*>(image.buffer), image.used);
}

// The header: two words and the header text with its zero byte.
std::string header() {
  // The explicit length 4 keeps the zero high byte of the second word, which a plain C string
  // would lose.
  return std::string("\x1F\x1C\x22\x00", 4) + cp932("ＨzVarno Macro Binary Code") + std::string(1, '\0');
}

// An assignment instruction: 0x0A, the variable number, the text, 0x00.
std::string assign(int variable, std::string_view text) {
  // Braces make a string of these two characters; parentheses would select the constructor taking
  // a count and a fill character.
  std::string bytes{'\x0A', static_cast<char>(variable)};
  bytes += text;
  bytes += '\0';
  return bytes;
}

// 9 is the opcode plus the eight characters of the name; the zero byte is added apart.
const std::string start_vusk = std::string("\x22Vusk.mbc", 9) + '\0';
const std::string end_mark(1, '\0');

std::string creating_progress(std::string_view shown_name) {
  return cp932("設定ファイルの作成 : \"") + std::string(shown_name) + "\" ... Wait";
}

// The bell character belongs to the first line and is compared like the rest.
std::string cannot_create_lines() {
  return crlf_lines({cp932("\a設定ファイルを作成出来ません."), cp932("原因がどこかにないか調べて下さい.")});
}

// The count adds up as 31 for the header, 115 for the sixteen assignments, 10 for the macro start
// and 1 for the end. An assignment costs its text plus 3, so an empty one still takes three bytes.
TEST_F(SettingsFileTest, BinaryMacroOfTheExampleIs157Bytes) {
  settings.text_directory.assign("c:\\hvq\\text\\");
  apply_new_settings();
  settings.log_header.assign("abcd");
  EXPECT_EQ(exit_code_of([this] { write_macro(); }), -1);
  const std::string expected =
      header() + assign(49, "abcd") + assign(50, "c:\\hvq\\text\\") + assign(51, "AI BN YY ZY") +
      assign(0, cp932("自動運転中です by Vusk")) + assign(1, cp932("どうも～ (^^)/~")) + assign(2, "") +
      assign(22, "") + assign(23, "") + assign(24, "") + assign(25, "") + assign(8, "") + assign(15, "") +
      assign(36, "") + assign(11, "") + assign(12, "") + assign(9, "TEL") + start_vusk + end_mark;
  std::string file = file_bytes("abcd.MBC");
  EXPECT_EQ(file.size(), 157u);
  EXPECT_BYTES(expected, file);
  ASSERT_GE(file.size(), 33u);
  // Offset 30 is the header text's zero byte, so the first instruction starts at 31, with 0x31
  // (49) for $x.
  EXPECT_EQ(file[30], '\0');
  EXPECT_EQ(file[31], '\x0A');
  EXPECT_EQ(file[32], '\x31');
  // Four backspaces put the result over the word "Wait".
  EXPECT_BYTES(creating_progress("abcd.mbc") + "\b\b\b\bCompleted\r\n", captured_console());
}

// The texts carry quotes, backslashes, 表 with its second byte 0x5C, and a lone lead byte 0x95 at
// an end: all must arrive unescaped. Item 31 is set here, which gives "REV" and the send.
TEST_F(SettingsFileTest, BinaryMacroOfAFullRecord) {
  fill_full_record();
  this->macro_directory.assign(dos_directory().view());
  EXPECT_EQ(exit_code_of([this] { write_macro(); }), -1);
  const std::string expected =
      header() + assign(49, "abcd") + assign(50, "c:\\hvq\\text\\") +
      assign(51,
             "AI OF TL CL RM DM BN FN GN RL DS DG DP DT NR DF BL SS UL PF LM LF LG LL AL MC OO AT YZ ZM") +
      assign(0, "say \"hi\" c:\\x " + cp932("表")) + assign(1, cp932("ソフト") + "\\\x95") +
      assign(2, "Thanks, \"" + cp932("表") + "\" got it \\o/") +
      assign(22, "  12 ab " + cp932("表示") + "  ") + assign(23, "") + assign(24, "") + assign(25, "") +
      assign(8, "myid") + assign(15, "s3cr3t!") + assign(36, "trans.dat") +
      assign(11, "m1.mac;m2.mac;m3.mac;m4.mac;m5.mac;m6.mac;m7.mac;m8.mac;external.mac") +
      assign(12, "after.mac") + assign(9, "REV") + std::string("\x02\x0D\x00", 3) + start_vusk + end_mark;
  EXPECT_BYTES(expected, file_bytes(directory_ + "/abcd.MBC"));
  EXPECT_BYTES(creating_progress(std::string(dos_directory().view()) + "abcd.mbc") + "\b\b\b\bCompleted\r\n",
               captured_console());
}

// A text of n bytes needs n + 2 free: "abc" fits at 1019 (5 free) and ends at 1023, but not at
// 1020. The rows at 1023 and 1024 also cover the case where the unsigned subtraction in put_text
// would wrap without its first check.
TEST(BinaryMacroTest, PiecesGoInOnlyWhileTheyFit) {
  enum Piece { byte, word, text_empty, text_abc };
  struct Row {
    Piece piece;
    std::uint16_t used_before;
    std::uint16_t used_after;
  };
  const Row rows[] = {
      {byte, 1023, 1024},       {byte, 1024, 1024},        // The last byte can be filled.
      {word, 1022, 1024},       {word, 1023, 1023},        // Both bytes or none.
      {text_empty, 1022, 1023}, {text_empty, 1023, 1023},  // n + 2 free: a byte stays free.
      {text_abc, 1019, 1023},   {text_abc, 1020, 1020},   {text_abc, 1024, 1024}, {word, 0, 2},
      {text_abc, 0, 4},
  };
  for (const Row& row : rows) {
    MacroImage image;
    // Only the count matters in these rows, so the bytes before it stay unset.
    image.used = row.used_before;
    if (row.piece == byte) put_byte(image, 0x5A);
    if (row.piece == word) put_word(image, 0x1C1F);
    if (row.piece == text_empty) put_text(image, "");
    if (row.piece == text_abc) put_text(image, "abc");
    EXPECT_EQ(image.used, row.used_after) << "piece " << row.piece << " at " << row.used_before;
  }
  MacroImage image;
  put_word(image, 0x1C1F);
  put_text(image, "abc");
  put_byte(image, 0x0A);
  // The literal is split because a hex escape runs on through hex digits and would swallow "abc".
  EXPECT_BYTES(std::string("\x1F\x1C"
                           "abc\x00\x0A",
                           7),
               image_bytes(image));
}

// Every text at its limit and 200 marked boards: the image runs out in
// the $L assignment, and of what follows only pieces small enough go in.
void fill_every_limit() {
  settings.log_header.assign("abcd");
  settings.text_directory.assign(std::string(67, 'd'));
  // Item 18 has no option code. The range includes item 31, so the image also tries to take "REV"
  // and the send.
  for (int item = 5; item <= 32; ++item) settings.item_flags[item] = item == 18 ? 0 : 1;
  settings.auto_message = true;
  settings.memo_during.assign(std::string(32, 'a'));
  settings.memo_after.assign(std::string(32, 'b'));
  settings.reply_message.assign(std::string(79, 'c'));
  settings.reverse_id.assign(std::string(8, 'i'));
  settings.reverse_password.assign(std::string(8, 'p'));
  settings.transfer_file.assign(std::string(12, 't'));
  settings.next_macro.assign(std::string(12, 'n'));
  for (int slot = 1; slot <= external_macro_slots; ++slot)
    settings.external_macros[slot].assign(std::string(12, 'm'));
  settings.external_macro_count = external_macro_slots;
  for (int slot = 1; slot <= board_slots; ++slot) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d: board", slot);
    settings.boards[slot].assign(name);
    settings.board_patrol[slot] = true;
  }
  settings.board_count = board_slots;
  settings.patrol_count = board_slots;
}

// The patrol keys and option codes are taken from the functions the writer uses, so this checks
// layout and dropping, not how those texts are made.
TEST_F(SettingsFileTest, FullImageDropsWhatDoesNotFit) {
  fill_every_limit();
  MacroImage image;
  build_binary_macro(image);
  ASSERT_EQ(image.used, 1024);
  PatrolKeys keys = patrol_keys();
  EXPECT_EQ(keys.texts[3].size(), 240u);  // 48 whole keys of the 125 from the 76th on.
  // $k ends at 1016. The opcode and number of $L, $M and $J then reach 1018, 1020 and 1022, where
  // "REV" would need 5 bytes and finds 2; the send and macro start opcodes take the last two.
  const std::string expected =
      header() + assign(49, "abcd") + assign(50, std::string(67, 'd')) + assign(51, build_option_codes()) +
      assign(0, std::string(32, 'a')) + assign(1, std::string(32, 'b')) + assign(2, std::string(79, 'c')) +
      assign(22, keys.texts[0]) + assign(23, keys.texts[1]) + assign(24, keys.texts[2]) +
      assign(25, keys.texts[3]) + assign(8, std::string(8, 'i')) + assign(15, std::string(8, 'p')) +
      assign(36, std::string(12, 't')) +
      // $L, $M and "REV" lose their texts, the send its carriage return,
      // the macro start its name; the end mark finds no byte left.
      std::string("\x0A\x0B\x0A\x0C\x0A\x09\x02\x22", 8);
  EXPECT_BYTES(expected, image_bytes(image));
  // Dropped pieces are no error: the run completes and writes the full 1024 bytes.
  EXPECT_EQ(exit_code_of([this] { write_macro(); }), -1);
  EXPECT_BYTES(expected, file_bytes("abcd.MBC"));
}

// With 130 marked boards the $Z text reaches its cut, and both writers must cut at the same place.
TEST_F(SettingsFileTest, BinaryMacroGetsTheSameCutZText) {
  settings.log_header.assign("abcd");
  for (int n = 1; n <= 130; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d: board", n);
    settings.boards[n].assign(name);
    settings.board_patrol[n] = true;
  }
  settings.board_count = 130;
  settings.patrol_count = 130;
  EXPECT_EQ(exit_code_of([this] { write_settings(); }), -1);
  EXPECT_EQ(exit_code_of([this] { write_macro(); }), -1);
  std::string source = file_bytes("abcd.MAC");
  std::size_t z = source.find("    $Z = \"");
  // Has to stop the test here, since npos + 10 would wrap round to a small offset.
  ASSERT_NE(z, std::string::npos);
  // 10 is the length of the searched text, up to and including the opening quote.
  std::size_t value = z + 10;
  std::string z_text = source.substr(value, source.find('"', value) - value);
  EXPECT_EQ(z_text.size(), 240u);
  // assign adds the zero byte, so a longer text in the binary macro would not match.
  EXPECT_NE(file_bytes("abcd.MBC").find(assign(25, z_text)), std::string::npos);
}

// The progress line comes before the check of the name. No path is passed on, so no line naming a
// file follows.
TEST_F(SettingsFileTest, BinaryMacroWithoutLogHeaderWritesNothing) {
  apply_new_settings();
  EXPECT_EQ(exit_code_of([this] { write_macro(); }), 1);
  EXPECT_BYTES(creating_progress(".mbc") + cannot_create_lines(), captured_console());
  EXPECT_TRUE(directory_entries().empty());
}

// The name is refused before a file is created, hence no "Error" over "Wait" and an empty
// directory.
TEST_F(SettingsFileTest, BinaryMacroRefusesALogHeaderThatLeavesTheDirectory) {
  settings.log_header.assign("..\\x");
  EXPECT_EQ(exit_code_of([this] { write_macro(); }), 1);
  EXPECT_BYTES(creating_progress("..\\x.mbc") + cannot_create_lines() + header_refused_line(),
               captured_console());
  EXPECT_TRUE(directory_entries().empty());
}

TEST_F(SettingsFileTest, BinaryMacroFailedWriteLeavesTheOldFileIntact) {
  const std::string old_file("\x1F\x1C\x22\x00 an older binary macro", 26);
  put_file("abcd.MBC", old_file);
  // 0644 differs from the 0600 of a new file, so the last part can tell a kept mode from a fresh
  // one.
  ASSERT_EQ(chmod("abcd.MBC", 0644), 0);
  settings.log_header.assign("abcd");
  int exit_code;
  {
    // Header and $x already take 38 bytes and the fourteen other table variables at least 3 each,
    // so the image cannot fit into 50. The block ends the limit before the second run.
    FileSizeLimit limit(50);
    exit_code = exit_code_of([this] { write_macro(); });
  }
  EXPECT_EQ(exit_code, 1);
  EXPECT_BYTES(old_file, file_bytes("abcd.MBC"));
  // A temporary file left behind would show up as a second entry.
  EXPECT_EQ(directory_entries(), std::vector<std::string>{"abcd.MBC"});
  EXPECT_BYTES(creating_progress("abcd.mbc") + "\b\b\b\bError\r\n" + cannot_create_lines() +
                   file_named_line("abcd.MBC", directory_ + "/abcd.MBC"),
               captured_console());

  // Written once more without the limit, it replaces the file but keeps its mode.
  reset_scripted_host();
  EXPECT_EQ(exit_code_of([this] { write_macro(); }), -1);
  struct stat info;
  ASSERT_EQ(stat("abcd.MBC", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // The old file shares the first four bytes, so the comparison has to cover the whole header.
  EXPECT_EQ(file_bytes("abcd.MBC").substr(0, 31), header());
}

// The file carries the reverse password as plain text in $P; a new one is readable and writable by
// its owner only.
TEST_F(SettingsFileTest, NewBinaryMacroIsPrivate) {
  settings.log_header.assign("abcd");
  EXPECT_EQ(exit_code_of([this] { write_macro(); }), -1);
  struct stat info;
  ASSERT_EQ(stat("abcd.MBC", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
