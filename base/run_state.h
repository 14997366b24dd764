#pragma once
// The state of one run that every subsystem can reach: the run itself, the
// tool configuration (VUSK.CFG) and the terminal's directories (HVQ.CFG).
#include <cstdint>

#include "base/bounded_text.h"

enum class MachineKind : std::uint8_t { pc98 = 0, dos_v = 1 };

// Never written to any file.
struct RunState {
  LineText settings_path;          // Settings file named on the command line, lower-cased.
  LineText log_path;               // Log named by -L, lower-cased; empty: no import.
  bool command_line_mode = false;  // -C: no editor, save at once.
  bool detect_transcript = true;   // -X turns it off.
  bool save_requested = false;
};

struct ToolConfig {
  Text<4> version;  // From the file's marker line; the current one is "2.7".
  MachineKind machine = MachineKind::pc98;
  std::uint16_t key_left = 8;  // Key codes as read_key_code returns them.
  std::uint16_t key_right = 12;
  std::uint16_t key_up = 11;
  std::uint16_t key_down = 10;
};

struct TerminalDirs {
  Text<67> macro_directory;  // Empty or ending in "\\".
};

extern RunState run_state;
extern ToolConfig tool_config;
extern TerminalDirs terminal_dirs;
