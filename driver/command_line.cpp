#include "driver/command_line.h"

#include "console/console.h"
#include "base/sjis.h"
#include "base/run_state.h"
#include "terminal/process.h"
#include "files/files.h"
#include "texts.h"

namespace {

// Every test is made on every option text; none excludes the others, and
// an option text that passes none (such as "cx") is ignored.
void apply_option(std::string_view option) {
  if (option == "?") print_usage();
  if (option == "c") run_state.command_line_mode = true;
  if (option.starts_with("l")) run_state.log_path.assign(option.substr(1));
  if (option == "x") run_state.detect_transcript = false;
}

// A name too long for its text is refused whole: cut short, it would name
// some other file. Other options are ignored anyway.
void refuse_long_argument(std::string_view option) {
  if (option.empty()) {
    if (run_state.settings_path.empty()) fail(texts::settings_name_too_long);
  } else if (option.size() == 2 && (option[1] == 'l' || option[1] == 'L')) {
    fail(texts::log_name_too_long);
  }
}

}  // namespace

void read_command_line() {
  LineText argument;
  for (int i = 1; i <= argument_count(); ++i) {
    if (!argument_text(i, argument)) {
      refuse_long_argument(argument);
      continue;
    }
    if (!argument.empty() && (argument.at(0) == '-' || argument.at(0) == '/')) {
      apply_option(lower_text(argument.view().substr(1)));
    } else if (run_state.settings_path.empty()) {
      run_state.settings_path = lower_text(argument);
    }
  }
}

void print_usage() {
  write_line(texts::usage_1);
  write_line(texts::usage_2);
  write_line();
  write_line(texts::usage_4);
  write_line(texts::usage_5);
  write_line(texts::usage_6);
  write_line(texts::usage_7);
  write_line(texts::usage_8);
  end_program(1);
}
