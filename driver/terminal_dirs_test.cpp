/*
 * Checks first_word() on plain strings, then read_terminal_dirs() on small files written for each
 * case. The reader returns nothing: its results land in two globals, settings.text_directory and
 * terminal_dirs.macro_directory, which read_file() empties before each read and the tests then
 * compare. Failures end the program, so they are caught through exit_code_of() and told apart by
 * the console text.
 */
#include "driver/terminal_dirs.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit_support.h"
#include "files/file_description_test_support.h"
#include "settings/settings_record.h"
#include "settings/settings_test_support.h"
#include "texts.h"

namespace {

using namespace std::string_literals;

// Only a blank, a tab or ";" ends a word, so "=" stays in it, and " ;x" gives an empty word
// because the ";" comes first.
TEST(FirstWordTest, TakesTheFirstWord) {
  const std::pair<std::string, std::string> rows[] = {
      {"  c:\\hvq ; x", "c:\\hvq"},
      {"\tc:\\hvq\\mac ;comment", "c:\\hvq\\mac"},
      {"c:\\a;b", "c:\\a"},
      {"", ""},
      {" \t ", ""},
      {" ;x", ""},
      {"=c:\\x", "=c:\\x"},
      {" \x81\x40"
       "a b",
       "\x81\x40"
       "a"},  // A full-width space is part of the word.
  };
  for (const auto& [text, word] : rows) EXPECT_EQ(first_word(text).view(), word) << escaped(text);
}

class TerminalDirsTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_host();
    terminal_dirs = TerminalDirs{};
    settings.text_directory.clear();
  }
  void read_file(const std::string& bytes) {
    dir.write("hvq.cfg", bytes);
    // The reader stops after any line that finds both directories filled, so values left from the
    // row before would end it after the first line.
    terminal_dirs = TerminalDirs{};
    settings.text_directory.clear();
    read_terminal_dirs("hvq.cfg");
  }
  ScratchDirectory dir;
};

struct DirsRow {
  std::string file;
  std::string text_directory;
  std::string macro_directory;
};

TEST_F(TerminalDirsTest, ReaderTakesBothDirectories) {
  // These 66 bytes and the added "\" just fill Text<67>. With "e" the value takes all 67 and the
  // "\" is cut off; with "efg" the "fg" goes too.
  const std::string long_value(66, 'd');
  // A 0x1A byte ends the text, so a key after it is not seen. An overlong line is cut, and the
  // line after it is still read as its own.
  const DirsRow rows[] = {
      {"senddirectory c:\\hvq\\up\r\n", "c:\\hvq\\up\\", ""},
      {"senddirectory c:\\hvq\\up\\\r\n", "c:\\hvq\\up\\", ""},
      {"macrodirectory\tc:\\hvq\\mac ;comment\r\n", "", "c:\\hvq\\mac\\"},
      {"macrodirectory\r\n", "", "\\"},
      {"macrodirectory   \r\n", "", "\\"},
      {"macrodirectory ; none\r\n", "", "\\"},
      {"senddirectory=c:\\x\r\n", "=c:\\x\\", ""},
      {"SendDirectory c:\\x\r\n senddirectory c:\\y\r\n", "", ""},
      {"; macrodirectory c:\\x\r\nsenddirectory\tC:\\Up\r\n", "C:\\Up\\", ""},
      {"senddirectory c:\\a\r\nsenddirectory c:\\b\r\n", "c:\\b\\", ""},  // The later one, before the stop.
      {"macrodirectory c:\\m\rsenddirectory c:\\s\r", "c:\\s\\", "c:\\m\\"},          // CR-only line ends.
      {"macrodirectory c:\\m\nsenddirectory c:\\s\n", "", "c:\\m\nsenddirectory\\"},  // LF ends nothing.
      {"macrodirectory c:\\m\r\n\x1asenddirectory c:\\s\r\n", "", "c:\\m\\"},
      {"\x00\xff\x1b\x81\r\n\x9f\r\nsenddirectory c:\\s\r\n"s, "c:\\s\\", ""},
      {"senddirectory c:\\\x95\x5c\r\n", "c:\\\x95\x5c", ""},  // Only the last byte is looked at.
      {"senddirectory \x83\x5c"
       "a\r\n",
       "\x83\x5c"
       "a\\",
       ""},
      {"macrodirectory " + long_value + "\r\n", "", long_value + "\\"},
      {"macrodirectory " + long_value + "e\r\n", "", long_value + "e"},
      {"macrodirectory " + long_value + "efg\r\n", "", long_value + "e"},
      {"senddirectory " + std::string(300, 's') + "\r\nmacrodirectory m\r\n", std::string(67, 's'), "m\\"},
      {"", "", ""},
  };
  for (const DirsRow& row : rows) {
    SCOPED_TRACE(escaped(row.file));
    read_file(row.file);
    EXPECT_BYTES(row.text_directory, std::string(settings.text_directory.view()));
    EXPECT_BYTES(row.macro_directory, std::string(terminal_dirs.macro_directory.view()));
  }
}

TEST_F(TerminalDirsTest, ReadingStopsOnceBothAreKnown) {
  read_file("macrodirectory c:\\first\r\nsenddirectory c:\\up\r\nmacrodirectory c:\\later\r\n");
  EXPECT_EQ(terminal_dirs.macro_directory.view(), "c:\\first\\");
  EXPECT_EQ(settings.text_directory.view(), "c:\\up\\");
  read_file(
      "senddirectory c:\\up\r\nsenddirectory c:\\up2\r\nmacrodirectory c:\\m\r\n"
      "senddirectory c:\\up3\r\n");
  EXPECT_EQ(settings.text_directory.view(), "c:\\up2\\");
  // The four backspaces go back over "Wait". Stopping early still reports completion, once for
  // each of the two reads.
  const std::string progress =
      std::string(texts::terminal_config_reading) + "hvq.cfg\" ... Wait\b\b\b\bCompleted\r\n";
  EXPECT_BYTES(progress + progress, captured_console());
}

TEST_F(TerminalDirsTest, ReaderFailures) {
  EXPECT_EQ(exit_code_of([] { read_terminal_dirs("missing.cfg"); }), 1);
  EXPECT_BYTES("\r\n\aError: missing.cfg" + std::string(texts::terminal_config_cannot_open_tail) + "\r\n" +
                   file_named_line("missing.cfg", dir.host("missing.cfg")),
               take_captured_console());
  // A directory fails at the opening, like a missing file, so no progress line precedes the
  // message.
  dir.make_directory("hvq.cfg");
  EXPECT_EQ(exit_code_of([] { read_terminal_dirs("hvq.cfg"); }), 1);
  EXPECT_BYTES("\r\n\aError: hvq.cfg" + std::string(texts::terminal_config_cannot_open_tail) + "\r\n" +
                   file_named_line("hvq.cfg", dir.host("hvq.cfg")),
               take_captured_console());
  // This file opens, but nothing is mapped at address 0, so the first read fails after the
  // progress line has begun.
  EXPECT_EQ(exit_code_of([] { read_terminal_dirs("Z:\\proc\\self\\mem"); }), 1);
  EXPECT_BYTES(std::string(texts::terminal_config_reading) +
                   "Z:\\proc\\self\\mem\" ... Wait\b\b\b\bError\r\n" +
                   std::string(texts::terminal_config_cannot_read) + "\r\n" +
                   cp932("ファイル Z:\\proc\\self\\mem はホストの /proc/self/mem です.") + "\r\n",
               take_captured_console());
}

}  // namespace
