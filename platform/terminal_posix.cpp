// The real console, keyboard and clock of a POSIX host.
//
// This file alone owns the terminal. While the program runs with its
// standard input on a terminal, that terminal is in raw mode (no echo, no
// canonical mode, no signal keys, no flow control, CR not mapped); for one
// console line it is in canonical mode with echo. Whatever ends the program
// (end_program, runtime_error, exit, SIGINT/SIGTERM/SIGHUP/SIGQUIT) puts
// back the settings it had at the start and shows the cursor again if the
// program hid it. When the standard output is a terminal the program's
// bytes pass through the console translator; otherwise they go out as they
// are.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/arguments.h"
#include "platform/charset.h"
#include "platform/console_translator.h"
#include "platform/dos_view.h"
#include "platform/host.h"
#include "platform/key_translator.h"
#include "platform/unfinished_file.h"
#include "texts.h"

namespace {

constexpr std::string_view show_cursor = "\x1b[?25h";
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// ---- Terminal state ------------------------------------------------------

struct TerminalState {
  bool input_is_terminal = false;
  bool output_is_terminal = false;
  bool speaks_utf8 = true;  // Else the terminal's character set is Shift-JIS.
  struct termios original;  // The input terminal's settings at the start.
};

TerminalState terminal;
// Read by the signal handlers, so plain flags of the signal-safe type.
volatile sig_atomic_t settings_changed = 0;  // The input terminal is not as it was.
volatile sig_atomic_t cursor_hidden = 0;     // A hide has been (or is being) sent.
volatile sig_atomic_t terminal_restored = 0;

// Safe in a signal handler: only write and tcsetattr. A second call does
// nothing.
void restore_terminal() {
  if (terminal_restored) return;
  terminal_restored = 1;
  if (cursor_hidden) {
    ssize_t ignored = ::write(STDOUT_FILENO, show_cursor.data(), show_cursor.size());
    (void)ignored;  // Nothing more can be done for a terminal that is gone.
  }
  if (settings_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal.original);
}

void restore_terminal_at_exit() { restore_terminal(); }

void end_by_signal(int signal_number) {
  remove_unfinished_file();  // The old file stays whole; no half-written one beside it.
  restore_terminal();
  ::_exit(128 + signal_number);
}

void set_input_mode(const struct termios& mode) {
  settings_changed = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void enter_raw_mode() {
  struct termios raw = terminal.original;
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  set_input_mode(raw);
}

// The terminal's own line editing for one line; RET ends it.
void enter_line_mode() {
  struct termios line = terminal.original;
  line.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
  line.c_iflag |= ICRNL;
  line.c_iflag &= ~(INLCR | IGNCR);
#ifdef IUTF8
  if (terminal.speaks_utf8) line.c_iflag |= IUTF8;
  else line.c_iflag &= ~IUTF8;
#endif
  line.c_cc[VEOF] = _POSIX_VDISABLE;  // Ctrl-D is a typing slip here, not the end of input.
  set_input_mode(line);
}

void catch_ending_signals() {
  struct sigaction action = {};
  action.sa_handler = end_by_signal;
  sigfillset(&action.sa_mask);
  for (int signal_number : ending_signals) {
    struct sigaction before;
    ::sigaction(signal_number, nullptr, &before);
    if (before.sa_handler == SIG_IGN) continue;  // Left ignored, as by nohup.
    ::sigaction(signal_number, &action, nullptr);
  }
}

// A closed standard stream would be reused by the next file opened, and
// console bytes would land in a settings file. An unusable stand-in keeps
// the number taken: writing to it fails (Runtime error 101), reading from
// it ends the input.
void keep_standard_streams_taken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    int stand_in = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (stand_in >= 0 && stand_in != fd) {
      ::dup2(stand_in, fd);
      ::close(stand_in);
    }
  }
}

// ---- Console -------------------------------------------------------------

ConsoleTranslator translator;
std::string terminal_bytes;  // Kept between writes so that its room stays.
bool console_failed = false;
char program_name[PATH_MAX] = {};

bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

void send_to_terminal(std::string_view bytes) {
  if (translator.cursor_hidden) cursor_hidden = 1;
  if (!write_all(bytes)) runtime_error(101);
  cursor_hidden = translator.cursor_hidden;  // A show counts once it is out.
}

// ---- Keyboard ------------------------------------------------------------

KeyTranslator key_translator;
std::string keys;  // Keys read but not yet taken, one byte each.
std::size_t next_key = 0;
bool key_current = false;  // current_key is the key being read, unread.
unsigned char current_key = 0;
bool skip_line_feed = false;  // Not a terminal: a CR ended the last line.

void take_bytes(const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (terminal.input_is_terminal) feed_key_byte(key_translator, bytes[i], keys);
    else keys += static_cast<char>(bytes[i]);
  }
}

// Blocks in poll until the standard input gives at least one key; false at
// its end. Waits escape_delay_ms only while a sequence is open.
bool read_more_keys() {
  for (;;) {
    int timeout = key_sequence_pending(key_translator) ? escape_delay_ms : -1;
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&input, 1, timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready == 0) key_timeout(key_translator, keys);
    if (ready > 0) {
      unsigned char chunk[64];
      ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n > 0) {
        take_bytes(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        key_timeout(key_translator, keys);  // An ESC just before the end is still a key.
        return next_key < keys.size();
      }
    }
    if (next_key < keys.size()) return true;
  }
}

