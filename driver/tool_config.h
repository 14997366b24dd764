#pragma once
// VUSK.CFG: machine kind and the key codes of the four arrow keys.
#include <string_view>

#include "base/bounded_text.h"

void read_tool_config(std::string_view path);
// Writes VUSK.CFG at path; when it cannot be created there and a second
// path is given, there instead (its directory made, private, if missing).
// Fatal when neither can be created.
void write_tool_config(std::string_view path, std::string_view second_path = {});
void ask_tool_config();
