// The editor's key loop fed from a scripted keyboard. The input's first two
// bytes choose the starting record (board list size, machine kind, hostile
// texts holding control bytes); the rest are keys, separated by 0xFF (a byte
// no key of a Shift-JIS keyboard gives). The run ends with the editor's
// decision or, when the keys run out, with the keyboard's end (exit 1).
// Whatever the keys did: the record keeps its invariants, the screen shows
// no raw control byte from any text, and the record saves and reads back.
#include <cstdio>

#include "base/machine_kind.h"
#include "editor/settings_pages.h"
#include "fuzz/fuzz_support.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/settings_record.h"
#include "console/console.h"
#include "editor/prompt.h"

namespace {

constexpr unsigned char key_separator = 0xFF;

void start_record(unsigned char boards, unsigned char choices) {
  reset_settings();
  if (choices & 1) apply_new_settings();
  set_machine_kind((choices & 2) ? MachineKind::dos_v : MachineKind::pc98);
  set_arrow_keys(ArrowKeys{});
  bool hostile = (choices & 4) != 0;
  int count = boards % (board_slots + 1);
  for (int i = 1; i <= count; ++i) {
    char name[48];
    int n = hostile && i % 5 == 0 ? std::snprintf(name, sizeof name, "%04d: \x1bZ\x1b]0;%d\x07", i, i)
                                  : std::snprintf(name, sizeof name, "%04d: board %d", i * 7 % 997, i);
    settings.boards[i].assign(std::string_view(name, static_cast<std::size_t>(n)));
    settings.board_patrol[i] = (i * (choices | 1)) % 3 == 0;
    settings.patrol_count = static_cast<std::int16_t>(settings.patrol_count + settings.board_patrol[i]);
  }
  settings.board_count = static_cast<std::int16_t>(count);
  int macros = (choices >> 3) % (external_macro_slots + 1);
  for (int i = 1; i <= macros; ++i)
    settings.external_macros[i].assign(hostile ? "m\x1bZ\x01.mac" : "sub.mac");
  settings.external_macro_count = static_cast<std::int16_t>(macros);
  if (hostile) {
    settings.log_header.assign("\x1bZ\x07");
    settings.text_directory.assign("c:\\\x1b]2;t\x07");
    settings.memo_during.assign("\x1bZ\x7f\x1b[31m");
    settings.memo_after.assign("\x1b(0\x0e");
    settings.reply_message.assign(
        "\x1bZ\x9b"
        "1m");
    settings.reverse_id.assign("\x1bZid");
    settings.reverse_password.assign("\x1bZpw");
    settings.transfer_file.assign("\x1bZ\x08\x08");
    settings.next_macro.assign("\x1bZnext");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scratch_directory();
  reset_scripted_host();
  start_record(size > 0 ? data[0] : 0, size > 1 ? data[1] : 0);
  std::string_view keys(reinterpret_cast<const char*>(data), size);
  keys.remove_prefix(size < 2 ? size : 2);
  while (!keys.empty()) {
    std::size_t end = keys.find(static_cast<char>(key_separator));
    script_key(keys.substr(0, end));
    keys.remove_prefix(end == std::string_view::npos ? keys.size() : end + 1);
  }
  try {
    edit_first_page(true);
  } catch (const ProgramEnded& end) {
    require(end.exit_code == 1, "the editor ends only with exit code 1");
  }
  check_settings_invariants(true);
  check_console_bytes(captured_console());
  check_round_trip(false);
  return 0;
}
