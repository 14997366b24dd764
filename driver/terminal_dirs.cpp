// HVQ.CFG belongs to the terminal; of its lines only two keys matter here:
//
//   senddirectory   c:\hvq\up      -> the settings' text directory
//   macrodirectory  c:\hvq\mac     -> where the settings files live
//
// Keys match from the line's first byte, case-sensitively; only blanks and
// tabs separate key and value. Every stored value ends in "\" (unless the
// 67-byte cut takes it off), and reading stops once both are known.
#include "driver/terminal_dirs.h"

#include "base/sjis.h"
#include "console/console.h"
#include "terminal/process.h"
#include "files/files.h"
#include "settings/settings_record.h"
#include "texts.h"

namespace {

// The directory after key, with a final "\" unless it has one; a key with
// no value gives "\".
template <std::size_t N>
void take_directory(std::string_view line, std::string_view key, Text<N>& target) {
  LineText value = first_word(line.substr(key.size()));
  // Only the last byte counts, double-byte characters or not.
  if (value.empty() || value.last() != '\\') value.push_back('\\');
  target.assign(value.view());
}

}  // namespace

LineText first_word(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return LineText{};
  text.remove_prefix(begin);
  return LineText(text.substr(0, text.find_first_of(" \t;")));
}

TerminalDirs terminal_dirs;

void terminal_config_cannot_open(std::string_view path) {
  write_line();
  write_text("\aError: ");
  write_text(screen_safe(path));  // Found along PATH: outside text.
  write_line(texts::terminal_config_cannot_open_tail);
  describe_file_failure(path);
  end_program(1);
}

void read_terminal_dirs(std::string_view path) {
  InputFile* terminal_file = open_text_file(path);
  if (terminal_file == nullptr) terminal_config_cannot_open(path);
  begin_progress(texts::terminal_config_reading, path);
  LineText line;
  while (next_progress_line(terminal_file, line, texts::terminal_config_cannot_read)) {
    if (line.view().starts_with("senddirectory")) {
      take_directory(line, "senddirectory", settings.text_directory);
    } else if (line.view().starts_with("macrodirectory")) {
      take_directory(line, "macrodirectory", terminal_dirs.macro_directory);
    }
    if (!settings.text_directory.empty() && !terminal_dirs.macro_directory.empty()) break;
  }
  close_text_file(terminal_file);
  progress_completed();
}
