/*
 * Runs the search for VUSK.CFG and HVQ.CFG, and the loading, asking and rewriting that follow it,
 * against real files in a scratch directory. The first two tests check the path rules alone; the
 * others share a fixture that points the working directory, the program path, XDG_CONFIG_HOME and
 * PATH at five known directories. Keys are scripted beforehand and console output is captured, so
 * a test can compare both the files written and the lines shown. The program's globals outlive a
 * call, so they are cleared before each test and wherever a second load must prove what came from
 * disk.
 */
#include "driver/config_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/sjis.h"
#include "hosts/scripted/scripted_host.h"
#include "tests/unit_support.h"
#include "base/machine_kind.h"
#include "driver/command_line.h"
#include "files/file_description_test_support.h"
#include "driver/terminal_dirs.h"
#include "driver/tool_config.h"
#include "settings/settings_record.h"
#include "texts.h"

namespace {

TEST(ConfigSearchTest, SeparatorRule) {
  // 0x95 and 0x81 are lead bytes of double-byte Shift-JIS characters. In "\x95\x5c" the 0x5C is
  // the second half of a character, so a separator is still needed, while in "\x95\x5c\\" a real
  // backslash follows it. A lead byte with nothing after it counts as an ordinary ending.
  const std::pair<std::string, bool> rows[] = {
      {"c:\\bin", true}, {"c:\\bin\\", false},  {"c:", false},
      {"\\", false},     {"\x95\x5c", true},    {"c:\\\x95\x5c", true},
      {"x\x95", true},   {"\x95\x5c\\", false}, {"a:\\b\x81", true},
  };
  for (const auto& [entry, separator] : rows) EXPECT_EQ(needs_separator(entry), separator) << escaped(entry);
}

TEST(ConfigSearchTest, ProgramDirectory) {
  // 3 + 63 + 1 = 67 bytes, exactly program_directory_limit. The last row has one letter more, 68
  // bytes, and must give an empty directory instead of a shortened one.
  const std::string dir67 = "Z:\\" + std::string(63, 'd') + "\\";
  const std::pair<std::string, std::string> rows[] = {
      {"Z:\\usr\\Bin\\VUSK", "Z:\\usr\\Bin\\"},
      {"a:vusk", "a:"},
      {"vusk", ""},
      {"", ""},
      {"Z:\\\x95\x5c\\vusk", "Z:\\\x95\x5c\\"},
      {dir67 + "vusk", dir67},
      {"Z:\\" + std::string(64, 'd') + "\\vusk", ""},  // Too long to hold: taken as unknown.
  };
  for (const auto& [program, directory] : rows) {
    reset_scripted_host();
    set_program_path(program);
    EXPECT_EQ(program_directory().view(), directory) << escaped(program);
  }
}

// Five directories: the current one, the program's, the user's
// configuration directory and two on PATH.
class ConfigSearchFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_host();
    // A drive mapping left in the environment of whoever runs the tests would change how DOS paths
    // resolve.
    for (char drive = 'C'; drive <= 'Y'; ++drive) ::unsetenv((std::string("VUSK_DRIVE_") + drive).c_str());
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    for (const char* name : {"here", "prog", "config/vusk", "path1", "path2"}) dir.make_directory(name);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    saved_config_ = config ? config : "";
    ::setenv("XDG_CONFIG_HOME", dir.host("config").c_str(), 1);
    ASSERT_EQ(::chdir(dir.host("here").c_str()), 0);
    set_program_path(dir.dos("prog\\vusk"));
    // Five entries: empty, path1, empty, path2 with a final slash, empty. The empty ones must be
    // skipped, not searched as a root directory, and the slash must not double the separator in
    // the path found.
    set_host_path(":" + dir.host("path1") + "::" + dir.host("path2") + "/:");
    run_state = RunState{};
    tool_config = ToolConfig{};
    terminal_dirs = TerminalDirs{};
    reset_settings();
  }
  void TearDown() override {
    set_host_path(saved_path_);
    if (saved_config_.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", saved_config_.c_str(), 1);
  }
  static void set_host_path(const std::string& value) { ::setenv("PATH", value.c_str(), 1); }
  // What find_config_file gives for a file in one of the directories.
  std::string found(const std::string& name) const { return std::string(lower_text(dir.dos(name)).view()); }

  ScratchDirectory dir;
  std::string saved_path_;
  std::string saved_config_;
};

