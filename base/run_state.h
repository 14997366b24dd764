#pragma once
// The state of one run that every subsystem can reach, and the machine kinds
// VUSK.CFG names.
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

extern RunState run_state;
