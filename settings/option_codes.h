#pragma once
// The option code string, the value of the macro variable $z.
#include <string_view>

#include "base/bounded_text.h"

// Codes of the settings record in their fixed order, such as "AI BN YY ZY".
LineText build_option_codes();
// Turns on the flags whose codes occur in value and sets both protocols.
void parse_option_codes(std::string_view value, bool command_line_mode);
