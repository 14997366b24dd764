#include "driver/run.h"

#include "console/console.h"
#include "driver/command_line.h"
#include "driver/config_search.h"
#include "driver/run_state.h"
#include "driver/settings_path.h"
#include "settings/settings_record.h"

int run_vusk() {
  write_line("Vusk Utility    version 2.7");
  write_line();
  run_state = RunState{};
  tool_config = ToolConfig{};
  terminal_dirs = TerminalDirs{};
  reset_settings();
  read_command_line();
  load_tool_config();
  load_terminal_dirs();
  if (!run_state.settings_path.empty()) {
    complete_settings_path();
  } else {
    apply_new_settings();
  }
  return 0;
}
