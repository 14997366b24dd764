/*
 * Defines the run's shared global objects, one of each, with static lifetime.
 */
#include "base/run_state.h"

RunState run_state;
ToolConfig tool_config;
TerminalDirs terminal_dirs;
