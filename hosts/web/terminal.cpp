// The terminal of the browser page: the xterm.js widget of web/page.js,
// reached through the object the page hands to the program as
// Module.page. The console session (terminal/console_session.cpp) runs on
// it as on a POSIX terminal.
//
// The program's waits for a key are Asyncify awaits of a promise that the
// widget's next key data (or a timer) resolves, so the page keeps running
// while the program waits, and an idle page costs no processor time.
//
// The widget is a terminal that speaks UTF-8, always 80x25, with no line
// discipline of its own: keys are never echoed by it and wait, whatever
// the mode, until the program reads them. Bracketed paste is on while the
// editor runs. A page cannot stop and resume like a process, so Ctrl-Z does
// nothing; Ctrl-C at the VUSK.CFG questions ends the program with the exit
// code SIGINT gives on POSIX.
#include <emscripten.h>
#include <signal.h>

#include "terminal/console_session.h"
#include "terminal/process.h"
#include "terminal/console_output.h"
#include "terminal/keyboard.h"

namespace {

constexpr char show_cursor[] = "\x1b[?25h";
constexpr char paste_on[] = "\x1b[?2004h";
constexpr char paste_off[] = "\x1b[?2004l";

// clang-format off
EM_JS(void, page_start, (), { Module.page.start(); });

EM_JS(int, page_write, (const char* bytes, int length), {
  return Module.page.write(HEAPU8.slice(bytes, bytes + length)) ? 1 : 0;
});

// Resolves with a DeviceEvent number: at once when key data is waiting.
EM_ASYNC_JS(int, page_wait, (int timeout_ms), { return await Module.page.wait(timeout_ms); });

// Moves up to capacity bytes of the waiting key data to buffer.
EM_JS(int, page_take, (char* buffer, int capacity), {
  const taken = Module.page.take(capacity);
  HEAPU8.set(taken, buffer);
  return taken.length;
});

// The editor runs: what is typed from now on may change a setting.
EM_JS(void, page_editor_mode, (int on), { Module.page.editorMode(on !== 0); });

EM_JS(int, page_columns, (), { return Module.page.columns(); });
EM_JS(int, page_rows, (), { return Module.page.rows(); });
// clang-format on

bool paste_on_now = false;

// What the program changed on the widget goes back before the page shows
// its end: the cursor, bracketed paste.
void leave_program_mode() {
  if (console_cursor_hidden) device_write(show_cursor);
  console_cursor_hidden = 0;
  if (paste_on_now) device_write(paste_off);
  paste_on_now = false;
}

}  // namespace

// ---- Start and end -------------------------------------------------------

void host_start(int argc, char** argv) {
  keep_command_line(argc, argv);
  ConsoleSetup setup;
  setup.input_is_terminal = true;
  setup.output_is_terminal = true;
  setup.convert_output = true;
  setup.keys_from_utf8 = true;
  start_console(setup);
  page_start();
}

// ---- The terminal device -------------------------------------------------

bool device_write(std::string_view bytes) {
  return bytes.empty() || page_write(bytes.data(), static_cast<int>(bytes.size())) != 0;
}

DeviceEvent device_read(int timeout_ms, std::string& bytes, KeyQueue&) {
  auto event = static_cast<DeviceEvent>(page_wait(timeout_ms));
  if (event != DeviceEvent::input) return event;
  char chunk[256];
  int taken;
  while ((taken = page_take(chunk, static_cast<int>(sizeof chunk))) > 0)
    bytes.append(chunk, static_cast<std::size_t>(taken));
  return event;
}

void device_set_mode(KeyboardMode mode) {
  bool wanted = mode == KeyboardMode::editor;
  if (wanted != paste_on_now) device_write(wanted ? paste_on : paste_off);
  paste_on_now = wanted;
  page_editor_mode(wanted ? 1 : 0);
}

// The widget is both the keyboard and the screen.
bool console_unseen() { return false; }

void end_with_error_line(std::string_view line, int exit_code) {
  console_write(line);
  console_write("\r\n");
  end_program(exit_code);
}

void device_suspend() {}

void device_restore() { leave_program_mode(); }

void device_interrupt() { end_program(128 + SIGINT); }

bool device_size(int& columns, int& rows) {
  columns = page_columns();
  rows = page_rows();
  return columns > 0 && rows > 0;
}
