#pragma once
// Finding and loading the two configuration files, VUSK.CFG and HVQ.CFG.
#include <string_view>

#include "base/bounded_text.h"

// The directory part of the program's own path, up to and including its
// last "\\" or ":"; empty when the host reports no path, and also when the
// directory is longer than the 67 bytes it may take (cut short, it would
// name some other directory).
LineText program_directory();
constexpr std::size_t program_directory_limit = 67;
// The full, lower-cased path of the configuration file name: looked for in
// the current directory, the program directory, the user's configuration
// directory (with_user_directory), then the current directory again and
// each PATH entry in order. Empty when none is an existing file to trust
// (not planted by another user) whose full path fits a text.
LineText find_config_file(std::string_view name, bool with_user_directory);

// Whether a "\\" goes between a PATH entry and a file name: unless the
// entry ends in "\\" or ":" of its own ("c:\\bin" yes; "c:\\bin\\", "c:" no;
// the 0x5C that ends a double-byte character does not count).
bool needs_separator(std::string_view entry);

// VUSK.CFG found and read; asked for and rewritten when it stems from
// another version (in the user's configuration directory when it cannot be
// rewritten where it was found, and a current one there is read the next
// time); asked for and created when there is none: in the user's
// configuration directory, or in the program directory when that already
// holds one or the user's directory cannot be made.
void load_tool_config();
// HVQ.CFG found and read, or its absence reported.
void load_terminal_dirs();
