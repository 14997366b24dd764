#include "driver/config_search.h"

#include "console/console.h"
#include "base/sjis.h"
#include "driver/command_line.h"
#include "base/version.h"
#include "driver/terminal_dirs.h"
#include "driver/tool_config.h"
#include "files/files.h"
#include "texts.h"
#include "terminal/keyboard.h"

namespace {

// The absolute path of directory + name (with a "\\" between them when
// separator is set) when that is a file to trust. A candidate too long for a
// path, made relative or absolute, is not tried: cut short it would name
// some other file.
// A candidate the system failed to look up (out of descriptors or memory,
// a disk error) may be there: taken for missing, it would bring the
// first-run questions or another directory's file. The search ends with
// the file's cannot-open lines.
[[noreturn]] void cannot_search(std::string_view name, std::string_view candidate) {
  if (name == "VUSK.CFG") fail_to_open(candidate, texts::tool_config_cannot_open);
  terminal_config_cannot_open(candidate);
}

bool try_candidate(std::string_view directory, bool separator, std::string_view name, LineText& found) {
  std::size_t length = directory.size() + (separator ? 1 : 0) + name.size();
  if (length > LineText::capacity) return false;
  LineText candidate(directory);
  if (separator) candidate.push_back('\\');
  candidate.append(name);
  if (is_existing_file(candidate)) return absolute_path(candidate, found);
  if (lookup_failed()) cannot_search(name, candidate);
  return false;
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

// VUSK.CFG in the user's configuration directory; empty when there is
// none or the path does not fit.
LineText user_tool_config_path() {
  LineText path = user_directory();
  if (path.empty() || path.size() + 8 > LineText::capacity) return LineText{};
  path.append("VUSK.CFG");
  return path;
}

// An outdated VUSK.CFG that could not be rewritten where it was found was
// written to the user's directory instead: a current one there is read.
bool read_current_user_copy(std::string_view found) {
  LineText user = user_tool_config_path();
  if (user.empty() || lower_text(user) == found || !is_existing_file(user)) return false;
  read_tool_config(user);
  return tool_config.version == program_version;
}

// A new VUSK.CFG goes where Linux programs keep theirs, unless the
// program's directory already holds one; beside the program when the
// user's directory cannot be made, but only into a program directory of
// the user's own (never root's /usr/bin for a user, say).
void create_tool_config() {
  LineText directory = program_directory();
  LineText beside = directory;
  beside.append("VUSK.CFG");
  LineText user = user_tool_config_path();
  bool own_beside = is_own_directory(directory);
  if (is_existing_file(beside) || (user.empty() && own_beside)) {
    write_tool_config(beside);
    return;
  }
  if (user.empty()) fail_to_open(beside, texts::tool_config_cannot_open);
  make_private_directory(user.view().substr(0, user.size() - 8));
  write_tool_config(user, own_beside ? beside.view() : std::string_view{});
}

// The lines that say where VUSK.CFG was written stay readable for a moment
// before the editor's first page clears the screen; a key ends the pause
// and is the editor's first key.
constexpr int written_lines_pause_ms = 1000;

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
  if (path.empty()) {
    write_line(texts::tool_config_not_found);
    ask_tool_config();
    create_tool_config();
  } else {
    read_tool_config(path);
    if (tool_config.version == program_version || read_current_user_copy(path)) return;
    write_line();
    write_line(texts::tool_config_updating);
    ask_tool_config();
    write_tool_config(path, user_tool_config_path());
  }
  if (!run_state.command_line_mode) key_arrives_within(written_lines_pause_ms);
}

void load_terminal_dirs() {
  LineText path = find_config_file("HVQ.CFG", false);
  if (path.empty()) {
    write_line(texts::terminal_config_not_found);
    return;
  }
  read_terminal_dirs(path);
}
