// The external macro list: nine slots on rows 3 to 11, the names from
// column 32, message 12 as key help. Slots 1 to external_macro_count hold
// the names in order and the slots after them stay empty.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "editor/prompt.h"
#include "editor/settings_pages.h"
#include "terminal/keyboard.h"
#include "settings/settings_record.h"
#include "texts.h"

namespace {

constexpr int entry_width = 12;
constexpr int name_column = 32;

int slot_row(int slot) { return slot + 2; }

// A count from a settings file made elsewhere is kept inside the nine
// slots, so that no operation below can reach past them.
int macro_count() {
  int n = settings.external_macro_count;
  if (n < 0) n = 0;
  if (n > external_macro_slots) n = external_macro_slots;
  settings.external_macro_count = static_cast<std::int16_t>(n);
  return n;
}

void set_macro_count(int n) { settings.external_macro_count = static_cast<std::int16_t>(n); }

void show_slot(int slot, bool highlighted) {
  show_macro_entry(slot, highlighted, settings.external_macros[slot]);
}

void redraw(int slot) {
  draw_external_macros();
  show_slot(slot, true);
}

// A name on a used slot replaces it; on an empty slot it goes into the
// first empty one, wherever the cursor stands.
void add_or_change(int slot) {
  LineText name = input_line(entry_width, texts::label_macro_file);
  if (!name.empty()) {
    int n = macro_count();
    if (slot <= n) {
      settings.external_macros[slot].assign(name);
    } else {
      ++n;
      settings.external_macros[n].assign(name);
      set_macro_count(n);
    }
  }
  redraw(slot);
}

// The names from the cursor slot on move down one slot to make room; on an
// empty slot the name is appended after the last used one.
void insert_before(int slot) {
  LineText name = input_line(entry_width, texts::label_macro_file);
  if (!name.empty()) {
    int n = macro_count() + 1;
    if (slot > n) {
      settings.external_macros[n].assign(name);
    } else {
      for (int i = n; i > slot; --i) settings.external_macros[i] = settings.external_macros[i - 1];
      settings.external_macros[slot].assign(name);
    }
    set_macro_count(n);
  }
  redraw(slot);
}

void remove_at(int slot) {
  int n = macro_count();
  for (int i = slot; i < n; ++i) settings.external_macros[i] = settings.external_macros[i + 1];
  settings.external_macros[n].clear();
  set_macro_count(n - 1);
}

}  // namespace

void show_macro_entry(int slot, bool highlighted, std::string_view name) {
  Text<entry_width> entry(screen_safe(name).view());
  entry.append(blank_run(entry_width));
  move_cursor(name_column, slot_row(slot));
  if (highlighted) write_text("\x1b[7m");
  write_text(entry);
  write_text("\x1b[m");
}

void draw_external_macros() {
  move_cursor(1, slot_row(1));
  clear_screen(0);
  move_cursor(1, slot_row(1));
  for (int slot = 1; slot <= external_macro_slots; ++slot) {
    const char digit = static_cast<char>('0' + slot);
    write_text(texts::external_macro_line);
    write_text(std::string_view(&digit, 1));
    write_text(" ] : ");
    write_line(screen_safe(settings.external_macros[slot]));
  }
  show_message(macro_list_help);
}

void edit_external_macros() {
  int slot = 1;
  bool help_due = false;  // Message 14 stands until the next key.
  redraw(slot);
  for (;;) {
    wait_for_key();
    EditorCommand command = key_command(read_key_code());
    if (help_due) {
      show_message(macro_list_help);
      help_due = false;
    }
    switch (command) {
      case cmd_up:
      case cmd_down:
        slot = move_highlight(slot, command, 1, external_macro_slots, show_slot);
        break;
      case cmd_select:
        add_or_change(slot);
        break;
      case cmd_insert:
        if (macro_count() >= external_macro_slots) {
          show_message(macro_list_full);
          help_due = true;
        } else {
          insert_before(slot);
        }
        break;
      case cmd_delete:
        if (slot > macro_count()) break;
        show_message(macro_delete_question);
        if (read_yes_no()) {
          remove_at(slot);
          redraw(slot);
        } else {
          show_message(macro_list_help);
        }
        break;
      case cmd_quit:
        return;
      default:
        break;
    }
  }
}
