#include "driver/config_search.h"

#include "console/console.h"
#include "base/sjis.h"
#include "base/run_state.h"
#include "base/version.h"
#include "driver/terminal_dirs.h"
#include "driver/tool_config.h"
#include "files/files.h"
#include "texts.h"

namespace {

// The absolute path of directory + name (with a "\\" between them when
// separator is set) when that is a file to trust. A candidate too long for a
// path, made relative or absolute, is not tried: cut short it would name
// some other file.
bool try_candidate(std::string_view directory, bool separator, std::string_view name, LineText& found) {
  std::size_t length = directory.size() + (separator ? 1 : 0) + name.size();
  if (length > LineText::capacity) return false;
  LineText candidate(directory);
  if (separator) candidate.push_back('\\');
  candidate.append(name);
  return is_existing_file(candidate) && absolute_path(candidate, found);
}

bool search_path_variable(std::string_view name, LineText& found) {
  std::string_view rest = path_variable();
  while (!rest.empty()) {
    std::size_t cut = rest.find(';');
    std::string_view entry = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    // An empty entry names no directory (it would otherwise stand for the
    // root of the current drive).
    if (entry.empty()) continue;
    if (try_candidate(entry, needs_separator(entry), name, found)) return true;
  }
  return false;
}

LineText user_directory() {
  LineText directory;
  user_config_directory(directory);
  return directory;
}

// The current directory is tried again before PATH, as the DOS program's
// own search did. with_user_directory: the user's configuration directory
// right after the program's, where an installed program keeps VUSK.CFG.
bool search(std::string_view name, bool with_user_directory, LineText& found) {
  LineText program = program_directory();
  LineText user = with_user_directory ? user_directory() : LineText{};
  return try_candidate({}, false, name, found) || try_candidate(program, false, name, found) ||
         (!user.empty() && try_candidate(user, false, name, found)) ||
         try_candidate({}, false, name, found) || search_path_variable(name, found);
}

// Beside the program, or in the user's configuration directory when the
// program's directory takes no new file (a program installed system-wide).
LineText new_tool_config_path() {
  LineText directory = program_directory();
  LineText user = user_directory();
  bool use_user = !is_writable_directory(directory) && !user.empty() &&
                  user.size() + 8 <= LineText::capacity && make_private_directory(user);
  LineText path(use_user ? user : directory);
  path.append("VUSK.CFG");
  return path;
}

}  // namespace

bool needs_separator(std::string_view entry) { return final_separator(entry) == '\0'; }

LineText program_directory() {
  LineText program;
  program_path(program);
  std::size_t length = directory_part_length(program);
  if (length > program_directory_limit) return LineText{};
  program.cut(length);
  return program;
}

LineText find_config_file(std::string_view name, bool with_user_directory) {
  LineText found;
  if (!search(name, with_user_directory, found)) return LineText{};
  return lower_text(found);
}

void load_tool_config() {
  LineText path = find_config_file("VUSK.CFG", true);
  if (!path.empty()) {
    read_tool_config(path);
    if (tool_config.version == program_version) return;
    write_line();
    write_line(texts::tool_config_updating);
    ask_tool_config();
    write_tool_config(path);
    return;
  }
  write_line(texts::tool_config_not_found);
  ask_tool_config();
  write_tool_config(new_tool_config_path());
}

void load_terminal_dirs() {
  LineText path = find_config_file("HVQ.CFG", false);
  if (path.empty()) {
    write_line(texts::terminal_config_not_found);
    return;
  }
  read_terminal_dirs(path);
}
