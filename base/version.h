#pragma once
// The program's version: on its banner and title bar, in the marker line of
// every file it writes ("; Vusk.exe version 2.7"), and the VUSK.CFG it
// keeps without asking again.
#include <string_view>

#include "base/bounded_text.h"

inline constexpr std::string_view program_version = "2.7";
// The first bytes of the marker line, before the version.
inline constexpr std::string_view version_marker = "; Vusk.exe version ";

// The version a marker line names: what follows its "version", without
// blanks. "; Vusk.exe version 2.6" gives "2.6".
LineText version_in_marker(std::string_view line);
