// How the real hosts (POSIX and the browser page) end the program; the
// scripted host throws instead, for a test to catch.
#include <cstdio>
#include <cstdlib>

#include "terminal/console_session.h"
#include "terminal/process.h"

void end_program(int exit_code) {
  run_ending_cleanup();  // A save that did not go in place leaves nothing.
  finish_console_output();
  device_restore();
  std::exit(exit_code);
}

void runtime_error(int code) {
  run_ending_cleanup();
  finish_console_output();
  device_restore();
  std::fprintf(stderr, "Runtime error %d\r\n", code);
  std::exit(code);
}
