/*
 * Runs the whole program through run_vusk() on a scripted host and checks the exit code, the
 * console bytes, the global settings and the files it leaves. A test may call install() for a
 * ready configuration, then sets arguments and keys and calls run(). Because run_vusk() resets its
 * state and settings at the start, install() hands its values over through files alone, and one
 * test can run the program twice.
 */
#include "driver/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/unit_support.h"
#include "driver/command_line.h"
#include "settings/settings_record.h"
#include "settings/settings_writer.h"
#include "texts.h"
#include "driver/terminal_dirs.h"

namespace {

const std::string banner = "Vusk Utility    version 2.7\r\n\r\n";
// install() puts these bytes beside the program, and the first-run test expects the same bytes
// from the writer.
const std::string tool_config_file =
    "; Vusk.exe version "
    "2.7\r\n\r\nmachine\t\tPC98\r\nkey_left\t8\r\nkey_right\t12\r\nkey_up\t\t11\r\nkey_down\t10\r\n";

// A whole run in a directory of its own: the program in prog, the macro
// directory mac, started in here, with no other directory on PATH.
class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_host();
    set_clock(ClockReading{1996, 3, 7, 9, 5, 2});
    // A drive mapping left in the environment would send DOS paths elsewhere. Z: is not in the
    // loop, as it stands for the host root.
    for (char drive = 'C'; drive <= 'Y'; ++drive) ::unsetenv((std::string("VUSK_DRIVE_") + drive).c_str());
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    for (const char* name : {"here", "prog", "mac", "set"}) dir.make_directory(name);
    ASSERT_EQ(::chdir(dir.host("here").c_str()), 0);
    ::setenv("PATH", dir.host("here").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.host("config").c_str(), 1);
    set_program_path(dir.dos("prog\\vusk"));
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("VUSK_DRIVE_D");
  }
  // Both configuration files beside the program; the settings file abcd
  // in mac, with its own text directory.
  void install() {
    dir.write("prog/VUSK.CFG", tool_config_file);
    dir.write("prog/HVQ.CFG", "senddirectory c:\\up\r\nmacrodirectory " + dir.dos("mac") + "\r\n");
    reset_settings();
    apply_new_settings();
    settings.log_header.assign("abcd");
    settings.text_directory.assign("c:\\mine\\");
    write_settings_file(dir.dos("mac\\"));
    // Drops the console output so far, so that a test compares only what its own run prints.
    take_captured_console();
  }
  // exit_code_of() gives -1 when run_vusk() returns, and then returned_ holds the result; a run
  // cut short gives the code carried by ProgramEnded.
  int run() {
    int code = exit_code_of([this] { returned_ = run_vusk(); });
    return code == -1 ? returned_ : code;
  }

  ScratchDirectory dir;
  std::string saved_path_;
  int returned_ = -1;
};

TEST_F(RunTest, UsageEndsTheRunBeforeAnyFile) {
  set_arguments({"vusk", "-c", "abcd", "/?"});
  EXPECT_EQ(run(), 1);
  // The banner precedes the usage, so the text comes from a step after answer_help_or_version(),
  // even with a complete "-c abcd" before the "/?".
  const std::string usage = std::string(texts::usage_1) + "\r\n" + std::string(texts::usage_2) + "\r\n\r\n" +
                            std::string(texts::usage_4) + "\r\n" + std::string(texts::usage_5) + "\r\n" +
                            std::string(texts::usage_6) + "\r\n" + std::string(texts::usage_7) + "\r\n" +
                            std::string(texts::usage_8) + "\r\n";
  EXPECT_BYTES(banner + usage, captured_console());
  EXPECT_FALSE(dir.exists("prog/VUSK.CFG"));
}

TEST_F(RunTest, CommandLineModeReadsAndRewritesTheSettings) {
  install();
  const std::string before = dir.read("mac/abcd.MAC");
  set_arguments({"vusk", "-C", "ABCD"});
  EXPECT_EQ(run(), 0);
  // The settings file's text directory wins over the terminal's.
  EXPECT_EQ(settings.text_directory.view(), "c:\\mine\\");
  EXPECT_EQ(run_state.settings_path.view(), dir.dos("mac\\") + "abcd.mac");
  EXPECT_TRUE(run_state.save_requested);
  EXPECT_BYTES(before, dir.read("mac/abcd.MAC"));
  EXPECT_TRUE(dir.exists("mac/abcd.MBC"));
  EXPECT_TRUE(captured_console().starts_with(banner)) << escaped(captured_console());
}

