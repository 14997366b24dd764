// The editor's entry and its first page (items 1 to 17), and the ring of
// pages: first page, second page, the patrol board list, first page again.
#include "console/console.h"
#include "base/sjis.h"
#include "base/machine_kind.h"
#include "base/version.h"
#include "editor/items.h"
#include "editor/settings_pages.h"
#include "terminal/console_output.h"
#include "terminal/keyboard.h"
#include "settings/settings_record.h"
#include "texts.h"

namespace {

constexpr int last_item = 17;
constexpr int top_row = items[1].row;
constexpr int bottom_row = items[last_item].row;
constexpr int mail_receive_item = 5;
constexpr int mail_delete_item = 6;
constexpr int patrol_item = 15;
constexpr std::size_t value_width = 36;

// The title row in reverse: the name and version, blank to column 80.
constexpr std::string_view title_start = "\x1b[7m              Vusk Utility    version ";
constexpr std::string_view title_end = "                                       \x1b[m";

struct FirstPage {
  int row = top_row;
  Text<value_width> value;  // The current item's value as shown highlighted.
  bool warning = false;     // The no-board-list message stands in the prompt area.
  bool done = false;
};

int row_of(int item) { return items[item].row; }

bool flag_of(int item) { return settings.item_flags[item] != 0; }

void set_flag(int item, bool on) { settings.item_flags[item] = on ? 1 : 0; }

// The value of an item as the page shows it.
Text<value_width> item_value(int item) {
  switch (items[item].field) {
    case ItemField::log_header:
      return settings.log_header.view();
    case ItemField::text_directory:
      return settings.text_directory.view();
    case ItemField::memo_during:
      return settings.memo_during.view();
    case ItemField::memo_after:
      return settings.auto_message ? texts::auto_message_value : settings.memo_after.view();
    default:
      return flag_text(flag_of(item));
  }
}

// The item whose value stands on row.
int item_on_row(int row) {
  int item = 1;
  while (item < last_item && items[item].row != row) ++item;
  return item;
}

void draw_first_page() {
  move_cursor(1, top_row);
  clear_screen(0);
  move_cursor(1, top_row);
  for (int item = 1; item <= last_item; ++item) {
    LineText line = item_label(item);
    line.append(screen_safe(item_value(item)));
    write_line(line);
  }
  show_message(first_page_help);
}

void show_current(const FirstPage& page) { show_item_value(page.row, true, page.value); }

// Right on the first page: the second page, then the board list while
// there is one; left on the board list's first page goes back to the
// second page.
void ring_forwards() {
  for (;;) {
    PageExit r = edit_second_page();
    if (r == page_next && settings.board_count > 0) {
      r = edit_patrol_boards(true);
    } else if (r == page_previous) {
      r = page_quit;
    }
    if (r == page_quit || r == page_next) return;
  }
}

// Left on the first page: the board list from its last page (if there is
// one), then the second page; right on the second page reopens the board
// list at its first page.
void ring_backwards() {
  PageExit r = page_quit;
  for (;;) {
    if (settings.board_count > 0) {
      r = edit_patrol_boards(r != page_quit);
      if (r == page_previous) {
        r = edit_second_page();
      } else if (r == page_next) {
        r = page_quit;
      }
    } else {
      r = edit_second_page();
      if (r == page_next) r = page_quit;
    }
    if (r == page_quit || r == page_previous) return;
  }
}

// Receiving mail is what deleting it after receiving depends on.
void apply_mail_delete_rule() {
  if (flag_of(mail_receive_item) || !flag_of(mail_delete_item)) return;
  set_flag(mail_delete_item, false);
  show_item_value(row_of(mail_delete_item), false, flag_text(false));
}

// Writes blanks over the old value, then shows the new one highlighted.
void replace_value(FirstPage& page, std::string_view blanks, std::string_view value) {
  show_item_value(page.row, false, blanks);
  page.value = value;
  show_current(page);
  show_message(first_page_help);
}

void edit_log_header(FirstPage& page) {
  LineText typed = input_line(items[1].limit, texts::label_log_header);
  if (!typed.empty()) settings.log_header.assign(lower_text(strip_blanks(typed)));
  replace_value(page, blank_run(8), settings.log_header);
}

void edit_text_directory(FirstPage& page) {
  LineText typed = input_line(items[2].limit, texts::label_text_directory);
  if (!typed.empty()) {
    settings.text_directory.assign(lower_text(strip_blanks(typed)));
    // A name ending in a double-byte character whose second byte is 0x5C
    // still needs one.
    if (final_separator(settings.text_directory) != '\\') settings.text_directory.append("\\");
  }
  // The shown value can be 36 bytes wide; blank all of it.
  replace_value(page, blank_run(value_width), settings.text_directory.view().substr(0, value_width));
}

void edit_memo_during(FirstPage& page) {
  settings.memo_during.assign(input_line(items[3].limit, texts::label_memo_during));
  replace_value(page, blank_run(32), settings.memo_during);
}

void edit_memo_after(FirstPage& page) {
  show_message(auto_message_question);
  if (read_yes_no()) {
    settings.memo_after.clear();
    settings.auto_message = true;
  } else {
    settings.memo_after.assign(input_line(items[4].limit, texts::label_memo_after));
    settings.auto_message = false;
  }
  replace_value(page, blank_run(32), item_value(4));
}

void toggle_item(FirstPage& page, int item) {
  set_flag(item, !flag_of(item));
  if (item == mail_receive_item || item == mail_delete_item) apply_mail_delete_rule();
  // The patrol boards need a board list; nothing else can be turned on
  // while they are on without one.
  if (flag_of(patrol_item) && settings.board_count == 0) {
    set_flag(item, false);
    show_message(no_board_list);
    page.warning = true;
  }
  page.value = flag_text(flag_of(item));
  show_current(page);
}

void select_item(FirstPage& page) {
  int item = item_on_row(page.row);
  switch (items[item].field) {
    case ItemField::log_header:
      edit_log_header(page);
      break;
    case ItemField::text_directory:
      edit_text_directory(page);
      break;
    case ItemField::memo_during:
      edit_memo_during(page);
      break;
    case ItemField::memo_after:
      edit_memo_after(page);
      break;
    default:
      toggle_item(page, item);
      break;
  }
}

void act_on(FirstPage& page, EditorCommand command) {
  switch (command) {
    case cmd_up:
    case cmd_down:
      move_highlight(page.row, command, top_row, bottom_row, [&page](int row, bool on) {
        if (on) {
          page.row = row;
          page.value = item_value(item_on_row(row));
        }
        show_item_value(row, on, page.value);
      });
      break;
    case cmd_right:
    case cmd_left:
      if (command == cmd_right) {
        ring_forwards();
      } else {
        ring_backwards();
      }
      draw_first_page();
      show_current(page);
      break;
    case cmd_select:
      select_item(page);
      break;
    case cmd_quit:
      show_message(end_question);
      if (read_yes_no()) {
        page.done = true;
      } else {
        show_message(first_page_help);
      }
      break;
    default:
      break;
  }
}

void refuse_small_screen() {
  int columns = 0, rows = 0;
  if (!console_size(columns, rows)) return;  // Not a terminal: nothing to measure.
  if (columns < editor_minimum_columns || rows < editor_minimum_rows) fail(texts::editor_screen_too_small);
}

}  // namespace

bool edit_first_page(bool detect_transcript) {
  refuse_small_screen();
  set_keyboard_mode(KeyboardMode::editor);
  if (detect_transcript && machine_kind() == MachineKind::pc98)
    detect_transcript = transcript_driver_present();
  if (detect_transcript)
    write_text(
        "\x1b"
        "0");
  set_cursor_visible(0);
  clear_screen(2);
  write_text(title_start);
  write_text(program_version);
  write_text(title_end);
  draw_first_page();

  FirstPage page;
  page.value = item_value(1);
  show_current(page);
  while (!page.done) {
    wait_for_key();
    std::uint16_t code = read_key_code();
    if (page.warning) {
      show_message(first_page_help);
      page.warning = false;
    }
    act_on(page, key_command(code));
  }

  bool decision = false;
  if (header_can_be_saved()) {
    show_message(save_question);
    decision = read_save_answer();
  }
  clear_screen(2);
  set_cursor_visible(1);
  if (detect_transcript)
    write_text(
        "\x1b"
        "1");
  set_keyboard_mode(KeyboardMode::cooked);
  return decision;
}
