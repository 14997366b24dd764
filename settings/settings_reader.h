#pragma once
// Reads a settings file (macro source written by write_settings_file, or
// edited by hand) back into the settings record.
#include <string_view>

#include "base/bounded_text.h"

// Fills the settings record from the file, or ends the program (exit 1).
// command_line_mode: the run saves at once, without the editor (-C).
void read_settings_file(std::string_view path, bool command_line_mode);
// The value between the first two double quotes of a line; empty without both.
LineText quoted_value(std::string_view line);
// Resolves the escape pairs of escape_macro_text.
LineText unescape_macro_text(std::string_view text);
// text[i] is a lead byte followed by «\"»: in an escaped value, either a
// lead byte alone and an escaped quote, or a character and the value's end.
bool is_lone_lead_before_quote(std::string_view text, std::size_t i);
