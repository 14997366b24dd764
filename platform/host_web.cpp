// What the browser page's host gives besides the terminal: the program's
// place, the clock, the transcript driver.
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/dos_view.h"
#include "platform/host.h"

// The program has no file of its own in the page. It stands in the current
// directory (in the folder the user picked), so that a VUSK.CFG the
// program asks for is created there, beside HVQ.CFG, and found next time.
void program_path(LineText& out) {
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) {
    out.clear();
    return;
  }
  std::string self = here;
  if (self.back() != '/') self += '/';
  dos_path_of(self + "VUSK.EXE", out);
}

// The browser's local time.
ClockReading read_clock() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec};
}

bool read_transcript_signature(char*) { return false; }

namespace {

// The browser's C library starts with the file creation mask 0777, under
// which every new file would get mode 0; the usual mask of a shell instead.
[[gnu::constructor]] void set_file_creation_mask() { ::umask(022); }

}  // namespace
