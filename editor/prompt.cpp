// The prompt area (rows 22 and 23), the input line and the key mapping that
// every page of the editor shares.
#include "editor/prompt.h"

#include "base/ascii.h"
#include "console/console.h"
#include "terminal/keyboard.h"
#include "settings/settings_record.h"
#include "settings/settings_writer.h"
#include "texts.h"

namespace {

constexpr int prompt_row = 22;
constexpr std::string_view blanks_80 =
    "                                                                                ";
// Columns 76 to 80 of the prompt rows are never touched.
constexpr std::size_t prompt_width = 75;
// A message line is 56 columns wide so that it covers the one before it.
constexpr std::string_view blank_message_line = blanks_80.substr(0, 56);

struct Message {
  int number;
  std::string_view line_1;
  std::string_view line_2;
};

constexpr Message messages[] = {
    {first_page_help, texts::message_1_line_1, texts::message_1_line_2},
    {end_question, texts::message_2_end_question, blank_message_line},
    {save_question, texts::message_3_line_1, blank_message_line},
    {second_page_help, texts::message_1_line_1, texts::message_6_line_2},
    {board_list_limit, texts::message_7_line_1, texts::message_7_line_2},
    {no_board_list, texts::message_8_line_1, blank_message_line},
    {board_list_help, texts::message_1_line_1, texts::message_6_line_2},
    {auto_message_question, texts::message_11_line_1, blank_message_line},
    {macro_list_help, texts::message_12_line_1, texts::message_12_line_2},
    {macro_delete_question, texts::message_13_line_1, blank_message_line},
    {macro_list_full, texts::message_14_line_1, texts::message_7_line_2},
};

// Message n; empty lines when n has no message.
Message message_lines(int n) {
  // Without a log header that can be saved, say so above the end question.
  if (n == end_question && !header_can_be_saved())
    return {end_question, texts::message_2_no_header_line_1, texts::message_2_end_question};
  for (const Message& message : messages)
    if (message.number == n) return message;
  return {};
}

struct KeyBinding {
  std::uint16_t code;
  EditorCommand command;
};

// The fixed keys, after the configured arrow keys: the digits let the
// numeric keypad serve as arrow keys.
constexpr KeyBinding fixed_keys[] = {
    {'4', cmd_left},    {'6', cmd_right},  {'8', cmd_up},     {'2', cmd_down},
    {0x0D, cmd_select}, {' ', cmd_select}, {'Q', cmd_quit},   {'q', cmd_quit},
    {'I', cmd_insert},  {'i', cmd_insert}, {'D', cmd_delete}, {'d', cmd_delete},
};

}  // namespace

std::string_view blank_run(std::size_t n) { return blanks_80.substr(0, n); }

void clear_prompt_area() {
  move_cursor(1, prompt_row);
  write_text(blank_run(prompt_width));
  move_cursor(1, prompt_row + 1);
  write_text(blank_run(prompt_width));
  move_cursor(1, prompt_row);
}

void show_message(int n) {
  save_cursor();
  clear_prompt_area();
  Message lines = message_lines(n);
  if (!lines.line_1.empty()) {
    write_line(lines.line_1);
    write_line(lines.line_2);
  }
  restore_cursor();
}

LineText input_line(int limit, std::string_view label, bool masked) {
  save_cursor();
  set_cursor_visible(1);
  clear_prompt_area();
  write_text(texts::input_hint_begin);
  write_number(limit);
  write_text(texts::input_hint_middle);
  write_text(label);
  write_line(texts::input_hint_end);
  // The prompt saves the cursor again, so the final restore lands after it.
  write_text(texts::input_prompt);
  write_text(blank_message_line);
  restore_cursor();

  LineText line;
  std::size_t field = limit >= 0 ? static_cast<std::size_t>(limit) : LineText::capacity;
  read_console_line(line, masked, static_cast<int>(prompt_width), field);

  set_cursor_visible(0);
  clear_prompt_area();
  restore_cursor();
  return line;
}

bool read_yes_no() {
  unsigned char byte = read_key();
  byte = static_cast<unsigned char>(ascii_upper(static_cast<char>(byte)));
  return byte == 'Y' || byte == ' ';
}

bool read_save_answer() {
  ring_at_pastes(true);
  for (;;) {
    std::uint16_t code = read_key_code();
    bool yes = code == 'Y' || code == 'y' || code == ' ';
    if (yes || code == 'N' || code == 'n') {
      ring_at_pastes(false);
      return yes;
    }
    write_text("\a");  // No answer: the question stays.
  }
}

bool header_can_be_saved() { return !settings.log_header.empty() && is_plain_file_name(settings.log_header); }

namespace {

ArrowKeys arrow_keys;

}  // namespace

void set_arrow_keys(const ArrowKeys& keys) { arrow_keys = keys; }

EditorCommand key_command(std::uint16_t code) {
  // The configured arrow keys come first, so they win over a fixed key
  // with the same code (an arrow key that sends RET stays an arrow key).
  if (code == arrow_keys.left) return cmd_left;
  if (code == arrow_keys.right) return cmd_right;
  if (code == arrow_keys.up) return cmd_up;
  if (code == arrow_keys.down) return cmd_down;
  for (const KeyBinding& binding : fixed_keys)
    if (binding.code == code) return binding.command;
  return cmd_none;
}
