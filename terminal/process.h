#pragma once
// The process seam: how the program starts and ends on its host, the clock
// and the transcript driver. Each host (hosts/) implements it, chosen at
// link time; the scripted host of the tests throws ProgramEnded instead of
// ending.

// Takes over the console (raw mode on a terminal, signal handlers) and keeps
// the arguments. Called once, first thing.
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
