// Stand-alone driver for timing the board list import without the rest of a
// run: import_bench LOG [PREVIOUS_BOARDS]. Starts from a board list of
// PREVIOUS_BOARDS (default 20) entries, every other one marked for patrol,
// imports LOG and reports the list's size on the standard error.
#include <cstdio>
#include <cstdlib>

#include "import/board_import.h"
#include "terminal/process.h"
#include "settings/settings_record.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: import_bench LOG [PREVIOUS_BOARDS]\n", stderr);
    return 2;
  }
  host_start(argc, argv);
  reset_settings();
  int previous = argc > 2 ? std::atoi(argv[2]) : 20;
  if (previous < 0) previous = 0;
  if (previous > board_slots) previous = board_slots;
  for (int slot = 1; slot <= previous; ++slot) {
    char entry[49];
    std::snprintf(entry, sizeof entry, "%4d: 00000000 previous board", slot * 2);
    settings.boards[slot].assign(entry);
    settings.board_patrol[slot] = slot % 2 == 1;
  }
  settings.board_count = static_cast<std::int16_t>(previous);
  build_board_list(argv[1]);
  std::fprintf(stderr, "boards %d, marked %d\n", settings.board_count, settings.patrol_count);
  end_program(0);
}