TEST_F(ConfigSearchFilesTest, CurrentThenProgramThenUserThenPathInOrder) {
  const std::pair<const char*, const char*> places[] = {{"here", "here"},
                                                        {"prog", "prog"},
                                                        {"config/vusk", "config\\vusk"},
                                                        {"path1", "path1"},
                                                        {"path2", "path2"}};
  // Each place starts with a copy. Every round expects the copy of the highest remaining rank and
  // then deletes it, which lets the next place win; after the fifth round nothing is found.
  for (const auto& [host, dos] : places) dir.write(std::string(host) + "/VUSK.CFG", "");
  for (const auto& [host, dos] : places) {
    EXPECT_EQ(find_config_file("VUSK.CFG", true).view(), found(std::string(dos) + "\\VUSK.CFG"));
    EXPECT_EQ(find_config_file("HVQ.CFG", false).view(), "");
    std::filesystem::remove(dir.host(std::string(host) + "/VUSK.CFG"));
  }
  EXPECT_EQ(find_config_file("VUSK.CFG", true).view(), "");
}

TEST_F(ConfigSearchFilesTest, DirectoriesAreNoFiles) {
  // Both directories rank before path2, so the search must pass over them. Their lookup must not
  // count as failed either, because try_candidate would then end the run through cannot_search.
  dir.make_directory("here/VUSK.CFG");
  dir.make_directory("prog/VUSK.CFG");
  dir.write("path2/VUSK.CFG", "");
  EXPECT_EQ(find_config_file("VUSK.CFG", true).view(), found("path2\\VUSK.CFG"));
}

TEST_F(ConfigSearchFilesTest, ProgramOnAMappedDrive) {
  ::setenv("VUSK_DRIVE_C", dir.host("prog").c_str(), 1);
  set_program_path("C:\\VUSK.EXE");
  dir.write("prog/HVQ.CFG", "");
  EXPECT_EQ(find_config_file("HVQ.CFG", false).view(), "c:\\hvq.cfg");
  ::unsetenv("VUSK_DRIVE_C");
}

TEST_F(ConfigSearchFilesTest, MissingToolConfigIsAskedForAndCreatedInTheUsersDirectory) {
  // The first key chooses the machine, the other four are the arrow keys in the order left, right,
  // up, down. Their codes go into the file in decimal: "a" is 97, "d" is 100.
  script_keys({"2", "a", "b", "c", "d"});
  load_tool_config();
  EXPECT_EQ(tool_config.machine, MachineKind::dos_v);
  EXPECT_BYTES(
      "; Vusk.exe version 2.7\r\n\r\nmachine\t\tDOS/V\r\nkey_left\t97\r\n"
      "key_right\t98\r\nkey_up\t\t99\r\nkey_down\t100\r\n",
      dir.read("config/vusk/VUSK.CFG"));
  EXPECT_FALSE(dir.exists("prog/VUSK.CFG"));
  const std::string shown = captured_console();
  EXPECT_TRUE(shown.starts_with(std::string(texts::tool_config_not_found) + "\r\n\r\n" +
                                std::string(texts::ask_intro)))
      << escaped(shown);
  // The path is expected through dir.dos, not found, because a path built for a new file keeps its
  // case; the search lower-cases the paths it returns.
  EXPECT_TRUE(shown.ends_with(std::string(texts::tool_config_writing) + dir.dos("config\\vusk\\VUSK.CFG") +
                              "\" ... Wait\b\b\b\bCompleted\r\n"))
      << escaped(shown);
}

// Without a user's directory (neither XDG_CONFIG_HOME nor HOME) the new
// file goes beside the program, its name neither absolute nor lower-cased.
TEST_F(ConfigSearchFilesTest, MissingToolConfigBesideTheProgramWithoutAUsersDirectory) {
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  ::unsetenv("XDG_CONFIG_HOME");
  // A relative HOME is void; an unset one would send the search to the
  // password database's home, outside the test's directory.
  ::setenv("HOME", "not/absolute", 1);
  script_keys({"2", "a", "b", "c", "d"});
  // user_tool_config_path comes out empty here, so create_tool_config turns to the program's
  // directory, which is_own_directory has to accept first.
  load_tool_config();
  if (!saved_home.empty()) ::setenv("HOME", saved_home.c_str(), 1);
  EXPECT_EQ(dir.read("prog/VUSK.CFG").substr(0, 22), "; Vusk.exe version 2.7");
  EXPECT_TRUE(captured_console().ends_with(std::string(texts::tool_config_writing) +
                                           dir.dos("prog\\VUSK.CFG") + "\" ... Wait\b\b\b\bCompleted\r\n"))
      << escaped(captured_console());
}

