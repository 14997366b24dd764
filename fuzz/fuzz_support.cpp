#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "settings/settings_record.h"

const std::string& scratch_directory() {
  static std::string directory = [] {
    char pattern[] = "/tmp/vusk-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    if (chdir(pattern) != 0) std::abort();
    return std::string(pattern);
  }();
  return directory;
}

void put_scratch_file(std::string_view name, std::string_view bytes) {
  std::string path = scratch_directory() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void require(bool condition, const char* message) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", message);
  std::abort();
}

namespace {

bool is_protocol(std::string_view name) {
  return name == protocol_ymodem || name == protocol_ymodem_g || name == protocol_zmodem ||
         name == protocol_mlink;
}

template <std::size_t N>
void require_within(const Text<N>& text, const char* message) {
  require(text.length <= N, message);
}

}  // namespace

void check_settings_invariants(bool marks_must_match) {
  require(settings.board_count >= 0 && settings.board_count <= board_slots, "board_count in 0..200");
  require(settings.external_macro_count >= 0 && settings.external_macro_count <= external_macro_slots,
          "external_macro_count in 0..9");
  require(settings.patrol_count >= 0 && settings.patrol_count <= settings.board_count,
          "patrol_count in 0..board_count");
  if (marks_must_match) {
    int marks = 0;
    for (int i = 1; i <= settings.board_count; ++i) marks += settings.board_patrol[i] ? 1 : 0;
    require(marks == settings.patrol_count, "patrol_count equals the marks");
  }
  require(is_protocol(settings.upload_protocol), "upload protocol is one of the four");
  require(is_protocol(settings.download_protocol), "download protocol is one of the four");
  require_within(settings.log_header, "log_header within 4");
  require_within(settings.text_directory, "text_directory within 67");
  require_within(settings.memo_during, "memo_during within 32");
  require_within(settings.memo_after, "memo_after within 32");
  require_within(settings.reply_message, "reply_message within 79");
  require_within(settings.reverse_id, "reverse_id within 8");
  require_within(settings.reverse_password, "reverse_password within 8");
  require_within(settings.transfer_file, "transfer_file within 12");
  require_within(settings.next_macro, "next_macro within 12");
  for (int i = 1; i <= board_slots; ++i) require_within(settings.boards[i], "board within 48");
  for (int i = 1; i <= external_macro_slots; ++i) require_within(settings.external_macros[i], "macro within 12");
  for (int item = 0; item < 33; ++item) require(settings.item_flags[item] <= 1, "flags are 0 or 1");
}
