#pragma once
// The two settings pages, the patrol board list and the external macro list.
#include <string_view>

#include "base/sjis.h"
#include "editor/prompt.h"

// The editor's entry: runs the ring of pages, returns the save decision.
// detect_transcript: bracket the session for a resident transcript driver
// when one is found (-X says no).
bool edit_first_page(bool detect_transcript);
PageExit edit_second_page();
PageExit edit_patrol_boards(bool start_at_first_page);
void edit_external_macros();

// A value at column 41 of row, through screen_safe; an empty text shows as
// 8 blanks. Highlighted: "\e[37;7m" value "\e[m".
void show_item_value(int row, bool highlighted, std::string_view text);
// "する　" or "しない".
std::string_view flag_text(bool flag);
// The 40-byte label of item 1 to 35: " 18. [ name padded to 28 ] : ".
LineText item_label(int item);

// Second page: rows 3 to 20 (items 18 to 35) and message 6.
void draw_second_page();
// Before item 19 to 22 is turned over: the first other one of them that is
// on goes off and shows "しない", so that at most one stays on.
void apply_file_processing_rule(int item);
// The protocol cycle YMODEM, YMODEM-G, ZMODEM, MLINK, as 8-byte names.
std::string_view next_protocol(std::string_view name);

// External macro list: rows 3 to 11 (slots 1 to 9) and message 12.
void draw_external_macros();
// The name of a slot at column 32, blank-padded and cut to 12 bytes;
// highlighted in reverse video.
void show_macro_entry(int slot, bool highlighted, std::string_view name);
