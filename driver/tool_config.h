#pragma once
// VUSK.CFG: machine kind and the key codes of the four arrow keys.
#include <string_view>

#include "base/bounded_text.h"

void read_tool_config(std::string_view path);
void write_tool_config(std::string_view path);
void ask_tool_config();
