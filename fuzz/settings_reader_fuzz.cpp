// Any settings file: the reader keeps the record's invariants; what it read
// is written (lines of at most 255 bytes, balanced quotes) and read back to
// the same record, but for the board slots without a name.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "driver/run_state.h"
#include "fuzz/fuzz_support.h"
#include "platform/host_scripted.h"
#include "settings/settings_reader.h"
#include "settings/settings_record.h"
#include "settings/settings_writer.h"

namespace {

bool read_quietly(std::string_view path) {
  try {
    read_settings_file(path);
    return true;
  } catch (const ProgramEnded&) {
    return false;
  }
}

// Board slots with an empty name are not written, so they do not come back.
void drop_unnamed_boards(SettingsRecord& record) {
  int kept = 0, marks = 0;
  for (int i = 1; i <= record.board_count; ++i) {
    if (record.boards[i].empty()) continue;
    ++kept;
    record.boards[kept] = record.boards[i];
    record.board_patrol[kept] = record.board_patrol[i];
    marks += record.board_patrol[i] ? 1 : 0;
  }
  for (int i = kept + 1; i <= board_slots; ++i) {
    record.boards[i].clear();
    record.board_patrol[i] = false;
  }
  record.board_count = static_cast<std::int16_t>(kept);
  record.patrol_count = static_cast<std::int16_t>(marks);
}

void check_written_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  std::string bytes = whole.str();
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    require(end != std::string::npos, "every written line ends with CR LF");
    std::string_view line(bytes.data() + start, end - start);
    require(line.size() <= 255, "written lines hold at most 255 bytes");
    if (line.rfind("    $", 0) == 0 && line.size() > 8 && line.substr(6, 3) == " = ") {
      require(line[9] == '"' && line.back() == '"', "an assignment's value is quoted");
    }
    start = end + 2;
  }
}

bool same_record(const SettingsRecord& a, const SettingsRecord& b) {
  bool same = a.log_header == b.log_header && a.text_directory == b.text_directory &&
              a.transfer_file == b.transfer_file && a.memo_during == b.memo_during &&
              a.memo_after == b.memo_after && a.auto_message == b.auto_message &&
              a.reply_message == b.reply_message && a.reverse_id == b.reverse_id &&
              a.reverse_password == b.reverse_password && a.download_protocol == b.download_protocol &&
              a.upload_protocol == b.upload_protocol && a.next_macro == b.next_macro &&
              a.board_count == b.board_count && a.patrol_count == b.patrol_count &&
              a.external_macro_count == b.external_macro_count &&
              std::memcmp(a.item_flags, b.item_flags, sizeof a.item_flags) == 0;
  for (int i = 1; same && i <= a.board_count; ++i)
    same = a.boards[i] == b.boards[i] && a.board_patrol[i] == b.board_patrol[i];
  for (int i = 1; same && i <= a.external_macro_count; ++i)
    same = a.external_macros[i] == b.external_macros[i];
  return same;
}

// Values written without escaping end at their first double quote.
bool plain_values_hold_no_quote(const SettingsRecord& r) {
  auto clean = [](std::string_view v) { return v.find('"') == std::string_view::npos; };
  bool all = clean(r.log_header) && clean(r.transfer_file) && clean(r.reverse_id) &&
             clean(r.reverse_password) && clean(r.next_macro);
  for (int i = 1; all && i <= r.external_macro_count; ++i) all = clean(r.external_macros[i]);
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scratch_directory();
  reset_scripted_host();
  run_state = RunState{};
  terminal_dirs = TerminalDirs{};
  reset_settings();
  put_scratch_file("input.mac", std::string_view(reinterpret_cast<const char*>(data), size));
  bool read = read_quietly("input.mac");
  check_settings_invariants(true);
  if (!read) return 0;

  // Write under a safe name of our own, whatever header the file gave.
  SettingsRecord first = settings;
  settings.log_header.assign("fz");
  first.log_header.assign("fz");
  ::unlink("fz.MAC");
  try {
    write_settings_file();
  } catch (const ProgramEnded&) {
    require(false, "a record that was read can be written");
  }
  check_written_lines(scratch_directory() + "/fz.MAC");
  reset_settings();
  require(read_quietly("fz.MAC"), "a written file reads back");
  check_settings_invariants(true);
  drop_unnamed_boards(first);
  if (plain_values_hold_no_quote(first)) require(same_record(first, settings), "round trip keeps the record");
  return 0;
}
