#pragma once
// The 35 items of the two settings pages, in one table: what each one is
// called, what kind of value it has, where it stands and what selecting it
// changes. The pages draw and walk this table; the input limits are its.
#include <cstdint>
#include <string_view>

#include "texts.h"

enum class ItemKind : std::uint8_t {
  text,    // Typed on the input line.
  flag,    // Turned on and off.
  choice,  // Turned through a fixed cycle (the protocols).
  list,    // Edited on a page of its own (the external macros).
};

// What selecting the item changes in the settings record.
enum class ItemField : std::uint8_t {
  log_header,
  text_directory,
  memo_during,
  memo_after,  // Asks first whether the automatic message is wanted.
  flag,
  transfer_file,
  file_processing,  // One of items 19 to 22 at most is on.
  reply_message,
  reverse_connection,  // ID, then password, each up to the limit.
  external_macros,
  next_macro,
  upload_protocol,
  download_protocol,
};

struct Item {
  std::string_view name;  // The label's text, cut to 28 bytes on the page.
  ItemKind kind;
  std::uint8_t page;  // 1 or 2.
  std::uint8_t row;   // Screen row of the label and the value.
  ItemField field;
  std::uint8_t limit;  // Bytes a user may type for it; 0: nothing is typed.
};

constexpr int item_count = 35;
// items[n] is item n, 1 to 35 (items[0] is none).
// Item k of the first page is on row k + 2, item k of the second page on
// row k - 15.
inline constexpr Item items[item_count + 1] = {
    {{}, ItemKind::flag, 0, 0, ItemField::flag, 0},
    {texts::item_name_1, ItemKind::text, 1, 3, ItemField::log_header, 4},
    {texts::item_name_2, ItemKind::text, 1, 4, ItemField::text_directory, 67},
    {texts::item_name_3, ItemKind::text, 1, 5, ItemField::memo_during, 32},
    {texts::item_name_4, ItemKind::text, 1, 6, ItemField::memo_after, 32},
    {texts::item_name_5, ItemKind::flag, 1, 7, ItemField::flag, 0},
    {texts::item_name_6, ItemKind::flag, 1, 8, ItemField::flag, 0},
    {texts::item_name_7, ItemKind::flag, 1, 9, ItemField::flag, 0},
    {texts::item_name_8, ItemKind::flag, 1, 10, ItemField::flag, 0},
    {texts::item_name_9, ItemKind::flag, 1, 11, ItemField::flag, 0},
    {texts::item_name_10, ItemKind::flag, 1, 12, ItemField::flag, 0},
    {texts::item_name_11, ItemKind::flag, 1, 13, ItemField::flag, 0},
    {texts::item_name_12, ItemKind::flag, 1, 14, ItemField::flag, 0},
    {texts::item_name_13, ItemKind::flag, 1, 15, ItemField::flag, 0},
    {texts::item_name_14, ItemKind::flag, 1, 16, ItemField::flag, 0},
    {texts::item_name_15, ItemKind::flag, 1, 17, ItemField::flag, 0},
    {texts::item_name_16, ItemKind::flag, 1, 18, ItemField::flag, 0},
    {texts::item_name_17, ItemKind::flag, 1, 19, ItemField::flag, 0},
    {texts::item_name_18, ItemKind::text, 2, 3, ItemField::transfer_file, 12},
    {texts::item_name_19, ItemKind::flag, 2, 4, ItemField::file_processing, 0},
    {texts::item_name_20, ItemKind::flag, 2, 5, ItemField::file_processing, 0},
    {texts::item_name_21, ItemKind::flag, 2, 6, ItemField::file_processing, 0},
    {texts::item_name_22, ItemKind::flag, 2, 7, ItemField::file_processing, 0},
    {texts::item_name_23, ItemKind::flag, 2, 8, ItemField::flag, 0},
    {texts::item_name_24, ItemKind::flag, 2, 9, ItemField::flag, 0},
    {texts::item_name_25, ItemKind::flag, 2, 10, ItemField::flag, 0},
    {texts::item_name_26, ItemKind::flag, 2, 11, ItemField::flag, 0},
    {texts::item_name_27, ItemKind::flag, 2, 12, ItemField::flag, 0},
    {texts::item_name_28, ItemKind::flag, 2, 13, ItemField::flag, 0},
    {texts::item_name_29, ItemKind::flag, 2, 14, ItemField::flag, 0},
    {texts::item_name_30, ItemKind::text, 2, 15, ItemField::reply_message, 60},
    {texts::item_name_31, ItemKind::text, 2, 16, ItemField::reverse_connection, 8},
    {texts::item_name_32, ItemKind::list, 2, 17, ItemField::external_macros, 0},
    {texts::item_name_33, ItemKind::text, 2, 18, ItemField::next_macro, 12},
    {texts::item_name_34, ItemKind::choice, 2, 19, ItemField::upload_protocol, 0},
    {texts::item_name_35, ItemKind::choice, 2, 20, ItemField::download_protocol, 0},
};
