// Any log on top of any previous board list: the import keeps the board
// table's invariants, every board it leaves came from a board line, no raw
// control byte of the log reaches the screen, and the new list saves and
// reads back.
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "import/board_import.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scratch_directory();
  reset_scripted_host();
  reset_settings();
  // The first byte chooses a previous list of up to 255 % 201 boards.
  int previous = size > 0 ? data[0] % (board_slots + 1) : 0;
  for (int i = 1; i <= previous; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%4d: old %d", i * 7 % 997 + 1, i);
    settings.boards[i].assign(name);
    settings.board_patrol[i] = i % 3 == 0;
    settings.patrol_count = static_cast<std::int16_t>(settings.patrol_count + (i % 3 == 0));
  }
  settings.board_count = static_cast<std::int16_t>(previous);
  std::string_view log(reinterpret_cast<const char*>(data), size);
  if (!log.empty()) log.remove_prefix(1);
  put_scratch_file("today.log", log);
  try {
    build_board_list("today.log");
  } catch (const ProgramEnded& end) {
    require(end.exit_code == 1, "a refused import ends with exit code 1");
    check_settings_invariants(true);
    check_console_bytes(captured_console());
    return 0;
  }
  check_settings_invariants(true);
  check_console_bytes(captured_console());
  for (int i = 1; i <= settings.board_count; ++i) {
    std::string_view board = settings.boards[i];
    require(board.size() >= 15 && board.substr(4, 2) == ": " && board[14] == ' ',
            "every board kept has the shape of a board line");
  }
  check_round_trip(false);
  return 0;
}
