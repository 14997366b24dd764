// The host of the unit tests, its files part: the program path a test
// sets, the files it was told a save put into an image, and a reset of the
// whole host. The files themselves are real files
// in the tests' temporary directories, reached through files/ as on a real
// host.
#include <string>
#include <utility>
#include <vector>

#include "files/dos_view.h"
#include "files/files.h"
#include "hosts/scripted/scripted_host.h"

namespace {

std::string program_file;
std::vector<std::pair<std::string, std::string>> told_saved;

}  // namespace

void reset_scripted_host() {
  forget_open_drives();
  program_file.clear();
  told_saved.clear();
  reset_scripted_terminal();
}

void set_program_path(std::string_view dos_path) { program_file.assign(dos_path); }

void program_path(LineText& out) { out.assign(program_file); }

void saved_into_image(std::string_view dos_path, std::string_view bytes) {
  told_saved.emplace_back(dos_path, bytes);
}

const std::vector<std::pair<std::string, std::string>>& files_told_saved_into_image() { return told_saved; }
