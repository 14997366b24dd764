#pragma once
// The variables both writers set, in the order they set them: the settings
// file spells them out as source lines, the binary macro as assignment
// instructions. Walking one table keeps the .MAC and the .MBC in step.
#include <array>
#include <cstddef>

#include "base/bounded_text.h"

struct MacroVariable {
  char letter;      // The name after "$".
  LineText value;   // As the record holds it; the binary macro stores it so.
  bool escaped;     // The settings file writes it through escape_macro_text.
  bool ends_group;  // The settings file puts an empty line after it.
};

constexpr std::size_t macro_variable_count = 15;
using MacroVariables = std::array<MacroVariable, macro_variable_count>;

// $x $y $z $A $B $C $W $X $Y $Z $I $P $k $L $M of the current settings record.
MacroVariables macro_variables();
