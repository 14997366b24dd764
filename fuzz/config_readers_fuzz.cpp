// Any VUSK.CFG and HVQ.CFG: the readers end normally or with their message,
// keep the machine kind valid and the directories within 67 bytes, the macro
// directory ending in "\\" when set and shorter than 67 bytes; what
// VUSK.CFG gave is written and read back to the same machine kind and key
// codes.
#include <unistd.h>

#include "base/machine_kind.h"
#include "driver/terminal_dirs.h"
#include "driver/tool_config.h"
#include "fuzz/fuzz_support.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scratch_directory();
  reset_scripted_host();
  tool_config = ToolConfig{};
  terminal_dirs = TerminalDirs{};
  reset_settings();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  put_scratch_file("VUSK.CFG", bytes);
  put_scratch_file("HVQ.CFG", bytes);
  try {
    read_tool_config("VUSK.CFG");
  } catch (const ProgramEnded&) {
  }
  require(tool_config.machine == MachineKind::pc98 || tool_config.machine == MachineKind::dos_v,
          "machine kind is pc98 or dos_v");
  require(tool_config.version.size() <= 4, "version within 4");
  ToolConfig read = tool_config;
  ::unlink("BACK.CFG");
  try {
    write_tool_config("BACK.CFG");
    tool_config = ToolConfig{};
    read_tool_config("BACK.CFG");
  } catch (const ProgramEnded&) {
    require(false, "a tool configuration that was read can be written and read back");
  }
  require(tool_config.machine == read.machine && tool_config.key_left == read.key_left &&
              tool_config.key_right == read.key_right && tool_config.key_up == read.key_up &&
              tool_config.key_down == read.key_down,
          "VUSK.CFG round trip keeps the machine kind and the key codes");
  try {
    read_terminal_dirs("HVQ.CFG");
  } catch (const ProgramEnded&) {
  }
  require(terminal_dirs.macro_directory.size() <= 67, "macro directory within 67");
  // A value of 67 bytes or more loses its appended backslash to the cut.
  require(terminal_dirs.macro_directory.empty() || terminal_dirs.macro_directory.last() == '\\' ||
              terminal_dirs.macro_directory.size() == 67,
          "a macro directory ends in a backslash");
  require(settings.text_directory.size() <= 67, "text directory within 67");
  check_settings_invariants(true);
  return 0;
}
