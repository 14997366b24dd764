#include "driver/config_search.h"

#include "console/console.h"
#include "base/sjis.h"
#include "base/run_state.h"
#include "driver/terminal_dirs.h"
#include "driver/tool_config.h"
#include "platform/host.h"
#include "texts.h"

namespace {

// directory + name (with a "\\" between them when separator is set) when
// that is an existing file. A candidate too long for a path is not tried:
// cut short it would name some other file.
bool try_candidate(std::string_view directory, bool separator, std::string_view name,
                   LineText& found) {
  std::size_t length = directory.size() + (separator ? 1 : 0) + name.size();
  if (length > LineText::capacity) return false;
  LineText candidate(directory);
  if (separator) candidate.push_back('\\');
  candidate.append(name);
  if (!is_existing_file(candidate)) return false;
  found = candidate;
  return true;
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

// The current directory is tried again before PATH, as the DOS program's
// own search did.
bool search(std::string_view name, LineText& found) {
  LineText program = program_directory();
  return try_candidate({}, false, name, found) || try_candidate(program, false, name, found) ||
         try_candidate({}, false, name, found) || search_path_variable(name, found);
}

}  // namespace

bool needs_separator(std::string_view entry) {
  bool ends_in_separator = false;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(entry[i]);
    if (is_sjis_lead(byte) && i + 1 < entry.size()) {
      ends_in_separator = false;
      ++i;
      continue;
    }
    ends_in_separator = byte == '\\' || byte == ':';
  }
  return !ends_in_separator;
}

LineText program_directory() {
  LineText program;
  program_path(program);
  std::size_t length = directory_part_length(program);
  if (length > program_directory_limit) return LineText{};
  program.cut(length);
  return program;
}

LineText find_config_file(std::string_view name) {
  LineText found;
  if (!search(name, found)) return LineText{};
  LineText absolute;
  absolute_path(found, absolute);
  return lower_text(absolute);
}

void load_tool_config() {
  LineText path = find_config_file("VUSK.CFG");
  if (!path.empty()) {
    read_tool_config(path);
    if (tool_config.version == "2.7") return;
    write_line();
    write_line(texts::tool_config_updating);
    ask_tool_config();
    write_tool_config(path);
    return;
  }
  write_line(texts::tool_config_not_found);
  ask_tool_config();
  LineText created = program_directory();
  created.append("VUSK.CFG");
  write_tool_config(created);
}

void load_terminal_dirs() {
  LineText path = find_config_file("HVQ.CFG");
  if (path.empty()) {
    write_line(texts::terminal_config_not_found);
    return;
  }
  read_terminal_dirs(path);
}
