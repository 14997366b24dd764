#pragma once
// Rebuilds the patrol board list from a communication log (option -L).
#include <string_view>

// Returns with the board table rebuilt, or ends the program (exit 1).
void build_board_list(std::string_view log_path);
