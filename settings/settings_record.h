#pragma once
// The settings of one auto-pilot set-up, held in place for the whole run.
//
// Items 1 to 35 name the settings everywhere (the editor's numbering). The
// yes/no items are 5 to 17 and 19 to 32; their flags are item_flags[item].
// Board and external macro slots are numbered from 1, so slot 0 is unused.
#include <cstdint>
#include <string_view>

#include "base/bounded_text.h"

constexpr int board_slots = 200;
constexpr int external_macro_slots = 9;

constexpr std::string_view protocol_ymodem = "YMODEM  ";
constexpr std::string_view protocol_ymodem_g = "YMODEM-G";
constexpr std::string_view protocol_zmodem = "ZMODEM  ";
constexpr std::string_view protocol_mlink = "MLINK   ";

struct SettingsRecord {
  Text<4> file_version;                                // Marker line of the file read; never written.
  std::uint8_t item_flags[33];                         // Indexed by item number (5-17, 19-32 used).
  Text<4> log_header;                                  // Item 1; also the base name of the saved files.
  Text<67> text_directory;                             // Item 2.
  Text<12> transfer_file;                              // Item 18; empty: automatic detection.
  Text<32> memo_during;                                // Item 3.
  Text<32> memo_after;                                 // Item 4.
  bool auto_message;                                   // Item 4: the automatic message replaces memo_after.
  Text<79> reply_message;                              // Item 30.
  Text<8> reverse_id;                                  // Item 31.
  Text<8> reverse_password;                            // Item 31: the user's BBS password.
  Text<8> download_protocol;                           // Item 35: one of the four protocol names.
  Text<8> upload_protocol;                             // Item 34.
  Text<12> next_macro;                                 // Item 33; empty: none.
  Text<48> boards[board_slots + 1];                    // Patrol board list; key = first 4 bytes.
  bool board_patrol[board_slots + 1];                  // Patrol mark per board.
  std::int16_t board_count;                            // Slots in use, 0 to 200.
  std::int16_t patrol_count;                           // Marked slots among 1 to board_count.
  Text<12> external_macros[external_macro_slots + 1];  // Item 32, in order.
  std::int16_t external_macro_count;                   // 0 to 9.
};

extern SettingsRecord settings;

// Every field to its base default.
void reset_settings();
// The new-settings defaults on top of the base defaults (no settings file).
void apply_new_settings();
