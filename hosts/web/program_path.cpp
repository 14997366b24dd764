// The program's place in the browser page, and its files' creation mask.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/dos_view.h"
#include "files/files.h"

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

namespace {

// The browser's C library starts with the file creation mask 0777, under
// which every new file would get mode 0; the usual mask of a shell instead.
[[gnu::constructor]] void set_file_creation_mask() { ::umask(022); }

}  // namespace
