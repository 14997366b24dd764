// Any settings file: the reader ends normally or with its message, keeps
// the record's invariants, and what it read is written (lines of at most 255
// bytes, every value closed by its own quote) and read back to the same
// record, within the reader's documented exceptions. The input's length
// decides command-line mode, which changes how the option codes are taken.
#include "fuzz/fuzz_support.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/settings_reader.h"
#include "settings/settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scratch_directory();
  reset_scripted_host();
  bool command_line_mode = size % 2 == 1;
  reset_settings();
  put_scratch_file("input.mac", std::string_view(reinterpret_cast<const char*>(data), size));
  bool read = true;
  try {
    read_settings_file("input.mac", command_line_mode);
  } catch (const ProgramEnded& end) {
    require(end.exit_code == 1, "a refused settings file ends with exit code 1");
    read = false;
  }
  check_settings_invariants(true);
  check_console_bytes(captured_console().substr(captured_console().find("input.mac") + 9));
  if (read) check_round_trip(command_line_mode);
  return 0;
}