// An installed program's directory takes no new file: VUSK.CFG goes to the
// user's configuration directory, made readable by the user alone.
TEST_F(ConfigSearchFilesTest, NewToolConfigInTheUsersDirectoryWhenTheProgramsTakesNone) {
  // With config gone, both levels have to be created, and the check below wants mode 0700 on each.
  std::filesystem::remove_all(dir.host("config"));
  set_program_path(dir.dos("gone\\vusk"));
  script_keys({"2", "a", "b", "c", "d"});
  load_tool_config();
  EXPECT_EQ(dir.read("config/vusk/VUSK.CFG").substr(0, 22), "; Vusk.exe version 2.7");
  for (const char* made : {"config", "config/vusk"}) {
    EXPECT_EQ(std::filesystem::status(dir.host(made)).permissions(), std::filesystem::perms::owner_all)
        << made;
  }
  const std::string shown = captured_console();
  EXPECT_TRUE(shown.ends_with(std::string(texts::tool_config_writing) + dir.dos("config\\vusk\\VUSK.CFG") +
                              "\" ... Wait\b\b\b\bCompleted\r\n"))
      << escaped(shown);
  // Found there by the next run, before the current directory is tried again.
  EXPECT_EQ(find_config_file("VUSK.CFG", true).view(), found("config\\vusk\\VUSK.CFG"));
}

TEST_F(ConfigSearchFilesTest, CurrentToolConfigIsOnlyRead) {
  dir.write("path1/VUSK.CFG", "; Vusk.exe version 2.7\r\nmachine DOS/V\r\nkey_up 1\r\n");
  load_tool_config();  // No key is scripted: a question would end the run.
  EXPECT_EQ(tool_config.machine, MachineKind::dos_v);
  EXPECT_EQ(tool_config.key_up, 1);
  EXPECT_BYTES(
      std::string(texts::tool_config_reading) + found("path1\\VUSK.CFG") + "\" ... Wait\b\b\b\bCompleted\r\n",
      captured_console());
}

TEST_F(ConfigSearchFilesTest, ToolConfigOfAnotherVersionIsUpdatedInPlace) {
  // One file names an older version, the other names none; neither equals program_version, so both
  // must lead to the questions. The user's directory holds no copy that could be read instead.
  for (std::string old_file : {"; Vusk.exe version 2.6\r\nkey_up 1\r\n", "machine DOS/V\r\n"}) {
    SCOPED_TRACE(escaped(old_file));
    dir.write("prog/VUSK.CFG", old_file);
    tool_config = ToolConfig{};
    take_captured_console();
    script_keys({"1", "l", "r", "u", "d"});
    load_tool_config();
    const std::string path = found("prog\\VUSK.CFG");
    const std::string shown = captured_console();
    EXPECT_NE(shown.find("Completed\r\n\r\n" + std::string(texts::tool_config_updating) + "\r\n\r\n" +
                         std::string(texts::ask_intro)),
              std::string::npos)
        << escaped(shown);
    EXPECT_TRUE(
        shown.ends_with(std::string(texts::tool_config_writing) + path + "\" ... Wait\b\b\b\bCompleted\r\n"))
        << escaped(shown);
    // Cleared and read back, so that the values below come from the file and not from the answers
    // still in memory.
    tool_config = ToolConfig{};
    read_tool_config(path);
    EXPECT_EQ(tool_config.version.view(), "2.7");
    EXPECT_EQ(tool_config.machine, MachineKind::pc98);
    EXPECT_EQ(tool_config.key_up, 'u');
  }
}

