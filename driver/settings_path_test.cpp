#include "driver/settings_path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit_support.h"
#include "driver/command_line.h"
#include "texts.h"
#include "driver/terminal_dirs.h"

namespace {

struct PathRow {
  std::string macro_directory;  // Before, as HVQ.CFG left it.
  std::string argument;         // As the command line left it, lower-cased.
  std::string settings_path;
  std::string macro_directory_after;
};

void complete(const std::string& macro_directory, const std::string& argument) {
  terminal_dirs.macro_directory.assign(macro_directory);
  run_state.settings_path.assign(argument);
  complete_settings_path();
}

TEST(SettingsPathTest, NameRules) {
  const std::string mac = "c:\\hvq\\mac\\";
  const std::string dir67 = "z:\\" + std::string(63, 'd') + "\\";
  const std::string long_name(191, 'n');
  const PathRow rows[] = {
      {mac, "abc", "c:\\hvq\\mac\\abc.mac", mac},
      {mac, "abc.txt", "c:\\hvq\\mac\\abc.txt", mac},
      {mac, "abc.mac", "c:\\hvq\\mac\\abc.mac", mac},
      {mac, "abc.", "c:\\hvq\\mac\\abc.", mac},
      {mac, "d:\\set\\abc", "d:\\set\\abc.mac", "d:\\set\\"},
      {mac, "d:\\set\\abc.x", "d:\\set\\abc.x", "d:\\set\\"},
      {mac, "a:abc", "a:abc.mac", "a:"},
      {mac, "..\\x.y\\abc", "..\\x.y\\abc.mac", "..\\x.y\\"},  // A "." of the directory is no extension.
      {mac,
       "\x95\x5c"
       "abc",
       "c:\\hvq\\mac\\\x95\x5c"
       "abc.mac",
       mac},  // That 0x5C is no separator.
      {"", "abc", "abc.mac", ""},
      {"", dir67 + "abc", dir67 + "abc.mac", dir67},
      {std::string(60, 'm'), long_name, std::string(60, 'm') + long_name + ".mac", std::string(60, 'm')},
  };
  for (const PathRow& row : rows) {
    SCOPED_TRACE(row.argument);
    complete(row.macro_directory, row.argument);
    EXPECT_EQ(run_state.settings_path.view(), row.settings_path);
    EXPECT_EQ(terminal_dirs.macro_directory.view(), row.macro_directory_after);
  }
}

TEST(SettingsPathTest, NamesThatWouldBeCutEndTheRun) {
  // A 68-byte directory cannot become the macro directory, and a name that
  // no longer fits once completed would read some other file.
  const std::string rows[][2] = {
      {"", "z:\\" + std::string(64, 'd') + "\\abc"},
      {std::string(60, 'm'), std::string(192, 'n')},
      {"", std::string(252, 'n')},
  };
  for (const auto& row : rows) {
    reset_scripted_host();
    EXPECT_EQ(exit_code_of([&] { complete(row[0], row[1]); }), 1) << row[1];
    EXPECT_BYTES(std::string(texts::settings_name_too_long) + "\r\n", captured_console());
  }
}

}  // namespace
