#pragma once
// Writes the settings file (macro directory + log header + ".MAC").
#include <string_view>

#include "base/bounded_text.h"
#include "files/files.h"

// The marker lines around the board block, which the reader looks for.
inline constexpr std::string_view board_block_start = "; // Start of brd //";
inline constexpr std::string_view board_block_end = "; // End of brd //";

struct PatrolKeys {
  LineText texts[4];  // Values of $W, $X, $Y and $Z.
};

// Writes the file, or does nothing when log_header is empty; ends the
// program (exit 1) when the file cannot be written.
void write_settings_file(std::string_view macro_directory);
// How both files are saved: new ones are private, and while the settings
// hold the BBS password a replaced one keeps no group or other permission.
FilePrivacy password_privacy();
// Backslashes and double quotes escaped, double-byte characters kept whole.
LineText escape_macro_text(std::string_view text);
PatrolKeys patrol_keys();
// The external macros joined with ";".
LineText macro_list_text();
// "1996/03/07 09:05:02" from the clock.
LineText date_stamp();
// False when a log header would lead the saved file's name out of the macro
// directory: a "\\" (not as the second byte of a double-byte character),
// "/", ":" or a zero byte. Both writers refuse such a header.
bool is_plain_file_name(std::string_view name);
// Ends the program (exit 1) with the writer's two cannot-write lines and
// the line that says the log header is no plain file name.
[[noreturn]] void refuse_header_name(std::string_view line, std::string_view second_line);
