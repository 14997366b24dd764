#pragma once
// The process seam: how the program starts and ends on its host, the clock
// and the transcript driver. Each host (hosts/) implements it, chosen at
// link time, but for the part that is the same everywhere (below); the
// scripted host of the tests throws ProgramEnded instead of ending.

// Takes over the console (raw mode on a terminal, signal handlers) and keeps
// the arguments (keep_command_line). Called once, first thing.
void host_start(int argc, char** argv);
// Restores the terminal and ends the program with exit_code. The scripted
// host throws ProgramEnded instead, for a test to catch.
[[noreturn]] void end_program(int exit_code);
// "Runtime error <code>" on the standard error, then end_program(code).
[[noreturn]] void runtime_error(int code);

struct ClockReading {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
ClockReading read_clock();

// The nine bytes at offset 0x103 of the handler segment of interrupt 0xF9;
// false where no interrupt vector can be asked (always, on this host).
bool read_transcript_signature(char bytes[9]);

// ---- The part that is the same on every host (terminal/process.cpp) -----

// The command line as the host received it, program name first; files/
// gives its arguments to the program in DOS form.
void keep_command_line(int argc, char** argv);
int command_line_count();
// Word index (0 to command_line_count() - 1) of the command line.
const char* command_line_word(int index);

// What every ending of the program does first: end_program, runtime_error
// and, in its handler, each signal that ends the program. A save (files/)
// sets it, so that a save that did not go in place leaves nothing: the
// hosts' endings stand below files/ and cannot call it themselves. It must
// be safe in a signal handler. Setting it again replaces the one before.
using EndingCleanup = void (*)();
void set_ending_cleanup(EndingCleanup cleanup);
// Calls the cleanup set, if any; safe in a signal handler.
void run_ending_cleanup();
