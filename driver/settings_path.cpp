/*
 * Turns the settings name from the command line into a full path and keeps the macro directory in
 * step with it. The length check precedes every change, so nothing is ever stored cut short.
 */
#include "driver/settings_path.h"

#include "console/console.h"
#include "base/sjis.h"
#include "driver/command_line.h"
#include "driver/terminal_dirs.h"
#include "texts.h"

void complete_settings_path() {
  LineText& path = run_state.settings_path;
  Text<67>& macro_directory = terminal_dirs.macro_directory;
  std::size_t directory_length = directory_part_length(path);
  bool has_extension = path.view().substr(directory_length).find('.') != std::string_view::npos;
  // "abc" in "c:\hvq\mac\" adds 4 + 11 = 15 bytes.
  std::size_t added = (has_extension ? 0 : 4) + (directory_length == 0 ? macro_directory.size() : 0);
  // Cut short, the directory would send the saved files somewhere else and
  // the name would read some other file.
  if (directory_length > macro_directory.capacity || path.size() + added > path.capacity) {
    fail(texts::settings_name_too_long);
  }
  if (directory_length != 0) {
    macro_directory.assign(path.view().substr(0, directory_length));
  } else {
    LineText completed(macro_directory.view());
    completed.append(path);
    path = completed;
  }
  if (!has_extension) path.append(".mac");
}