TEST_F(RunTest, DirectoryOfTheSettingsNameReceivesTheFiles) {
  install();
  ::setenv("VUSK_DRIVE_D", dir.host("set").c_str(), 1);
  // The name's directory replaces mac for reading too, so the settings file must be in set before
  // the run. "D:\abcd" is lower-cased, its first three bytes become the macro directory "d:\", and
  // VUSK_DRIVE_D leads that to set.
  std::filesystem::rename(dir.host("mac/abcd.MAC"), dir.host("set/abcd.MAC"));
  set_arguments({"vusk", "/c", "D:\\abcd"});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(terminal_dirs.macro_directory.view(), "d:\\");
  EXPECT_TRUE(dir.exists("set/abcd.MBC"));
  EXPECT_FALSE(dir.exists("mac/abcd.MBC"));
}

TEST_F(RunTest, FirstRunCreatesTheToolConfigAndNewSettingsGoToTheWriters) {
  // New settings have no log header, which only the binary macro writer
  // reports, ending the run.
  set_arguments({"vusk", "-c"});
  // The answers follow the order of ask_tool_config(): machine 1 is PC98, then left 8, right 12,
  // up 11 and down 10.
  script_keys({"1", "\x08", "\x0c", "\x0b", "\x0a"});
  EXPECT_EQ(run(), 1);
  EXPECT_BYTES(tool_config_file, dir.read("config/vusk/VUSK.CFG"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.host("prog")));
  const std::string shown = captured_console();
  EXPECT_TRUE(shown.starts_with(banner + std::string(texts::tool_config_not_found))) << escaped(shown);
  EXPECT_NE(shown.find(std::string(texts::terminal_config_not_found) + "\r\n"), std::string::npos);
  EXPECT_EQ(settings.memo_during.view(), texts::new_memo_during);
  EXPECT_TRUE(shown.ends_with(std::string(texts::look_for_the_cause) + "\r\n")) << escaped(shown);
  // Without HVQ.CFG the macro directory is empty. The settings file was written before the binary
  // macro failed, so an empty directory shows that neither half of the pair was put in place.
  EXPECT_TRUE(std::filesystem::is_empty(dir.host("here")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.host("mac")));
}

TEST_F(RunTest, EditorDecidesTheSave) {
  install();
  const std::string before = dir.read("mac/abcd.MAC");
  set_arguments({"vusk", "abcd", "-x"});
  script_keys({"q", "y", "n"});  // Quit, yes end, no save.
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(run_state.save_requested);
  EXPECT_FALSE(dir.exists("mac/abcd.MBC"));
  EXPECT_BYTES(before, dir.read("mac/abcd.MAC"));

  set_arguments({"vusk", "abcd"});
  script_keys({"q", "y", "y"});  // Quit, yes end, yes save.
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(run_state.save_requested);
  EXPECT_TRUE(dir.exists("mac/abcd.MBC"));
}

// Keys from a terminal, the console to a file: the editor would be unseen.
TEST_F(RunTest, EditorWithTheConsoleUnseenEndsBeforeAnyStep) {
  install();
  const std::string before = dir.read("mac/abcd.MAC");
  set_console_unseen(true);
  set_arguments({"vusk", "abcd"});
  script_keys({"q", "y", "y"});
  // Only the command line tells whether the editor is wanted, so it is read first and the banner
  // is already out when the run ends.
  EXPECT_EQ(run(), 1);
  EXPECT_BYTES(std::string(texts::editor_needs_terminal) + "\r\n", captured_errors());
  EXPECT_BYTES(banner, captured_console());  // Nothing after the banner, and no key read.
  EXPECT_EQ(keys_left(), 3u);
  EXPECT_BYTES(before, dir.read("mac/abcd.MAC"));

  set_arguments({"vusk", "-c", "abcd"});  // Without the editor the run goes on.
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(dir.exists("mac/abcd.MBC"));
}

TEST_F(RunTest, LogOptionRebuildsTheBoardList) {
  install();
  dir.write("here/today.log", "Board list\r\n   1: general  chat\r\n  12: program  code\r\n");
  set_arguments({"vusk", "-c", "abcd", "-LTODAY.LOG"});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(run_state.log_path.view(), "today.log");
  // Two numbered lines make two boards: the heading adds none, and the count does not follow the
  // highest number, 12.
  ASSERT_EQ(settings.board_count, 2);
  const std::string saved = dir.read("mac/abcd.MAC");
  EXPECT_NE(saved.find("program  code"), std::string::npos) << escaped(saved);
}

TEST_F(RunTest, FatalFailureStopsBeforeTheSave) {
  install();
  // First the settings file cannot be read, then, with good settings, the log. A failed save could
  // also give 1, so the missing output files are what show where the run stopped.
  set_arguments({"vusk", "-c", "missing"});
  EXPECT_EQ(run(), 1);
  set_arguments({"vusk", "-c", "abcd", "-Lmissing.log"});
  EXPECT_EQ(run(), 1);
  EXPECT_FALSE(dir.exists("mac/abcd.MBC"));
  EXPECT_FALSE(dir.exists("mac/missing.MAC"));
}

}  // namespace
