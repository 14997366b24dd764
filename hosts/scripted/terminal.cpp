// The host of the unit tests, its terminal part: scripted keys, captured
// console, set clock and command line. The console and keyboard are the
// shared session's, on a device whose keys come as the test scripted them
// and whose output is captured. It needs nothing above terminal/, so a
// room's link check can take it without files/.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "hosts/scripted/scripted_host.h"
#include "terminal/charset.h"
#include "terminal/console_session.h"

namespace {

// One step of the keyboard's script: a key, terminal bytes, or a pause.
struct ScriptStep {
  Key key;
  std::string bytes;  // Terminal bytes, when not empty.
  int pause_ms = 0;   // A pause, when above 0.
};

std::deque<ScriptStep> script;
std::string console_bytes;
std::string error_bytes;
bool unseen = false;
ClockReading clock_reading;
std::vector<std::string> argument_store;
std::vector<char*> argument_pointers;
std::string transcript_signature;
int console_columns = 80;
int console_rows = 25;

// One character of text: a byte, or a CP932 pair.
std::size_t character_length(std::string_view text) { return is_sjis_pair(text, 0) ? 2 : 1; }

void add_keys(std::string_view text, KeyOrigin origin) {
  bool first = true;
  while (!text.empty()) {
    std::size_t length = character_length(text);
    Key key{std::string(text.substr(0, length)), origin, origin == KeyOrigin::pasted && first};
    script.push_back(ScriptStep{std::move(key), {}, 0});
    text.remove_prefix(length);
    first = false;
  }
}

void start_scripted_console() {
  ConsoleSetup setup;
  setup.input_is_terminal = true;  // The program's own line input, as on a terminal.
  setup.keys_from_utf8 = true;     // For the bytes scripted as a terminal sends them.
  start_console(setup);
}

}  // namespace

void reset_scripted_terminal() {
  set_locale_charset(LocaleCharset::utf8);  // File names as on a usual host, whatever runs the tests.
  script.clear();
  console_bytes.clear();
  error_bytes.clear();
  unseen = false;
  clock_reading = ClockReading{};
  argument_store.clear();
  argument_pointers.clear();
  keep_command_line(0, nullptr);
  console_columns = 80;
  console_rows = 25;
  transcript_signature.clear();
  start_scripted_console();
}

void script_keys(std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) script_key(key);
}

void script_key(std::string_view key) { add_keys(key, KeyOrigin::typed); }

void script_arrow(char code) {
  script.push_back(ScriptStep{Key{std::string(1, code), KeyOrigin::arrow, false}, {}, 0});
}

void script_terminal_bytes(std::string_view bytes) {
  if (!bytes.empty()) script.push_back(ScriptStep{Key{}, std::string(bytes), 0});
}

void script_pause(int ms) { script.push_back(ScriptStep{Key{}, {}, ms}); }

void script_paste(std::string_view text) { add_keys(text, KeyOrigin::pasted); }

std::size_t keys_left() { return script.size(); }

const std::string& captured_console() {
  flush_console();
  return console_bytes;
}

std::string take_captured_console() {
  flush_console();
  std::string taken;
  taken.swap(console_bytes);
  return taken;
}

void set_clock(const ClockReading& reading) { clock_reading = reading; }

void set_arguments(std::initializer_list<const char*> args) {
  argument_store.assign(args.begin(), args.end());
  argument_pointers.clear();
  for (std::string& a : argument_store) argument_pointers.push_back(a.data());
  keep_command_line(static_cast<int>(argument_pointers.size()), argument_pointers.data());
}

void set_console_size(int columns, int rows) {
  console_columns = columns;
  console_rows = rows;
}

void set_console_unseen(bool chosen) { unseen = chosen; }

const std::string& captured_errors() { return error_bytes; }

bool console_unseen() { return unseen; }

void end_with_error_line(std::string_view line, int exit_code) {
  error_bytes.append(line);
  error_bytes += "\r\n";
  end_program(exit_code);
}

void host_start(int argc, char** argv) {
  keep_command_line(argc, argv);
  start_scripted_console();
}

void end_program(int exit_code) {
  run_ending_cleanup();
  finish_console_output();
  throw ProgramEnded{exit_code};
}

void runtime_error(int code) { end_program(code); }

bool device_write(std::string_view bytes) {
  console_bytes.append(bytes);
  return true;
}

// A pause longer than the wait gives a timeout, and what is left of it
// comes before the next step; a wait without limit sits the pause out.
// Scripted keys are pressed when the program waits for them: none is ever
// already waiting for a look that does not wait.
DeviceEvent device_read(int timeout_ms, std::string& bytes, KeyQueue& keys) {
  if (timeout_ms == 0 && !script.empty()) return DeviceEvent::timeout;
  while (!script.empty()) {
    ScriptStep& step = script.front();
    if (step.pause_ms > 0) {
      if (timeout_ms >= 0 && step.pause_ms > timeout_ms) {
        step.pause_ms -= timeout_ms;
        return DeviceEvent::timeout;
      }
      script.pop_front();
      continue;
    }
    if (step.bytes.empty())
      keys.push_back(std::move(step.key));
    else
      bytes.append(step.bytes);
    script.pop_front();
    return DeviceEvent::input;
  }
  return DeviceEvent::ended;
}

void device_set_mode(KeyboardMode) {}

void device_suspend() {}

void device_restore() {}

void device_interrupt() {}

bool device_size(int& columns, int& rows) {
  columns = console_columns;
  rows = console_rows;
  return true;
}

ClockReading read_clock() { return clock_reading; }

void set_transcript_signature(std::string_view bytes) { transcript_signature.assign(bytes); }

bool read_transcript_signature(char bytes[9]) {
  if (transcript_signature.size() < 9) return false;
  std::memcpy(bytes, transcript_signature.data(), 9);
  return true;
}
