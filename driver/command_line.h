#pragma once
// The command line: options introduced by "-" or "/" (case-insensitive)
// and one settings file name.
//
//   -?      usage text, exit code 1
//   -C      command-line mode: no editor, save at once
//   -Lxxx   build the board list from the log xxx
//   -X      do not look for the transcript driver

// Reads every argument into run_state; -? ends the program.
void read_command_line();
// The usage text, then end of the program with exit code 1.
[[noreturn]] void print_usage();
