#pragma once
// HVQ.CFG: the terminal's send and macro directories.
#include <string_view>

#include "base/bounded_text.h"

// What HVQ.CFG holds.
struct TerminalDirs {
  Text<67> macro_directory;  // Empty or ending in "\\".
};

extern TerminalDirs terminal_dirs;

void read_terminal_dirs(std::string_view path);
// The lines of an HVQ.CFG at path that cannot be opened, then the end.
[[noreturn]] void terminal_config_cannot_open(std::string_view path);
// The first word of text: leading blanks and tabs skipped, up to the next
// blank, tab or ";". "  c:\\hvq ; x" gives "c:\\hvq".
LineText first_word(std::string_view text);
