// Item labels, value texts and the screen form of texts from outside, shared
// by the settings pages.
#include <cstdio>

#include "console/console.h"
#include "editor/settings_pages.h"
#include "texts.h"

namespace {

constexpr int value_column = 41;
constexpr std::size_t item_name_width = 28;
constexpr std::string_view empty_value = "        ";

constexpr std::string_view item_names[] = {
    {},
    texts::item_name_1,
    texts::item_name_2,
    texts::item_name_3,
    texts::item_name_4,
    texts::item_name_5,
    texts::item_name_6,
    texts::item_name_7,
    texts::item_name_8,
    texts::item_name_9,
    texts::item_name_10,
    texts::item_name_11,
    texts::item_name_12,
    texts::item_name_13,
    texts::item_name_14,
    texts::item_name_15,
    texts::item_name_16,
    texts::item_name_17,
    texts::item_name_18,
    texts::item_name_19,
    texts::item_name_20,
    texts::item_name_21,
    texts::item_name_22,
    texts::item_name_23,
    texts::item_name_24,
    texts::item_name_25,
    texts::item_name_26,
    texts::item_name_27,
    texts::item_name_28,
    texts::item_name_29,
    texts::item_name_30,
    texts::item_name_31,
    texts::item_name_32,
    texts::item_name_33,
    texts::item_name_34,
    texts::item_name_35,
};
constexpr int item_total = 35;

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
  if (item < 1 || item > item_total) return label;
  char number[8];
  int n = std::snprintf(number, sizeof number, "%3d", item);
  label.assign(std::string_view(number, static_cast<std::size_t>(n)));
  label.append(". [ ");
  std::string_view name = item_names[item].substr(0, item_name_width);
  label.append(name);
  label.append(blank_run(item_name_width - name.size()));
  label.append(" ] : ");
  return label;
}