// An outdated VUSK.CFG that may not be replaced (read-only, or in a
// directory the user cannot write) is written to the user's directory, and
// the next run reads it there without asking again.
TEST_F(ConfigSearchFilesTest, OutdatedToolConfigThatCannotBeReplacedGoesToTheUsersDirectory) {
  const std::string old_file = "; Vusk.exe version 2.6\r\nmachine DOS/V\r\n";
  dir.write("prog/VUSK.CFG", old_file);
  // Read-only, which must make write_tool_config turn to the second path it is given, the one in
  // the user's directory.
  std::filesystem::permissions(dir.host("prog/VUSK.CFG"), std::filesystem::perms::owner_read);
  std::filesystem::remove_all(dir.host("config"));
  script_keys({"1", "l", "r", "u", "d"});
  load_tool_config();
  EXPECT_BYTES(old_file, dir.read("prog/VUSK.CFG"));
  EXPECT_EQ(dir.read("config/vusk/VUSK.CFG").substr(0, 22), "; Vusk.exe version 2.7");
  EXPECT_TRUE(captured_console().ends_with(std::string(texts::tool_config_writing) +
                                           dir.dos("config\\vusk\\VUSK.CFG") +
                                           "\" ... Wait\b\b\b\bCompleted\r\n"))
      << escaped(captured_console());

  tool_config = ToolConfig{};
  take_captured_console();
  load_tool_config();  // No key is scripted: a question would end the run.
  EXPECT_EQ(tool_config.version.view(), "2.7");
  EXPECT_EQ(tool_config.machine, MachineKind::pc98);
  EXPECT_EQ(tool_config.key_up, 'u');
  // Two reads are expected. The program's directory ranks before the user's, so the outdated file
  // is found first, and read_current_user_copy then reads the current one. The first path was
  // lower-cased by the search, the second is shown as built.
  EXPECT_BYTES(std::string(texts::tool_config_reading) + found("prog\\VUSK.CFG") +
                   "\" ... Wait\b\b\b\bCompleted\r\n" + std::string(texts::tool_config_reading) +
                   dir.dos("config\\vusk\\VUSK.CFG") + "\" ... Wait\b\b\b\bCompleted\r\n",
               captured_console());
}

TEST_F(ConfigSearchFilesTest, TerminalDirectories) {
  load_terminal_dirs();
  EXPECT_BYTES(std::string(texts::terminal_config_not_found) + "\r\n", take_captured_console());
  EXPECT_TRUE(terminal_dirs.macro_directory.empty());
  EXPECT_TRUE(settings.text_directory.empty());

  dir.write("path2/HVQ.CFG", "senddirectory c:\\up\r\nmacrodirectory c:\\mac\r\n");
  load_terminal_dirs();
  // The reader adds the final backslash: c:\mac becomes c:\mac\. The macro directory lands in
  // terminal_dirs, the send directory in settings.
  EXPECT_EQ(terminal_dirs.macro_directory.view(), "c:\\mac\\");
  EXPECT_EQ(settings.text_directory.view(), "c:\\up\\");
  EXPECT_BYTES(std::string(texts::terminal_config_reading) + found("path2\\HVQ.CFG") +
                   "\" ... Wait\b\b\b\bCompleted\r\n",
               captured_console());
}

// A file found by the search that is gone when it is opened ends the run
// with the reader's own message, not with a half-read configuration.
TEST_F(ConfigSearchFilesTest, FileGoneBetweenSearchAndRead) {
  dir.write("here/VUSK.CFG", "machine DOS/V\r\n");
  dir.write("here/HVQ.CFG", "macrodirectory c:\\mac\r\n");
  const LineText tool_path = find_config_file("VUSK.CFG", true);
  const LineText terminal_path = find_config_file("HVQ.CFG", false);
  std::filesystem::remove(dir.host("here/VUSK.CFG"));
  std::filesystem::remove(dir.host("here/HVQ.CFG"));

  try {
    read_tool_config(tool_path);
    // Reached only if the reader returns; under the scripted host the end of the program arrives
    // as a ProgramEnded exception.
    FAIL() << "a vanished VUSK.CFG was read";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exit_code, 1);
  }
  // The host name is in lower case too, since it follows the lower-cased path from the search,
  // although the file was written as VUSK.CFG.
  EXPECT_BYTES("\r\n" + std::string(texts::tool_config_cannot_open) + "\r\n" +
                   file_named_line(tool_path.view(), dir.host("here/vusk.cfg")),
               take_captured_console());
  // The file said DOS/V, so a machine still at its reset value shows that nothing of it was taken
  // in.
  EXPECT_EQ(tool_config.machine, MachineKind::pc98);

  try {
    read_terminal_dirs(terminal_path);
    FAIL() << "a vanished HVQ.CFG was read";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exit_code, 1);
  }
  EXPECT_BYTES("\r\n\aError: " + std::string(terminal_path.view()) +
                   std::string(texts::terminal_config_cannot_open_tail) + "\r\n" +
                   file_named_line(terminal_path.view(), dir.host("here/hvq.cfg")),
               take_captured_console());
  EXPECT_TRUE(terminal_dirs.macro_directory.empty());
}

}  // namespace
