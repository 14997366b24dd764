// The clock and the transcript driver of the real hosts (POSIX and the
// browser page); the scripted host sets its own clock.
#include <time.h>

#include "terminal/process.h"

// The host's local time.
ClockReading read_clock() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,        local.tm_min,     local.tm_sec};
}

// No resident transcript driver can exist, nor an interrupt vector to ask.
bool read_transcript_signature(char*) { return false; }
