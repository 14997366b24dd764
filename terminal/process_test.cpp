#include "terminal/process.h"

#include <gtest/gtest.h>

#include <string>

#include "hosts/scripted/scripted_host.h"
#include "tests/unit_support.h"

namespace {

int cleanups_run = 0;

void count_cleanup() { ++cleanups_run; }

// Each ending, as a step that ends the program, with the exit code it gives.
struct Ending {
  const char* name;
  void (*end)();
  int exit_code;
};

const Ending endings[] = {
    {"end_program", [] { end_program(3); }, 3},
    {"runtime_error", [] { runtime_error(101); }, 101},
    {"end_with_error_line", [] { end_with_error_line("\aError", 1); }, 1},
};

}  // namespace

TEST(Process, KeepsTheCommandLineWordByWord) {
  reset_scripted_host();
  char program[] = "vusk", option[] = "-c", name[] = "abcd";
  char* words[] = {program, option, name, nullptr};
  keep_command_line(3, words);
  EXPECT_EQ(command_line_count(), 3);
  EXPECT_STREQ(command_line_word(0), "vusk");
  EXPECT_STREQ(command_line_word(2), "abcd");
  EXPECT_EQ(command_line_word(3), nullptr);
  EXPECT_EQ(command_line_word(-1), nullptr);
  reset_scripted_host();
  EXPECT_EQ(command_line_count(), 0);
  EXPECT_EQ(command_line_word(0), nullptr);
}

// The cleanup set (a save's removal of its unfinished file) runs once at
// every ending, before the program is gone; none set, none runs.
TEST(Process, EveryEndingRunsTheCleanupSet) {
  for (const Ending& ending : endings) {
    reset_scripted_host();
    cleanups_run = 0;
    set_ending_cleanup(count_cleanup);
    EXPECT_EQ(exit_code_of(ending.end), ending.exit_code) << ending.name;
    EXPECT_EQ(cleanups_run, 1) << ending.name;
    set_ending_cleanup(nullptr);
    EXPECT_EQ(exit_code_of(ending.end), ending.exit_code) << ending.name;
    EXPECT_EQ(cleanups_run, 1) << ending.name;
  }
}
