#pragma once
// The editor's shared bottom area (rows 22 and 23), input line and keys.
#include <cstdint>
#include <string_view>

#include "base/bounded_text.h"

enum EditorCommand : std::uint8_t {
  cmd_left = 0,
  cmd_right = 1,
  cmd_up = 2,
  cmd_down = 3,
  cmd_select = 4,
  cmd_quit = 5,
  cmd_insert = 6,
  cmd_delete = 7,
  cmd_none = 255,
};

enum PageExit : std::uint8_t {
  page_quit = 0,
  page_previous = 1,
  page_next = 2,
};

// n blanks (at most 80), to erase and pad on the screen.
std::string_view blank_run(std::size_t n);

void clear_prompt_area();
// The messages of rows 22 and 23, by their numbers.
enum PromptMessage : int {
  first_page_help = 1,
  end_question = 2,
  save_question = 3,
  second_page_help = 6,
  board_list_limit = 7,
  no_board_list = 8,
  board_list_help = 9,
  auto_message_question = 11,
  macro_list_help = 12,
  macro_delete_question = 13,
  macro_list_full = 14,
};
// Message n on rows 22 and 23; the cursor stays where it was.
void show_message(int n);
// One line typed by the user, at most limit bytes (cut by bytes).
LineText input_line(int limit, std::string_view label, bool masked = false);
// Y, y or a blank: yes; every other byte: no.
bool read_yes_no();
// The answer to the save question, which throws away the session when it
// is no: Y, y or a blank save, N or n do not; any other key (RET, Esc, a
// control key, a paste) is no answer: a bell, and the question stays.
bool read_save_answer();
// A log header the writers take: not empty, and naming a file in the macro
// directory. A session without one ends with the question that says so.
bool header_can_be_saved();
// The key codes of the four arrow keys, as read_key_code returns them
// (VUSK.CFG's).
struct ArrowKeys {
  std::uint16_t left = 8;
  std::uint16_t right = 12;
  std::uint16_t up = 11;
  std::uint16_t down = 10;
};
// The arrow keys key_command knows from now on.
void set_arrow_keys(const ArrowKeys& keys);
EditorCommand key_command(std::uint16_t code);

// The entry after an up or down command on a ring first..last (up from the
// first is the last): the old entry is shown plain, the new one
// highlighted, with show(entry, highlighted).
template <typename Show>
int move_highlight(int current, EditorCommand command, int first, int last, Show show) {
  show(current, false);
  int next =
      command == cmd_up ? (current == first ? last : current - 1) : (current == last ? first : current + 1);
  show(next, true);
  return next;
}
