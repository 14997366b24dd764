#include "platform/console_session.h"

#include <chrono>
#include <cstring>

#include "platform/console_translator.h"
#include "platform/line_editor.h"
#include "platform/screen_model.h"
#include "texts.h"

volatile std::sig_atomic_t console_cursor_hidden = 0;

namespace {

constexpr int width_reply_ms = 300;
constexpr char ctrl_c = 0x03;
constexpr char ctrl_l = 0x0C;
constexpr char ctrl_z = 0x1A;

ConsoleSetup setup;
ConsoleTranslator translator;
ScreenModel screen;
KeyboardMode mode = KeyboardMode::cooked;
bool console_failed = false;
bool failures_held = false;  // A failed write waits until the saves are in place.
bool width_probed = false;
bool too_small = false;

// ---- Output ----------------------------------------------------------------

// Collected terminal bytes; the signal handlers may write them out, so the
// length is of the signal-safe type and `writing` keeps them from writing
// what a write under way already sends.
char output[1 << 16];
volatile std::sig_atomic_t output_length = 0;
volatile std::sig_atomic_t writing = 0;
std::string translated;

void write_or_fail(std::string_view bytes) {
  writing = 1;
  bool ok = device_write(bytes);
  writing = 0;
  if (!ok) {
    console_failed = true;
    if (!failures_held) runtime_error(101);
  }
}

void queue_output(std::string_view bytes) {
  if (bytes.empty()) return;  // An empty line's view may hold no pointer at all.
  std::size_t used = static_cast<std::size_t>(output_length);
  if (used + bytes.size() > sizeof output) {
    flush_console();
    used = 0;
  }
  if (bytes.size() > sizeof output) {
    write_or_fail(bytes);
    return;
  }
  std::memcpy(output + used, bytes.data(), bytes.size());
  output_length = static_cast<std::sig_atomic_t>(used + bytes.size());
}

// Program bytes that the screen model does not follow (a redraw, the
// too-small text): shown as the program's own would be.
void show(std::string_view bytes) {
  if (!setup.output_is_terminal && !setup.convert_output) {
    queue_output(bytes);
    return;
  }
  translated.clear();
  translate_console(translator, bytes, translated);
  if (translator.cursor_hidden) console_cursor_hidden = 1;
  queue_output(translated);
}

// ---- Screen ----------------------------------------------------------------

bool redraws() { return setup.output_is_terminal && mode == KeyboardMode::editor; }

void show_too_small() {
  too_small = true;
  show("\x1b[2J");
  show(texts::editor_screen_too_small);
  show("\r\n");
}

// The whole page again, as the program last drew it, or the too-small text
// while the window is smaller than the page.
void redraw_screen() {
  if (!redraws()) return;
  int columns = editor_minimum_columns, rows = ScreenModel::rows;
  device_size(columns, rows);
  if (columns < editor_minimum_columns || rows < editor_minimum_rows) {
    show_too_small();
    return;
  }
  too_small = false;
  show(screen_redraw(screen, rows));
}

// Writes one character of ambiguous width and asks where the cursor went.
// No answer in time: the terminal counts as drawing it narrow.
void probe_ambiguous_width(KeyQueue& keys, KeyTranslator& key_translator) {
  width_probed = true;
  if (!setup.input_is_terminal || !setup.output_is_terminal || !setup.convert_output) return;
  flush_console();
  write_or_fail("\r\xE2\x91\xA0\x1b[6n");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(width_reply_ms);
  std::string got;
  std::size_t reply = std::string::npos, reply_end = 0;
  while (reply == std::string::npos) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    DeviceEvent event = device_read(static_cast<int>(left.count()), got, keys);
    if (event == DeviceEvent::ended || event == DeviceEvent::timeout) break;
    for (std::size_t at = got.find("\x1b["); at != std::string::npos; at = got.find("\x1b[", at + 1)) {
      std::size_t r = got.find_first_not_of("0123456789;", at + 2);
      if (r != std::string::npos && got[r] == 'R' && got.find(';', at) < r) {
        reply = at, reply_end = r + 1;
        break;
      }
    }
  }
  bool wide = reply != std::string::npos && got.compare(reply_end - 3, 3, ";3R") == 0;
  translator.pad_narrow = !wide;
  std::string typed = reply == std::string::npos ? got : got.erase(reply, reply_end - reply);
  for (char c : typed) feed_key_byte(key_translator, static_cast<unsigned char>(c), keys);
  write_or_fail("\r\x1b[K");
}

// ---- Keys ------------------------------------------------------------------

KeyTranslator key_translator;
KeyQueue keys;
Key current;
std::size_t current_used = 0;
bool skip_line_feed = false;  // Not a terminal: a CR ended the last line.

void feed(std::string_view bytes) {
  for (char c : bytes) {
    if (setup.input_is_terminal)
      feed_key_byte(key_translator, static_cast<unsigned char>(c), keys);
    else
      feed_plain_byte(key_translator, static_cast<unsigned char>(c), keys);
  }
}

[[noreturn]] void input_ended() {
  console_write(texts::keyboard_closed);
  console_write("\r\n");
  end_program(1);
}

