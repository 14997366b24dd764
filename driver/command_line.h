#pragma once
// The command line: options introduced by "-" or "/" (case-insensitive)
// and one settings file name.
//
//   -?      usage text, exit code 1
//   -C      command-line mode: no editor, save at once
//   -Lxxx   build the board list from the log xxx
//   -X      do not look for the transcript driver
//
// and, for Linux users, --help (or -h) and --version, which answer in
// English on their own and end the run before anything else.

#include "base/bounded_text.h"

// What the command line asks of this run; never written to any file. The
// driver hands its parts to the rooms that use them.
struct RunState {
  LineText settings_path;          // Settings file named on the command line, lower-cased.
  LineText log_path;               // Log named by -L, lower-cased; empty: no import.
  bool command_line_mode = false;  // -C: no editor, save at once.
  bool detect_transcript = true;   // -X turns it off.
  bool save_requested = false;
};

extern RunState run_state;

// --help, -h or --version anywhere among the arguments: the English usage
// or the version on the standard output, then exit code 0 (the first of
// them wins). Otherwise nothing happens.
void answer_help_or_version();
// Reads every argument into run_state; -? ends the program.
void read_command_line();
// The usage text, then end of the program with exit code 1.
[[noreturn]] void print_usage();
