// VUSK.CFG as this program writes it: seven lines, each ended by CR LF.
//
//   ; Vusk.exe version 2.7
//   (empty)
//   machine<TAB><TAB>PC98          or DOS/V
//   key_left<TAB>8                 key codes in unsigned decimal, no padding
//   key_right<TAB>12
//   key_up<TAB><TAB>11
//   key_down<TAB>10
//
// The reader is lenient: a line that begins with none of the keys is
// skipped, a later line overrides an earlier one, and a value it does not
// understand leaves the field as it was.
#include "driver/tool_config.h"

#include <cstdint>
#include <iterator>

#include "console/console.h"
#include "base/sjis.h"
#include "base/ascii.h"
#include "base/machine_kind.h"
#include "base/version.h"
#include "driver/terminal_dirs.h"
#include "terminal/process.h"
#include "terminal/keyboard.h"
#include "files/files.h"
#include "texts.h"

namespace {

struct KeyField {
  std::string_view key;
  std::uint16_t ToolConfig::*field;
};

constexpr KeyField key_fields[] = {
    {"key_left", &ToolConfig::key_left},
    {"key_right", &ToolConfig::key_right},
    {"key_up", &ToolConfig::key_up},
    {"key_down", &ToolConfig::key_down},
};

OutputFile new_config_file;

// A whole number: an optional "+" or "-" and decimal digits that fit a
// signed 32-bit integer, or "$" and hexadecimal digits of at most 32 bits;
// taken modulo 65536, so "-1" gives 65535.
bool parse_whole_number(std::string_view text, std::uint16_t& result) {
  bool hexadecimal = text.starts_with("$");
  bool negative = !hexadecimal && text.starts_with("-");
  if (hexadecimal || negative || text.starts_with("+")) text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t base = hexadecimal ? 16 : 10;
  std::uint64_t limit = hexadecimal ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = hex_digit_value(c);
    if (digit < 0 || static_cast<std::uint64_t>(digit) >= base) return false;
    value = value * base + static_cast<std::uint64_t>(digit);
    if (value > limit) return false;
  }
  if (negative) value = 0x10000u - (value & 0xFFFFu);
  result = static_cast<std::uint16_t>(value & 0xFFFFu);
  return true;
}

// The value of a key line: the first word right after the key, upper-cased.
LineText key_value(std::string_view line, std::string_view key) {
  return upper_text(first_word(line.substr(key.size())));
}

void apply_line(std::string_view line) {
  if (line.starts_with(version_marker)) {
    tool_config.version.assign(version_in_marker(line).view());
    return;
  }
  if (line.starts_with("machine")) {
    LineText value = key_value(line, "machine");
    if (value == "PC98") tool_config.machine = MachineKind::pc98;
    if (value == "DOS/V") tool_config.machine = MachineKind::dos_v;
    return;
  }
  for (const KeyField& entry : key_fields) {
    if (!line.starts_with(entry.key)) continue;
    std::uint16_t code;
    if (parse_whole_number(key_value(line, entry.key), code)) tool_config.*entry.field = code;
    return;
  }
}

// "key_left\t8": the key, its tabs and the code in decimal.
LineText key_line(std::string_view key_and_tabs, std::uint16_t code) {
  LineText line(key_and_tabs);
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + code % 10);
    code = static_cast<std::uint16_t>(code / 10);
  } while (code != 0);
  while (n > 0) line.push_back(digits[--n]);
  return line;
}

// Asks until the answer is "1" or "2", whatever key produced the code.
void ask_machine() {
  std::uint16_t answer = 0;
  while (answer != 0x31 && answer != 0x32) {
    write_line();
    write_line(texts::ask_machine);
    answer = read_key_code();
  }
  write_text(texts::ask_machine_answer);
  if (answer == 0x31) {
    tool_config.machine = MachineKind::pc98;
    write_line("PC98/EPSON");
  } else {
    tool_config.machine = MachineKind::dos_v;
    write_line("DOS/V");
  }
}