// Reads until a key is waiting; false at the end of the input.
bool fetch_keys() {
  while (keys.empty()) {
    flush_console();
    int timeout = key_sequence_pending(key_translator) ? escape_delay_ms : -1;
    std::string bytes;
    switch (device_read(timeout, bytes, keys)) {
      case DeviceEvent::input:
        feed(bytes);
        break;
      case DeviceEvent::timeout:
        key_timeout(key_translator, keys);
        break;
      case DeviceEvent::redraw:  // Resumed: the device has taken the terminal back.
        redraw_screen();
        break;
      case DeviceEvent::resized:
        redraw_screen();
        break;
      case DeviceEvent::ended:
        key_timeout(key_translator, keys);  // An ESC just before the end is still a key.
        if (keys.empty()) return false;
        break;
    }
    if (too_small) keys.clear();  // Nothing typed acts on a page that is not shown.
  }
  return true;
}

Key next_key(bool end_ends_program) {
  for (;;) {
    if (!fetch_keys()) {
      if (end_ends_program) input_ended();
      return Key{};
    }
    Key key = std::move(keys.front());
    keys.pop_front();
    bool line_end_rest = skip_line_feed && key.bytes == "\n";
    skip_line_feed = false;
    if (!line_end_rest) return key;
  }
}

// Ctrl-Z, Ctrl-L and, at the questions, Ctrl-C belong to the host; true
// when the key was one of them.
bool host_key(const Key& key) {
  if (!setup.input_is_terminal || key.origin != KeyOrigin::control) return false;
  if (key.bytes[0] == ctrl_z) {
    flush_console();
    device_suspend();
    return true;
  }
  if (key.bytes[0] == ctrl_l && redraws()) {
    redraw_screen();
    return true;
  }
  if (key.bytes[0] == ctrl_c && mode == KeyboardMode::questions) {
    flush_console();
    device_interrupt();
    return true;
  }
  return false;
}

void read_plain_line(LineText& line, bool masked) {
  for (Key key = next_key(true); !key.bytes.empty(); key = next_key(false)) {
    if (key.bytes == "\r" || key.bytes == "\n") {
      skip_line_feed = key.bytes == "\r";
      return;
    }
    std::size_t before = line.size();
    line.append(key.bytes);
    if (masked) console_write(std::string(line.size() - before, '*'));
  }
}

}  // namespace

void start_console(const ConsoleSetup& chosen) {
  setup = chosen;
  start_console_translator(translator, setup.convert_output, setup.output_is_terminal);
  start_key_translator(key_translator, setup.keys_from_utf8);
  reset_screen(screen);
  keys.clear();
  current = Key{};
  current_used = 0;
  mode = KeyboardMode::cooked;
  console_failed = width_probed = too_small = skip_line_feed = failures_held = false;
  output_length = 0;
}

void flush_console() {
  std::size_t used = static_cast<std::size_t>(output_length);
  if (used == 0 || console_failed) return;
  write_or_fail(std::string_view(output, used));
  output_length = 0;
  if (!translator.cursor_hidden) console_cursor_hidden = 0;  // A show counts once it is out.
}

void hold_console_failures() { failures_held = true; }

bool release_console_failures() {
  failures_held = false;
  return console_failed;
}

void finish_console_output() {
  if (console_failed) return;
  translated.clear();
  finish_console(translator, translated);
  queue_output(translated);
  flush_console();
}

void flush_console_for_signal() {
  if (writing || output_length == 0) return;
  device_write(std::string_view(output, static_cast<std::size_t>(output_length)));
  output_length = 0;
}

void console_write(std::string_view bytes) {
  if (console_failed) return;
  screen_take(screen, bytes);
  show(bytes);
  // Outside the editor each write goes out at once: a progress line shows
  // while its step runs, and a failed write stops the program before its
  // next step (a save). The editor's pages go out whole before each wait.
  if (mode != KeyboardMode::editor) flush_console();
}

bool console_size(int& columns, int& rows) { return device_size(columns, rows); }

void set_keyboard_mode(KeyboardMode chosen) {
  flush_console();
  mode = chosen;
  device_set_mode(chosen);
  if (chosen == KeyboardMode::editor && !width_probed) probe_ambiguous_width(keys, key_translator);
}

void wait_for_key() {
  if (current_used < current.bytes.size()) return;
  if (setup.input_is_terminal && mode == KeyboardMode::cooked) set_keyboard_mode(KeyboardMode::questions);
  for (;;) {
    Key key = next_key(true);
    if (host_key(key) || key.origin == KeyOrigin::pasted) continue;  // A paste never gives commands.
    current = std::move(key);
    current_used = 0;
    return;
  }
}

bool key_pressed() { return current_used < current.bytes.size(); }

unsigned char read_key() {
  wait_for_key();
  return static_cast<unsigned char>(current.bytes[current_used++]);
}

void read_console_line(LineText& line, bool masked, int last_column) {
  line.clear();
  current_used = current.bytes.size();  // A key half read is not part of the line.
  if (!setup.input_is_terminal) {
    read_plain_line(line, masked);
    return;
  }
  if (mode == KeyboardMode::cooked) set_keyboard_mode(KeyboardMode::questions);
  LineEditor editor;
  start_line(editor, masked, screen.x, screen.y,
             last_column < ScreenModel::columns ? last_column + 1 : ScreenModel::columns);
  std::string echo;
  for (bool done = false; !done;) {
    Key key = next_key(true);
    if (host_key(key)) continue;
    echo.clear();
    done = line_take_key(editor, key, echo);
    console_write(echo);
  }
  line.assign(editor.text);
}
