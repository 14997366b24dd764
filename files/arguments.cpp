// The arguments of the command line the host kept (terminal/process.h), in
// DOS form, without the host's own option --cd.
#include <fcntl.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "files/dos_view.h"
#include "files/files.h"
#include "files/image_drive.h"
#include "terminal/process.h"

namespace {

constexpr std::string_view cd_option = "--cd";

// The word that --cd names (the next word, or what follows "--cd="); the
// words of the option itself are not arguments. The last --cd counts.
std::vector<int> argument_words(std::string_view& directory) {
  std::vector<int> words;
  for (int i = 1; i < command_line_count(); ++i) {
    std::string_view word = command_line_word(i);
    if (word == cd_option && i + 1 < command_line_count()) {
      directory = command_line_word(++i);
    } else if (word.starts_with("--cd=")) {
      directory = word.substr(cd_option.size() + 1);
    } else {
      words.push_back(i);
    }
  }
  return words;
}

std::vector<int> argument_words() {
  std::string_view ignored;
  return argument_words(ignored);
}

}  // namespace

int argument_count() { return static_cast<int>(argument_words().size()); }

bool argument_text(int index, LineText& out) {
  out.clear();
  std::vector<int> words = argument_words();
  if (index < 1 || index > static_cast<int>(words.size())) return true;
  return dos_argument(command_line_word(words[static_cast<std::size_t>(index) - 1]), out);
}

bool change_to_named_directory(LineText& named) {
  std::string_view directory;
  argument_words(directory);
  named.clear();
  if (directory.data() == nullptr) return true;
  if (!dos_argument(directory, named) || named.empty()) {
    named.assign(directory.substr(0, LineText::capacity));
    return false;
  }
  ImageDrive* drive = nullptr;
  std::vector<std::string> names;
  if (image_path(named.view(), drive, names)) return set_image_current_directory(*drive, names);
  DosEntry found;
  if (!find_dos_entry(named.view(), EntryUse::directory, found)) return false;
  int here = ::openat(found.directory.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool changed = here >= 0 && ::fchdir(here) == 0;
  if (here >= 0) ::close(here);
  return changed;
}
