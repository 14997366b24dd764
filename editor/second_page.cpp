// The second settings page: items 18 to 35 on rows 3 to 20, values from
// column 41, message 6 as key help. Every change goes straight into the
// settings record.
#include <string_view>

#include "console/console.h"
#include "base/sjis.h"
#include "editor/prompt.h"
#include "editor/items.h"
#include "editor/settings_pages.h"
#include "terminal/keyboard.h"
#include "settings/settings_record.h"
#include "texts.h"

namespace {

constexpr int first_item = 18;
constexpr int last_item = item_count;
// The page takes its top row from the table entry of item 18, so the clearing in draw_second_page
// follows the table.
constexpr int first_row = items[first_item].row;

int item_row(int item) { return items[item].row; }

bool flag_of(int item) { return settings.item_flags[item] != 0; }

void set_flag(int item, bool on) { settings.item_flags[item] = on ? 1 : 0; }

// What the page shows for an item. The reply message, the reverse
// connection's ID and password and the macro names stay off the screen:
// their items show only the flag.
LineText item_value(int item) {
  switch (items[item].field) {
    case ItemField::transfer_file:
      if (settings.transfer_file.empty()) return LineText(texts::transfer_file_automatic);
      return screen_safe(settings.transfer_file);
    case ItemField::next_macro:
      return screen_safe(settings.next_macro);
    case ItemField::upload_protocol:
      // The protocol names carry their own blanks up to 8 bytes, so a shorter name such as "YMODEM
      // " fully covers "YMODEM-G" without wiping.
      return LineText(settings.upload_protocol.view());
    case ItemField::download_protocol:
      return LineText(settings.download_protocol.view());
    default:
      return LineText(flag_text(flag_of(item)));
  }
}

void show_item(int item, bool highlighted) { show_item_value(item_row(item), highlighted, item_value(item)); }

void change_transfer_file() {
  LineText typed = input_line(items[18].limit, texts::label_transfer_file);
  // The limit applies to what is typed, before blanks are stripped, so leading blanks use up part
  // of the 12 bytes.
  settings.transfer_file.assign(lower_text(strip_blanks(typed)));
  // A value is written only as long as it is, so the field is blanked first; otherwise the end of
  // a longer old name would stay behind a shorter new one.
  show_item_value(item_row(18), false, blank_run(12));
  show_item(18, true);
  show_message(second_page_help);
}

void change_reply_message() {
  if (flag_of(30)) {
    // Switching off asks nothing, so the key help is still in place and the return skips writing
    // it again.
    settings.reply_message.clear();
    set_flag(30, false);
    return;
  }
  LineText typed = input_line(items[30].limit, texts::label_reply_message);
  // An empty answer leaves both the flag and the stored text as they were.
  if (!typed.empty()) {
    settings.reply_message.assign(typed);
    set_flag(30, true);
  }
  show_message(second_page_help);
}

void change_reverse_connection() {
  if (flag_of(31)) {
    settings.reverse_id.clear();
    settings.reverse_password.clear();
    set_flag(31, false);
    return;
  }
  LineText id = input_line(items[31].limit, texts::label_reverse_id);
  if (!id.empty()) {
    settings.reverse_id.assign(id);
    LineText password = input_line(items[31].limit, texts::label_reverse_password, true);
    if (!password.empty()) settings.reverse_password.assign(password);
    // A password typed earlier and kept in the record still counts.
    if (settings.reverse_password.empty()) {
      // The flag goes on only when both ID and password are present, so an ID without a password
      // is dropped again.
      settings.reverse_id.clear();
    } else {
      set_flag(31, true);
    }
  }
  show_message(second_page_help);
}

void change_external_macros() {
  if (flag_of(32)) {
    set_flag(32, false);  // The list is kept for the next time.
    return;
  }
  edit_external_macros();
  // The list editor returns nothing; the entry count it leaves in the record decides whether the
  // item goes on.
  if (settings.external_macro_count > 0) set_flag(32, true);
  // The list is drawn over rows of this page, so the whole page is drawn again; change_item then
  // restores the highlight.
  draw_second_page();
}

void change_next_macro() {
  LineText typed = input_line(items[33].limit, texts::label_next_macro);
  // Unlike the transfer file name, this one keeps its blanks and the case of its letters.
  settings.next_macro.assign(typed);
  show_item_value(item_row(33), false, blank_run(32));
  show_item(33, true);
  show_message(second_page_help);
}

// The two cases that return have already blanked and redrawn their field and put the key help
// back; the cases that break share the redraw at the end.
void change_item(int item) {
  ItemField field = items[item].field;
  switch (field) {
    case ItemField::transfer_file:
      change_transfer_file();
      return;
    case ItemField::file_processing:
      // The rule runs before the flip and skips the item itself, so selecting an item that is
      // already on still turns it off.
      apply_file_processing_rule(item);
      set_flag(item, !flag_of(item));
      break;
    case ItemField::reply_message:
      change_reply_message();
      break;
    case ItemField::reverse_connection:
      change_reverse_connection();
      break;
    case ItemField::external_macros:
      change_external_macros();
      break;
    case ItemField::next_macro:
      change_next_macro();
      return;
    case ItemField::upload_protocol:
      settings.upload_protocol.assign(next_protocol(settings.upload_protocol));
      break;
    case ItemField::download_protocol:
      settings.download_protocol.assign(next_protocol(settings.download_protocol));
      break;
    default:
      set_flag(item, !flag_of(item));
      break;
  }
  show_item(item, true);
}

}  // namespace

void draw_second_page() {
  move_cursor(1, first_row);
  clear_screen(0);
  move_cursor(1, first_row);
  for (int item = first_item; item <= last_item; ++item) {
    write_text(item_label(item));
    // The 40-byte label leaves the cursor at column 41, where show_item_value later puts the same
    // value; an empty text writes nothing here instead of 8 blanks.
    write_line(item_value(item));
  }
  show_message(second_page_help);
}

PageExit edit_second_page() {
  draw_second_page();
  // The position is local, so each entry to the page starts again at item 18.
  int item = first_item;
  show_item(item, true);
  for (;;) {
    wait_for_key();
    EditorCommand command = key_command(read_key_code());
    switch (command) {
      case cmd_up:
      case cmd_down:
        // The callback redraws the item being left and the one reached; the returned item must be
        // kept, as it is the only record of the highlight.
        item = move_highlight(item, command, first_item, last_item, show_item);
        break;
      case cmd_left:
        return page_previous;
      case cmd_right:
        return page_next;
      case cmd_quit:
        return page_quit;
      case cmd_select:
        change_item(item);
        break;
      default:
        break;
    }
  }
}

// The search stops at the first other item that is on, which is enough as long as no more than one
// was on before the call.
void apply_file_processing_rule(int item) {
  for (int other = first_item; other <= last_item; ++other) {
    if (other == item || items[other].field != ItemField::file_processing || !flag_of(other)) continue;
    set_flag(other, false);
    show_item_value(item_row(other), false, flag_text(false));
    return;
  }
}

std::string_view next_protocol(std::string_view name) {
  // Whole names are compared, blanks included: "ZMODEM" without its two blanks matches nothing and
  // falls through to YMODEM.
  if (name == protocol_ymodem) return protocol_ymodem_g;
  if (name == protocol_ymodem_g) return protocol_zmodem;
  if (name == protocol_zmodem) return protocol_mlink;
  // MLINK wraps round; a name outside the cycle is brought back into it.
  return protocol_ymodem;
}
