#include "driver/run.h"

#include "console/console.h"
#include "driver/run_state.h"
#include "settings/settings_record.h"

RunState run_state;
ToolConfig tool_config;
TerminalDirs terminal_dirs;

int run_vusk() {
  write_line("Vusk Utility    version 2.7");
  write_line();
  run_state = RunState{};
  tool_config = ToolConfig{};
  terminal_dirs = TerminalDirs{};
  reset_settings();
  return 0;
}
