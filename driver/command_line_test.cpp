/*
 * Checks how read_command_line fills run_state, how -? ends the run, and what happens to arguments
 * longer than a LineText. The tests hand their arguments to the scripted host through read, which
 * starts from a fresh run_state, and then compare the global or the captured console. The console
 * text outlives one round of a loop, so loops that compare it empty it first.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/unit_support.h"
#include "texts.h"

namespace {

// One command line and the run_state expected from it. save_requested has no column, since no
// argument sets it; the loop expects false throughout.
struct CommandLineRow {
  std::initializer_list<const char*> arguments;  // After the program name.
  std::string settings_path;
  std::string log_path;
  bool command_line_mode;
  bool detect_transcript;
};

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_host();
    run_state = RunState{};
  }
  void read(std::initializer_list<const char*> arguments) {
    std::vector<std::string> texts{"vusk"};
    for (const char* a : arguments) texts.emplace_back(a);
    // Without this, a row would inherit the settings name of the row before, as the first name
    // read is kept.
    run_state = RunState{};
    set_argument_texts(texts);
    read_command_line();
  }
  // set_arguments takes a brace list only; build one of up to six.
  static void set_argument_texts(const std::vector<std::string>& t) {
    // The pointers lead into the caller's vector, which read keeps alive until read_command_line
    // has returned.
    auto at = [&](std::size_t i) { return t[i].c_str(); };
    switch (t.size()) {
      case 1:
        set_arguments({at(0)});
        break;
      case 2:
        set_arguments({at(0), at(1)});
        break;
      case 3:
        set_arguments({at(0), at(1), at(2)});
        break;
      case 4:
        set_arguments({at(0), at(1), at(2), at(3)});
        break;
      case 5:
        set_arguments({at(0), at(1), at(2), at(3), at(4)});
        break;
      default:
        // A failed ASSERT leaves the function, so t[5] is not touched in a shorter vector. Six
        // texts are the program name and five arguments; a longer row needs a further case.
        ASSERT_EQ(t.size(), 6u);
        set_arguments({at(0), at(1), at(2), at(3), at(4), at(5)});
        break;
    }
  }
};

TEST_F(CommandLineTest, OptionsAndTheSettingsName) {
  // Options match whole, except -L: "-cx" and "--c" do nothing, while "-l?" names a log "?" and
  // shows no usage text. Of two settings names the first stays, of two logs the last.
  const CommandLineRow rows[] = {
      {{}, "", "", false, true},
      {{"-C"}, "", "", true, true},
      {{"-c"}, "", "", true, true},
      {{"/c"}, "", "", true, true},
      {{"-cx"}, "", "", false, true},
      {{"--c"}, "", "", false, true},
      {{"-"}, "", "", false, true},
      {{"/"}, "", "", false, true},
      {{"-x"}, "", "", false, false},
      {{"/X"}, "", "", false, false},
      {{"-L"}, "", "", false, true},
      {{"-LC:\\LOG\\TODAY.LOG"}, "", "c:\\log\\today.log", false, true},
      {{"/lToday.Log"}, "", "today.log", false, true},
      {{"-Lfirst", "-Lsecond"}, "", "second", false, true},
      {{"-Lfirst", "-L"}, "", "", false, true},
      {{"-l?"}, "", "?", false, true},
      {{"ABC", "DEF"}, "abc", "", false, true},
      {{"", "Abc"}, "abc", "", false, true},
      {{"アBC.MAC"},
       "\x83\x41"
       "bc.mac",
       "",
       false,
       true},  // The second byte of ア is no letter.
      {{"-c", "D:\\Set\\ABC", "-X", "-Llog", "other"}, "d:\\set\\abc", "log", true, false},
  };
  for (const CommandLineRow& row : rows) {
    std::string trace;
    for (const char* a : row.arguments) trace += std::string("«") + a + "» ";
    SCOPED_TRACE(trace);
    read(row.arguments);
    EXPECT_EQ(run_state.settings_path.view(), row.settings_path);
    EXPECT_EQ(run_state.log_path.view(), row.log_path);
    EXPECT_EQ(run_state.command_line_mode, row.command_line_mode);
    EXPECT_EQ(run_state.detect_transcript, row.detect_transcript);
    EXPECT_FALSE(run_state.save_requested);
  }
}

TEST_F(CommandLineTest, QuestionMarkShowsTheUsage) {
  const std::string usage = std::string(texts::usage_1) + "\r\n" + std::string(texts::usage_2) + "\r\n\r\n" +
                            std::string(texts::usage_4) + "\r\n" + std::string(texts::usage_5) + "\r\n" +
                            std::string(texts::usage_6) + "\r\n" + std::string(texts::usage_7) + "\r\n" +
                            std::string(texts::usage_8) + "\r\n";
  for (auto arguments : {std::initializer_list<const char*>{"-?"}, {"/?"}, {"-c", "abc", "-?", "def"}}) {
    // Drops the usage text of the round before, which would otherwise stand in front of this one.
    take_captured_console();
    EXPECT_EQ(exit_code_of([&] { read(arguments); }), 1);
    EXPECT_BYTES(usage, captured_console());
  }
}

// Cut short, a name would read (and later overwrite) some other file.
TEST_F(CommandLineTest, NamesTooLongAreRefusedNotCut) {
  const std::string fits(255, 'a');
  const std::string too_long(256, 'a');
  // Both limits count the introducer and the letter: 2 + 253 = 255 bytes still fit, 2 + 254 = 256
  // do not.
  const std::string log_fits = "-L" + std::string(253, 'b');
  const std::string log = "-L" + std::string(254, 'b');
  const std::string option = "-c" + too_long;
  const struct {
    std::initializer_list<const char*> arguments;
    std::string_view message;  // Empty: read, no message.
  } rows[] = {
      {{too_long.c_str()}, texts::settings_name_too_long},
      {{log.c_str()}, texts::log_name_too_long},
      {{"abc", log.c_str()}, texts::log_name_too_long},
      {{"abc", too_long.c_str()}, {}},  // A second name is ignored anyway.
      {{option.c_str(), "abc"}, {}},    // So is an unknown option: not taken for -c.
      {{fits.c_str(), log_fits.c_str()}, {}},
  };
  for (const auto& row : rows) {
    take_captured_console();
    int code = exit_code_of([&] { read(row.arguments); });
    // exit_code_of gives -1 when the run was not ended, so a row without a message expects the
    // reading to finish.
    EXPECT_EQ(code, row.message.empty() ? -1 : 1);
    EXPECT_EQ(escaped(captured_console()),
              row.message.empty() ? "" : escaped(std::string(row.message) + "\r\n"));
    // Guards the row of "-c" with 256 letters behind it: cut down to its first two characters it
    // would switch this mode on.
    EXPECT_FALSE(run_state.command_line_mode);
  }
}

}  // namespace
