#include "terminal/console_session.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "terminal/console_output.h"
#include "terminal/console_translator.h"
#include "terminal/line_editor.h"
#include "terminal/process.h"
#include "terminal/screen_model.h"
#include "texts.h"

volatile std::sig_atomic_t console_cursor_hidden = 0;
volatile std::sig_atomic_t console_page_shown = 0;

namespace {

constexpr char ctrl_c = 0x03;
constexpr char ctrl_l = 0x0C;
constexpr char ctrl_z = 0x1A;
// The cursor to the first column of the terminal's last row, whatever its
// size, and a line end: what the shell writes next stands below the page.
constexpr std::string_view below_the_page = "\x1b[999;1H\r\n";

ConsoleSetup setup;
ConsoleTranslator translator;
ScreenModel screen;
KeyboardMode mode = KeyboardMode::cooked;
bool console_failed = false;
bool failures_held = false;      // A failed write waits until the saves are in place.
int closed_pipe_exit_code = -1;  // Set: a closed pipe ends the program quietly.
bool width_probed = false;
bool width_asked = false;  // The cursor-position question is out, its reply not yet taken.
bool too_small = false;
bool typed_ahead_wanted = false;  // Keys are kept as keys until the editor starts.
bool pastes_ring = false;         // A paste dropped at a wait rings the bell.
// At the VUSK.CFG questions: what was written since the last key, so that
// a resume can show the open question again.
std::string open_question;
constexpr std::size_t open_question_capacity = 4096;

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
    bool pipe_closed = errno == EPIPE;
    console_failed = true;
    if (pipe_closed && closed_pipe_exit_code >= 0) end_program(closed_pipe_exit_code);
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

// The page again, or the too-small text while the window is smaller than
// the page. A resize that leaves the window too small adds nothing to the
// text (and its bell) already shown; a resume or Ctrl-L shows it again.
void redraw_screen(bool resized) {
  if (!redraws()) return;
  int columns = editor_minimum_columns, rows = ScreenModel::rows;
  device_size(columns, rows);
  if (columns < editor_minimum_columns || rows < editor_minimum_rows) {
    if (too_small && resized) return;
    too_small = true;
    show("\x1b[2J");
    // A line of its own, not the page's columns: no pads, the same text as
    // when the editor refuses to start.
    bool padded = translator.pad_narrow;
    translator.pad_narrow = false;
    show(texts::editor_screen_too_small);
    translator.pad_narrow = padded;
    show("\r\n");
    return;
  }
  too_small = false;
  show(screen_redraw(screen, rows));
}

// Resumed: the page, or at the VUSK.CFG questions the open question.
void show_again() {
  if (mode == KeyboardMode::questions && setup.output_is_terminal) show(open_question);
  redraw_screen(false);
}

// The row the width question is asked on. Keys that send a report of the
// same form (Shift-F3 is ESC [ 1 ; 2 R, Ctrl-F3 ESC [ 1 ; 5 R) always name
// row 1, so only a reply naming this row answers the question.
constexpr int width_probe_row = 2;
// How long an ending or a suspend waits for a reply still due, so that it
// does not reach the shell.
constexpr int width_reply_wait_ms = 200;
bool width_reply_waited = false;  // Waited for once in vain: not again.

// Asks the terminal how wide it draws a character of ambiguous width,
// alongside the first page (which clears the screen after it): one such
// character at the start of width_probe_row, the cursor-position question,
// the character erased. Until the reply comes (if ever) the terminal counts
// as drawing it narrow.
void ask_ambiguous_width() {
  width_probed = true;
  if (!setup.input_is_terminal || !setup.output_is_terminal || !setup.convert_output) return;
  translator.pad_narrow = true;
  width_asked = true;
  queue_output("\x1b[2;1H\xE2\x91\xA0\x1b[6n\r\x1b[K");
}

// The reply, whenever it comes: the cursor after one column means narrow;
// after two, wide, and the page is drawn again without its pads. A report
// of any other row or column is a key's, and is no key.
void take_width_reply(KeyTranslator& key_translator) {
  if (!key_translator.position_reported) return;
  key_translator.position_reported = false;
  int column = key_translator.reported_column;
  if (!width_asked || key_translator.reported_row != width_probe_row || (column != 2 && column != 3)) return;
  width_asked = false;
  if (column != 3 || !translator.pad_narrow) return;
  translator.pad_narrow = false;
  redraw_screen(false);
}

// Before a line that ends the program: the cursor below the page, on a
// line of its own.
void leave_page() {
  if (!redraws() || !console_page_shown) return;
  console_page_shown = 0;
  queue_output(below_the_page);
}

// ---- Keys ------------------------------------------------------------------

KeyTranslator key_translator;
KeyQueue keys;
Key current;
std::size_t current_used = 0;
bool skip_line_feed = false;  // Not a terminal: a CR ended the last line.

void feed(std::string_view bytes) {
  for (char c : bytes) {
    if (setup.input_is_terminal) {
      feed_key_byte(key_translator, static_cast<unsigned char>(c), keys);
      take_width_reply(key_translator);
    } else {
      feed_plain_byte(key_translator, static_cast<unsigned char>(c), keys);
    }
  }
}

// Before the terminal goes back to the shell (an ending, Ctrl-Z): a width
// reply still due is waited for, a short while, and taken, so that it never
// lands on the shell's line. What else comes meanwhile stays keys.
void settle_width_reply() {
  if (!width_asked || width_reply_waited || console_failed) return;
  width_reply_waited = true;
  flush_console();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(width_reply_wait_ms);
  while (width_asked) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    std::string bytes;
    DeviceEvent event = device_read(static_cast<int>(left.count()), bytes, keys);
    if (event == DeviceEvent::input) feed(bytes);
    if (event == DeviceEvent::timeout || event == DeviceEvent::ended) return;
  }
}

