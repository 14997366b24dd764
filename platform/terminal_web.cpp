// The terminal of the browser page: the xterm.js widget of web/page.js,
// reached through the object the page hands to the program as
// Module.page. The program's waits for a key are Asyncify awaits of a
// promise that the widget's next key data (or a timer) resolves, so the
// page keeps running while the program waits, and an idle page costs no
// processor time.
#include <emscripten.h>

#include "platform/terminal_device.h"

namespace {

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

EM_JS(int, page_columns, (), { return Module.page.columns(); });
EM_JS(int, page_rows, (), { return Module.page.rows(); });
EM_JS(void, page_set_bracketed_paste, (int on), { Module.page.setBracketedPaste(on !== 0); });
// clang-format on

}  // namespace

void device_start() { page_start(); }

bool device_write(std::string_view bytes) {
  return bytes.empty() || page_write(bytes.data(), static_cast<int>(bytes.size())) != 0;
}

DeviceEvent device_read(int timeout_ms, std::string& bytes) {
  auto event = static_cast<DeviceEvent>(page_wait(timeout_ms));
  if (event != DeviceEvent::input) return event;
  char chunk[256];
  int taken;
  while ((taken = page_take(chunk, static_cast<int>(sizeof chunk))) > 0) bytes.append(chunk, static_cast<std::size_t>(taken));
  return event;
}

bool device_size(int& columns, int& rows) {
  columns = page_columns();
  rows = page_rows();
  return columns > 0 && rows > 0;
}

// The widget has no line discipline: keys are never echoed by it, in any
// mode, and wait until the program reads them.
void device_set_mode(KeyboardMode mode) { page_set_bracketed_paste(mode == KeyboardMode::editor); }

// A page cannot be stopped and resumed like a process.
void device_suspend() {}

// xterm.js takes UTF-8 bytes.
bool device_speaks_utf8() { return true; }
