// Any command line, the input split at its zero bytes into arguments (at
// most 64): the run state keeps its texts lower-cased, only -? and a name
// too long for its text end the program (with exit code 1), and the options
// that the argument list plainly holds take effect.
#include <string>
#include <vector>

#include "base/sjis.h"
#include "driver/command_line.h"
#include "fuzz/fuzz_support.h"
#include "hosts/scripted/scripted_host.h"
#include "texts.h"

namespace {

// An argument that is exactly the option letter after "-" or "/", in
// either case.
bool is_option(const std::string& argument, char letter) {
  return argument.size() == 2 && (argument[0] == '-' || argument[0] == '/') &&
         (argument[1] == letter || (letter >= 'a' && letter <= 'z' && argument[1] == letter - 'a' + 'A'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reset_scripted_host();
  run_state = RunState{};
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments{"vusk"};
  while (!input.empty() && arguments.size() < 65) {
    std::size_t end = input.find('\0');
    arguments.emplace_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  keep_command_line(static_cast<int>(arguments.size()), pointers.data());

  bool ended = false;
  try {
    read_command_line();
  } catch (const ProgramEnded& end) {
    require(end.exit_code == 1, "-? ends with exit code 1");
    ended = true;
  }
  require(lower_text(run_state.settings_path) == run_state.settings_path.view(), "settings path lower-cased");
  require(lower_text(run_state.log_path) == run_state.log_path.view(), "log path lower-cased");
  check_console_bytes(captured_console());
  // A settings or log name too long for its text ends the run instead of
  // being cut into another name; nothing after it is taken.
  std::string_view shown = captured_console();
  bool refused = shown.find(texts::settings_name_too_long) != std::string_view::npos ||
                 shown.find(texts::log_name_too_long) != std::string_view::npos;
  require(ended || shown.empty(), "only -? and a name too long write to the console");
  if (refused) return 0;

  // What the arguments before the first -? plainly ask for.
  bool usage = false, command_line = false, no_transcript = false;
  for (std::size_t i = 1; i < arguments.size() && !usage; ++i) {
    // The host's --cd takes the word after it as its directory, whatever
    // that word looks like ("--cd /c" names the directory \c).
    if (arguments[i] == "--cd" && i + 1 < arguments.size()) {
      ++i;
      continue;
    }
    usage = is_option(arguments[i], '?');
    command_line = command_line || is_option(arguments[i], 'c');
    no_transcript = no_transcript || is_option(arguments[i], 'x');
  }
  require(!usage || ended, "-? ends the program");
  require(!command_line || run_state.command_line_mode, "-c sets command-line mode");
  require(!no_transcript || !run_state.detect_transcript, "-x turns the transcript test off");
  return 0;
}