[[noreturn]] void input_ended() {
  leave_page();
  console_write(texts::keyboard_closed);
  console_write("\r\n");
  end_program(1);
}

using Deadline = std::chrono::steady_clock::time_point;
constexpr Deadline no_deadline = Deadline::max();

// How long device_read may wait: the key translator's wait while a key is
// unfinished, else until the deadline (-1: no limit).
int read_timeout(Deadline deadline) {
  int pending = key_wait_ms(key_translator);
  if (deadline == no_deadline) return pending;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  int until_deadline = left.count() > 0 ? static_cast<int>(left.count()) : 0;
  return pending >= 0 && pending < until_deadline ? pending : until_deadline;
}

// Reads until a key is waiting; false at the end of the input, or once the
// deadline has passed.
bool host_key(const Key& key);

// A resize waits this long for the next one before the page is drawn
// again: a window dragged sends one every few milliseconds, and over a slow
// link each full redraw would still be going out long after the drag.
constexpr int resize_settle_ms = 100;
bool redraw_due = false;  // Resized; drawn once the resizes stop, or before the next key.
Deadline redraw_at = no_deadline;

void redraw_after_resizes() {
  if (!redraw_due) return;
  redraw_due = false;
  redraw_screen(true);
}

// While the window is too small nothing typed acts on the page that is not
// shown, but Ctrl-Z and Ctrl-C still suspend and end; a key that comes once
// the window is large again (its resize not yet drawn) is a key.
void keys_while_too_small() {
  if (keys.empty()) return;
  int columns = 0, rows = 0;
  if (device_size(columns, rows) && columns >= editor_minimum_columns && rows >= editor_minimum_rows) {
    redraw_due = false;
    redraw_screen(false);
    if (!too_small) return;
  }
  KeyQueue dropped;
  dropped.swap(keys);
  for (const Key& key : dropped) {
    if (key.origin != KeyOrigin::control) continue;
    if (key.bytes[0] == ctrl_c) {
      flush_console();
      device_interrupt();
    } else {
      host_key(key);
    }
  }
}

bool fetch_keys(Deadline deadline = no_deadline) {
  while (keys.empty()) {
    flush_console();
    if (deadline != no_deadline && std::chrono::steady_clock::now() >= deadline) return false;
    std::string bytes;
    int wait = read_timeout(deadline);
    bool for_redraw = false;
    if (redraw_due) {
      int until_redraw = read_timeout(redraw_at);
      if (wait < 0 || until_redraw < wait) {
        wait = until_redraw;
        for_redraw = true;
      }
    }
    switch (device_read(wait, bytes, keys)) {
      case DeviceEvent::input:
        feed(bytes);
        break;
      case DeviceEvent::timeout:
        if (for_redraw) {
          redraw_after_resizes();
          break;
        }
        // Only the translator's own wait ends an unfinished key; a deadline
        // that came first leaves it as it is.
        if (wait >= 0 && wait == key_wait_ms(key_translator)) key_timeout(key_translator, keys);
        break;
      case DeviceEvent::redraw:  // Resumed: the device has taken the terminal back.
        redraw_due = false;
        show_again();
        break;
      case DeviceEvent::resized:
        if (redraws()) {
          redraw_due = true;
          redraw_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(resize_settle_ms);
        }
        break;
      case DeviceEvent::ended:
        key_timeout(key_translator, keys);  // An ESC just before the end is still a key.
        if (keys.empty()) return false;
        break;
    }
    if (!keys.empty()) redraw_after_resizes();  // A key acts on the page as it is now.
    if (too_small) keys_while_too_small();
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
    settle_width_reply();
    flush_console();
    device_suspend();
    return true;
  }
  if (key.bytes[0] == ctrl_l && redraws()) {
    redraw_screen(false);
    return true;
  }
  if (key.bytes[0] == ctrl_c && mode == KeyboardMode::questions) {
    flush_console();
    device_interrupt();
    return true;
  }
  return false;
}

