#include "driver/run.h"

#include "base/version.h"
#include "console/console.h"
#include "driver/command_line.h"
#include "driver/config_search.h"
#include "driver/terminal_dirs.h"
#include "driver/tool_config.h"
#include "driver/settings_path.h"
#include "editor/settings_pages.h"
#include "import/board_import.h"
#include "settings/binary_macro.h"
#include "settings/settings_reader.h"
#include "settings/settings_record.h"
#include "settings/settings_writer.h"
#include "texts.h"
#include "terminal/keyboard.h"
#include "files/files.h"

namespace {

// Both files are complete before either replaces its old one, and the two
// renames follow each other: the terminal never finds a new settings file
// beside an old binary macro, not even when the console has gone away.
void save_settings_pair() {
  begin_file_pair();
  write_settings_file(terminal_dirs.macro_directory.view());
  write_binary_macro(terminal_dirs.macro_directory.view());
  LineText failed;
  if (!place_file_pair(failed)) fail_on_file(failed, texts::settings_cannot_write, texts::look_for_the_cause);
}

}  // namespace

int run_vusk() {
  answer_help_or_version();
  write_text("Vusk Utility    version ");
  write_line(program_version);
  write_line();
  run_state = RunState{};
  tool_config = ToolConfig{};
  use_tool_config();
  terminal_dirs = TerminalDirs{};
  reset_settings();
  LineText named_directory;
  if (!change_to_named_directory(named_directory))
    fail_on_file(named_directory, texts::current_directory_not_found);
  read_command_line();
  if (!run_state.command_line_mode) {
    // Keys would be read on a screen nobody sees; before the terminal changes.
    if (console_unseen()) end_with_error_line(texts::editor_needs_terminal, 1);
    set_keyboard_mode(KeyboardMode::typed_ahead);  // Keys typed during the start stay keys.
  }
  load_tool_config();
  use_tool_config();
  load_terminal_dirs();
  if (!run_state.settings_path.empty()) {
    complete_settings_path();
    // A save killed between its two renames is finished before the pair is read.
    finish_interrupted_pair(run_state.settings_path.view());
    read_settings_file(run_state.settings_path, run_state.command_line_mode);
  } else {
    apply_new_settings();
  }
  if (!run_state.log_path.empty()) build_board_list(run_state.log_path);
  run_state.save_requested = run_state.command_line_mode || edit_first_page(run_state.detect_transcript);
  if (run_state.save_requested) save_settings_pair();
  return 0;
}
