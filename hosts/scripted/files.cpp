// The host of the unit tests, its files part: the program path a test
// sets, and a reset of the whole host. The files themselves are real files
// in the tests' temporary directories, reached through files/ as on a real
// host.
#include <string>

#include "files/dos_view.h"
#include "files/files.h"
#include "hosts/scripted/scripted_host.h"

namespace {

std::string program_file;

}  // namespace

void reset_scripted_host() {
  forget_open_drives();
  program_file.clear();
  reset_scripted_terminal();
}

void set_program_path(std::string_view dos_path) { program_file.assign(dos_path); }

void program_path(LineText& out) { out.assign(program_file); }