// Cut by bytes at limit, as a script's line always was; what passes it is
// read and dropped, so the line ends where it did.
void read_plain_line(LineText& line, bool masked, std::size_t limit) {
  for (Key key = next_key(true); !key.bytes.empty(); key = next_key(false)) {
    if (key.bytes == "\r" || key.bytes == "\n") {
      skip_line_feed = key.bytes == "\r";
      return;
    }
    std::size_t before = line.size();
    line.append(std::string_view(key.bytes).substr(0, limit - before));
    if (masked) console_write(std::string(line.size() - before, '*'));
  }
}

// A mode in which the program does not read keys yet.
bool before_keys(KeyboardMode chosen) {
  return chosen == KeyboardMode::cooked || chosen == KeyboardMode::typed_ahead;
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
  console_failed = width_probed = width_asked = too_small = skip_line_feed = typed_ahead_wanted = false;
  failures_held = pastes_ring = width_reply_waited = redraw_due = false;
  closed_pipe_exit_code = -1;
  console_page_shown = 0;
  open_question.clear();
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
  settle_width_reply();
  leave_page();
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

void end_quietly_on_closed_pipe(int exit_code) { closed_pipe_exit_code = exit_code; }

void console_write(std::string_view bytes) {
  if (console_failed) return;
  screen_take(screen, bytes);
  show(bytes);
  if (mode == KeyboardMode::questions && open_question.size() + bytes.size() <= open_question_capacity)
    open_question.append(bytes);
  // Outside the editor each write goes out at once: a progress line shows
  // while its step runs, and a failed write stops the program before its
  // next step (a save). The editor's pages go out whole before each wait.
  if (mode != KeyboardMode::editor) flush_console();
}

bool console_size(int& columns, int& rows) { return device_size(columns, rows); }

void set_keyboard_mode(KeyboardMode chosen) {
  if (chosen == KeyboardMode::typed_ahead) typed_ahead_wanted = true;
  if (chosen == KeyboardMode::editor) typed_ahead_wanted = false;
  // Between the VUSK.CFG questions and the editor, keys stay keys.
  if (chosen == KeyboardMode::cooked && typed_ahead_wanted) chosen = KeyboardMode::typed_ahead;
  if (before_keys(chosen) && !before_keys(mode)) settle_width_reply();  // Still read in the key mode.
  flush_console();
  mode = chosen;
  device_set_mode(chosen);
  console_page_shown = redraws();
  open_question.clear();
  if (chosen == KeyboardMode::editor && !width_probed) ask_ambiguous_width();
}

void wait_for_key() {
  if (current_used < current.bytes.size()) return;
  if (setup.input_is_terminal && before_keys(mode)) set_keyboard_mode(KeyboardMode::questions);
  for (;;) {
    Key key = next_key(true);
    if (key.origin == KeyOrigin::pasted && key.paste_begins && pastes_ring) console_write("\a");
    if (host_key(key) || key.origin == KeyOrigin::pasted) continue;  // A paste never gives commands.
    current = std::move(key);
    current_used = 0;
    open_question.clear();  // Answered: what comes next is the next question.
    return;
  }
}

void drop_waiting_keys() {
  if (!setup.input_is_terminal) return;  // A script's answers are all there at once, and all meant.
  current_used = current.bytes.size();
  flush_console();
  for (bool waiting = true; waiting;) {
    std::string bytes;
    switch (device_read(0, bytes, keys)) {
      case DeviceEvent::input:
        feed(bytes);
        break;
      case DeviceEvent::redraw:
        show_again();
        break;
      case DeviceEvent::resized:
        redraw_screen(true);
        break;
      case DeviceEvent::timeout:
      case DeviceEvent::ended:
        waiting = false;
        break;
    }
  }
  KeyQueue dropped;
  dropped.swap(keys);
  for (const Key& key : dropped) host_key(key);
  // Begun before, so it was not pressed for what comes now.
  if (key_translator.state == EscapeState::control) key_translator.broken = true;
}

void ring_at_pastes(bool on) { pastes_ring = on; }

bool key_pressed() { return current_used < current.bytes.size(); }

bool key_arrives_within(int milliseconds) {
  if (key_pressed() || !keys.empty()) return true;
  if (setup.input_is_terminal && mode == KeyboardMode::cooked) set_keyboard_mode(KeyboardMode::questions);
  return fetch_keys(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

unsigned char read_key() {
  wait_for_key();
  return static_cast<unsigned char>(current.bytes[current_used++]);
}

void read_console_line(LineText& line, bool masked, int last_column, std::size_t limit) {
  line.clear();
  current_used = current.bytes.size();  // A key half read is not part of the line.
  if (limit > LineText::capacity) limit = LineText::capacity;
  if (!setup.input_is_terminal) {
    read_plain_line(line, masked, limit);
    return;
  }
  if (before_keys(mode)) set_keyboard_mode(KeyboardMode::questions);
  LineEditor editor;
  start_line(editor, masked, screen.x, screen.y,
             last_column < ScreenModel::columns ? last_column + 1 : ScreenModel::columns, limit);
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