// The next key, read when none is waiting; false at the end of the input.
bool take_key(unsigned char& key) {
  for (;;) {
    if (next_key == keys.size()) {
      keys.clear();
      next_key = 0;
      if (!read_more_keys()) return false;
    }
    key = static_cast<unsigned char>(keys[next_key++]);
    bool line_end_rest = skip_line_feed && key == '\n';
    skip_line_feed = false;
    if (!line_end_rest) return true;
  }
}

[[noreturn]] void input_ended() {
  console_write(texts::keyboard_closed);
  console_write("\r\n");
  end_program(1);
}

// Keys already read in raw mode come first in a line typed after them.
std::string keys_typed_ahead() {
  std::string typed;
  if (key_current) typed += static_cast<char>(current_key);
  key_current = false;
  typed.append(keys, next_key, std::string::npos);
  keys.clear();
  next_key = 0;
  return typed;
}

void read_line_without_terminal(LineText& line) {
  unsigned char byte = current_key;
  if (!key_current && !take_key(byte)) input_ended();
  key_current = false;
  while (byte != '\r' && byte != '\n') {
    line.push_back(static_cast<char>(byte));
    if (!take_key(byte)) return;  // The end of the input comes with the next read.
  }
  skip_line_feed = byte == '\r';
}

// One line in the terminal's line mode, up to its end (the "\n" that RET
// gives); false at the end of the input.
bool read_terminal_line(std::string& typed) {
  enter_line_mode();
  bool complete = false;
  while (!complete) {
    char chunk[256];
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view got(chunk, static_cast<std::size_t>(n));
    std::size_t end = got.find('\n');
    complete = end != std::string_view::npos;
    if (typed.size() < 4096) typed.append(got.substr(0, end));
  }
  enter_raw_mode();
  return complete;
}

}  // namespace

// ---- Start and end -------------------------------------------------------

void host_start(int argc, char** argv) {
  keep_arguments(argc, argv);
  bool named_by_path = argc > 0 && std::string_view(argv[0]).find('/') != std::string_view::npos;
  if (!named_by_path || ::realpath(argv[0], program_name) == nullptr) program_name[0] = '\0';
  keep_standard_streams_taken();
  ::signal(SIGXFSZ, SIG_IGN);  // A file size limit shows as a failed write.
  ::signal(SIGPIPE, SIG_IGN);  // A closed output pipe too.
  terminal.speaks_utf8 = locale_charset() != LocaleCharset::shift_jis;
  terminal.output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  terminal.input_is_terminal =
      ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &terminal.original) == 0;
  if (terminal.output_is_terminal) start_console_translator(translator, terminal.speaks_utf8);
  catch_ending_signals();
  std::atexit(restore_terminal_at_exit);
  if (terminal.input_is_terminal) enter_raw_mode();
}

void end_program(int exit_code) {
  if (terminal.output_is_terminal && !console_failed) {
    terminal_bytes.clear();
    finish_console(translator, terminal_bytes);
    if (!terminal_bytes.empty()) send_to_terminal(terminal_bytes);
  }
  restore_terminal();
  std::exit(exit_code);
}

void runtime_error(int code) {
  console_failed = true;
  restore_terminal();
  std::fprintf(stderr, "Runtime error %d\n", code);
  std::exit(code);
}

// ---- Console -------------------------------------------------------------

void console_write(std::string_view bytes) {
  if (console_failed) return;
  if (!terminal.output_is_terminal) {
    if (!write_all(bytes)) runtime_error(101);
    return;
  }
  terminal_bytes.clear();
  translate_console(translator, bytes, terminal_bytes);
  send_to_terminal(terminal_bytes);
}

bool console_size(int& columns, int& rows) {
  struct winsize size;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

// ---- Keyboard ------------------------------------------------------------

void wait_for_key() {
  if (key_current) return;
  if (!take_key(current_key)) input_ended();
  key_current = true;
}

bool key_pressed() { return key_current; }

unsigned char read_key() {
  wait_for_key();
  key_current = false;
  return current_key;
}

void read_console_line(LineText& line) {
  line.clear();
  if (!terminal.input_is_terminal) {
    read_line_without_terminal(line);
    return;
  }
  std::string typed = keys_typed_ahead();
  if (!read_terminal_line(typed)) input_ended();
  typed_text_to_cp932(typed, terminal.speaks_utf8, true, line);
}

void typed_text_to_dos(LineText& text) {
  if (!terminal.input_is_terminal) return;
  std::string typed(text.view());
  typed_text_to_cp932(typed, terminal.speaks_utf8, false, text);
}

// ---- Program, clock, transcript driver ------------------------------------

void program_path(LineText& out) {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) dos_path_of(std::string_view(self, static_cast<std::size_t>(n)), out);
  else if (program_name[0] == '/') dos_path_of(program_name, out);
  else out.clear();
}

ClockReading read_clock() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec};
}

bool read_transcript_signature(char*) { return false; }
