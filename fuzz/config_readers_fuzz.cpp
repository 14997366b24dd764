// Any VUSK.CFG and HVQ.CFG: the readers end normally or with their message,
// keep the machine kind valid and the directories within 67 bytes, ending
// in "\\" when set.
#include "driver/run_state.h"
#include "driver/terminal_dirs.h"
#include "driver/tool_config.h"
#include "fuzz/fuzz_support.h"
#include "platform/host_scripted.h"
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
  try {
    read_terminal_dirs("HVQ.CFG");
  } catch (const ProgramEnded&) {
  }
  require(terminal_dirs.macro_directory.size() <= 67, "macro directory within 67");
  require(settings.text_directory.size() <= 67, "text directory within 67");
  check_settings_invariants(true);
  return 0;
}
