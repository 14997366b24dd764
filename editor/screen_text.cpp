// Item labels, value texts and the screen form of texts from outside, shared
// by the settings pages.
#include <cstdio>

#include "console/console.h"
#include "editor/items.h"
#include "editor/settings_pages.h"
#include "texts.h"

namespace {

// A label takes 3 + 4 + 28 + 5 = 40 bytes, so values start in the column after it; a change of
// item_name_width must move this too.
constexpr int value_column = 41;
constexpr std::size_t item_name_width = 28;
constexpr std::string_view empty_value = "        ";

}  // namespace

void show_item_value(int row, bool highlighted, std::string_view text) {
  LineText shown = screen_safe(text.empty() ? empty_value : text);
  move_cursor(value_column, row);
  if (highlighted) write_text("\x1b[37;7m");
  write_text(shown);
  if (highlighted) write_text("\x1b[m");
}

std::string_view flag_text(bool flag) { return flag ? texts::flag_on : texts::flag_off; }

LineText item_label(int item) {
  LineText label;
  // The range check also guards the table lookup below; an item outside it gets an empty label.
  if (item < 1 || item > item_count) return label;
  char number[8];
  int n = std::snprintf(number, sizeof number, "%3d", item);
  label.assign(std::string_view(number, static_cast<std::size_t>(n)));
  label.append(". [ ");
  std::string_view name = items[item].name.substr(0, item_name_width);
  label.append(name);
  // The cut above keeps this subtraction from going below zero: an 18-byte name gets 10 blanks.
  label.append(blank_run(item_name_width - name.size()));
  label.append(" ] : ");
  return label;
}