// A key that the editor takes for something else (RET, blank, Esc, Q and
// the digits of its keypad moves), or a control byte that no keyboard sends
// for an arrow (Ctrl-D, Tab, DEL), would be lost to the editor as an arrow.
// Arrows send the PC-98 codes 0x08, 0x0A to 0x0C or, on other Japanese
// machines, 0x1C to 0x1F; DOS/V sends extended codes that are letters.
bool can_be_arrow(std::uint16_t code) {
  if (code > 0xFF) return true;  // A character of two bytes.
  constexpr std::string_view editor_keys = "\r Qq2468\x1b\x7f";
  if (editor_keys.find(static_cast<char>(code)) != std::string_view::npos) return false;
  return code >= 0x1C || (code >= 0x08 && code <= 0x0C && code != 0x09);
}

// Each question takes a key pressed for it: keys already waiting (the
// repeats of a held key, the rest of what the link delayed) are dropped,
// and a code already given to another arrow is refused, since two arrows on
// one code would leave a direction without a key in every later session.
// Refused keys ring the bell and the question stays on the screen.
std::uint16_t read_arrow_code(const std::uint16_t* given, std::size_t given_count) {
  drop_waiting_keys();
  for (;;) {
    std::uint16_t code = read_key_code();
    bool taken = false;
    for (std::size_t i = 0; i < given_count; ++i) taken = taken || given[i] == code;
    if (can_be_arrow(code) && !taken) return code;
    write_text("\a");
  }
}

}  // namespace

ToolConfig tool_config;

void use_tool_config() {
  set_machine_kind(tool_config.machine);
  set_arrow_keys(
      ArrowKeys{tool_config.key_left, tool_config.key_right, tool_config.key_up, tool_config.key_down});
}

void read_tool_config(std::string_view path) {
  InputFile* config_file = open_text_file(path);
  if (config_file == nullptr) fail_to_open(path, texts::tool_config_cannot_open);
  begin_progress(texts::tool_config_reading, path);
  LineText line;
  while (next_progress_line(config_file, line, texts::tool_config_cannot_read)) apply_line(line);
  close_text_file(config_file);
  progress_completed();
}

void write_tool_config(std::string_view path, std::string_view second_path) {
  bool created = create_file(new_config_file, path, FilePrivacy::plain);
  if (!created && !second_path.empty()) {
    path = second_path;
    created = make_private_directory(path.substr(0, directory_part_length(path))) &&
              create_file(new_config_file, path, FilePrivacy::plain);
  }
  if (!created) fail_to_open(path, texts::tool_config_cannot_open);
  begin_progress(texts::tool_config_writing, path);
  const ToolConfig& c = tool_config;
  LineText marker(version_marker);
  marker.append(program_version);
  bool ok = write_file_line(new_config_file, marker);
  ok = write_file_line(new_config_file, "") && ok;
  ok = write_file_line(new_config_file,
                       c.machine == MachineKind::pc98 ? "machine\t\tPC98" : "machine\t\tDOS/V") &&
       ok;
  ok = write_file_line(new_config_file, key_line("key_left\t", c.key_left)) && ok;
  ok = write_file_line(new_config_file, key_line("key_right\t", c.key_right)) && ok;
  ok = write_file_line(new_config_file, key_line("key_up\t\t", c.key_up)) && ok;
  ok = write_file_line(new_config_file, key_line("key_down\t", c.key_down)) && ok;
  // finish_file also removes the temporary file when a write failed.
  ok = finish_file(new_config_file) && ok;
  if (!ok) runtime_error(101);
  progress_completed();
}

void ask_tool_config() {
  struct Question {
    std::string_view prompt;
    std::uint16_t ToolConfig::*field;
  };
  const Question questions[] = {
      {texts::ask_key_left, &ToolConfig::key_left},
      {texts::ask_key_right, &ToolConfig::key_right},
      {texts::ask_key_up, &ToolConfig::key_up},
      {texts::ask_key_down, &ToolConfig::key_down},
  };
  set_keyboard_mode(KeyboardMode::questions);
  write_line();
  write_line(texts::ask_intro);
  ask_machine();
  std::uint16_t given[std::size(questions)] = {};
  std::size_t given_count = 0;
  for (const Question& question : questions) {
    write_line();
    write_line(question.prompt);
    std::uint16_t code = read_arrow_code(given, given_count);
    given[given_count++] = code;
    tool_config.*question.field = code;
    write_text(texts::ask_key_code);
    write_number(code, 5);
    write_line();
  }
  write_line();
  set_keyboard_mode(KeyboardMode::cooked);
}
