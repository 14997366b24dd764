// The real terminal, signals and program file of a POSIX host: its
// terminal part, which needs nothing above terminal/ (program_path.cpp
// gives the program file in DOS form).
//
// This file alone owns the terminal. It is in raw mode (no echo, no
// canonical mode, no signal keys, no flow control, CR not mapped) only
// while the program reads keys: the VUSK.CFG questions and the editor, which
// also turns on bracketed paste. Before that, a run that will read keys
// only turns echo and the CR-to-LF mapping off (and canonical mode, so that
// every key stays a key), keeping Ctrl-C; every other step leaves the
// terminal as the user had it. Whatever ends the program (end_program,
// runtime_error, exit, any signal whose default action ends a process)
// writes out what the console collected, puts the cursor below the page,
// then puts back the terminal's settings of the start, turns bracketed
// paste off and shows the cursor if the program hid it; a signal is then
// raised again with its default action, so that the caller sees how the
// program ended. Ctrl-Z and SIGTSTP restore the same way before the process
// stops. On SIGCONT the terminal is taken back and the page drawn again
// only once the program is in the terminal's foreground process group: a
// program continued in the background (bg), or started there, neither
// changes nor writes to the terminal until the shell's fg; it stops itself
// with SIGTTIN meanwhile, as any job that wants its terminal, so that it
// costs nothing and a shell that goes away leaves it to the kernel's
// hangup of an orphaned stopped job. A terminal that is gone (EIO, ENOTTY
// from a terminal call, a hangup on read) ends the program as SIGHUP does.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
#if defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
#include <sys/types.h>
#include <sys/sysctl.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/posix/program_file.h"
#include "terminal/charset.h"
#include "terminal/console_session.h"
#include "terminal/console_translator.h"
#include "terminal/keyboard.h"
#include "terminal/process.h"
#include "texts.h"

namespace {

constexpr char show_cursor[] = "\x1b[?25h";
constexpr char paste_on_sequence[] = "\x1b[?2004h";
constexpr char paste_off[] = "\x1b[?2004l";
constexpr char below_the_page[] = "\x1b[999;1H\r\n";
// How often a job in the background that cannot stop (its group is
// orphaned, or SIGTTIN is ignored) looks whether it has the terminal again.
constexpr int foreground_check_ms = 1000;

// Every signal whose default action ends the process. SIGPIPE and SIGXFSZ
// are ignored instead: a failed write has a message of its own.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// ---- Terminal state ------------------------------------------------------

bool input_is_terminal = false;
bool output_is_terminal = false;
struct termios original;  // The input terminal's settings at the start.
struct termios raw;
struct termios typed_ahead;  // Keys kept as keys before they are read.
// Read by the signal handlers, so plain flags of the signal-safe type.
volatile sig_atomic_t raw_wanted = 0;     // The program reads keys in raw mode.
volatile sig_atomic_t ahead_wanted = 0;   // ... or will read them soon.
volatile sig_atomic_t paste_wanted = 0;   // ... with bracketed paste on.
volatile sig_atomic_t in_background = 0;  // Continued while another group owns the terminal.
volatile sig_atomic_t continues = 0;      // SIGCONTs so far.
// Before the program has said whether it reads keys, a start in the
// background holds its first lines: an editor must not write them over the
// shell's line, a run from the command line writes them once it says so.
bool mode_chosen = false;
std::string held_output;
// Keys typed before the program turned CR-to-LF off, still unread: the
// terminal made their RET an LF.
std::size_t mapped_ahead = 0;
bool taken_over = false;                     // The terminal has left the user's settings once.
volatile sig_atomic_t paste_on = 0;          // The terminal was told to bracket pastes.
volatile sig_atomic_t terminal_changed = 0;  // The terminal is not as the user had it.
int wake_pipe[2] = {-1, -1};                 // The signal handlers' events for device_read.
char program_file[PATH_MAX] = {};

void write_quietly(const char* bytes, std::size_t length) {
  ssize_t ignored = ::write(STDOUT_FILENO, bytes, length);
  (void)ignored;  // Nothing more can be done for a terminal that is gone.
}

void notify(char event) {
  ssize_t ignored = ::write(wake_pipe[1], &event, 1);
  (void)ignored;  // A full pipe already holds a wake-up.
}

// Safe in a signal handler: only write and tcsetattr. In the background
// the terminal was already restored when the program stopped.
void leave_program_mode() {
  if (console_cursor_hidden && output_is_terminal && !in_background) {
    write_quietly(show_cursor, sizeof show_cursor - 1);
    console_cursor_hidden = 0;
  }
  if (paste_on) write_quietly(paste_off, sizeof paste_off - 1);
  paste_on = 0;
  if (!terminal_changed) return;
  terminal_changed = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &original);
}

// Safe in a signal handler too. The cursor comes back with the redraw.
void enter_program_mode() {
  if (!raw_wanted && !ahead_wanted) return;
  terminal_changed = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, raw_wanted ? &raw : &typed_ahead);
  if (paste_wanted && !paste_on) write_quietly(paste_on_sequence, sizeof paste_on_sequence - 1);
  paste_on = paste_wanted;
}

bool in_foreground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

bool terminal_gone(int error) { return error == EIO || error == ENOTTY || error == ENXIO; }

void end_by_signal(int signal_number);

// The terminal is gone: no key can come and nothing written can be seen.
[[noreturn]] void hang_up() {
  end_by_signal(SIGHUP);
  ::_exit(128 + SIGHUP);  // Only if SIGHUP could not end it.
}

// After a stop: the terminal back and a redraw asked for, in the
// foreground; in the background nothing, until wait_for_foreground. A run
// that leaves the terminal as the user had it (-C) writes on in the
// background like any command. Safe in a signal handler.
void resume() {
  continues = continues + 1;
  in_background = input_is_terminal && (raw_wanted || ahead_wanted) && !in_foreground();
  if (!in_background) enter_program_mode();
  notify('c');
}

// Stopped until a SIGCONT, as the kernel stops a job reading its terminal
// from the background; the shell's fg continues it. Where the job cannot be
// stopped, a look once every foreground_check_ms, or at a SIGCONT.
void stop_until_continued(bool& redraw_owed) {
  sig_atomic_t before = continues;
  ::raise(SIGTTIN);
  if (continues != before) return;
  struct pollfd wake = {wake_pipe[0], POLLIN, 0};
  if (::poll(&wake, wake_pipe[0] >= 0 ? 1 : 0, foreground_check_ms) > 0) {
    char events[16];
    while (::read(wake_pipe[0], events, sizeof events) > 0) {
    }
    redraw_owed = true;  // The resume's wake-up is gone with the resizes.
  }
}

// A program in the background waits here, touching nothing, until the
// shell brings it to the foreground.
void wait_for_foreground() {
  if (!in_background) return;
  bool redraw_owed = false;
  for (;;) {
    pid_t owner = ::tcgetpgrp(STDIN_FILENO);
    if (owner < 0 && terminal_gone(errno)) hang_up();
    if (owner == ::getpgrp()) break;
    stop_until_continued(redraw_owed);
  }
  in_background = 0;
  enter_program_mode();
  if (redraw_owed) notify('c');
}

// Started in the background: a run that will read keys waits for the
// foreground before it writes or changes anything.
void note_start_in_background() {
  if (input_is_terminal && !in_foreground()) in_background = 1;
}

void write_held_output();

// Where an ending leaves the cursor: below the page, which stays in view.
void leave_page_for_shell() {
  if (!console_page_shown || in_background) return;
  console_page_shown = 0;
  write_quietly(below_the_page, sizeof below_the_page - 1);
}

void restore_terminal_at_exit() {
  write_held_output();
  leave_program_mode();
}

void end_by_signal(int signal_number) {
  run_ending_cleanup();  // The old file stays whole; no half-written one beside it.
  if (!in_background) flush_console_for_signal();
  leave_page_for_shell();
  leave_program_mode();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);  // Blocked in here: it ends the program on return.
}

void catch_signal(int signal_number, void (*handler)(int), bool keep_ignored);

void stop_by_signal(int) {
  int saved_errno = errno;
  if (!in_background) {
    flush_console_for_signal();
    // The shell's word on the stopped job goes below the page, not into it.
    if (console_page_shown) write_quietly(below_the_page, sizeof below_the_page - 1);
  }
  leave_program_mode();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // Stops here until SIGCONT.
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  catch_signal(SIGTSTP, stop_by_signal, false);
  // Running again, after SIGCONT or because a process group without a
  // shell to resume it is never stopped.
  resume();
  errno = saved_errno;
}

void continue_by_signal(int) {
  int saved_errno = errno;
  resume();
  errno = saved_errno;
}

void note_resize(int) {
  int saved_errno = errno;
  notify('w');
  errno = saved_errno;
}

// One call sets the handler and tells the one before; a signal ignored
// before is ignored again at once. Called with every signal blocked, so
// none arrives in between (one that came is dropped by SIG_IGN).
void catch_signal(int signal_number, void (*handler)(int), bool keep_ignored) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = handler == end_by_signal ? 0 : SA_RESTART;
  struct sigaction before;
  ::sigaction(signal_number, &action, &before);
  if (keep_ignored && before.sa_handler == SIG_IGN)
    ::sigaction(signal_number, &before, nullptr);  // As by nohup.
}

void catch_signals() {
  sigset_t every_signal, mask;
  sigfillset(&every_signal);
  ::sigprocmask(SIG_BLOCK, &every_signal, &mask);
  for (int signal_number : ending_signals) catch_signal(signal_number, end_by_signal, true);
  catch_signal(SIGTSTP, stop_by_signal, true);
  catch_signal(SIGCONT, continue_by_signal, false);
  catch_signal(SIGWINCH, note_resize, false);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// The BBS password is in memory: no core file, no other process of the
// user reading it through /proc or a debugger.
void keep_memory_private() {
  struct rlimit none = {0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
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

void open_wake_pipe() {
#ifdef __linux__
  // One call where the system has it: every run opens this pipe.
  if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0) return;
#endif
  if (::pipe(wake_pipe) != 0) return;
  for (int fd : wake_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

// Asks the system where the running executable is; false where it cannot
// tell.
bool ask_program_file() {
#if defined(__APPLE__)
  char named[PATH_MAX];
  std::uint32_t size = sizeof named;
  return ::_NSGetExecutablePath(named, &size) == 0 && ::realpath(named, program_file) != nullptr;
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
#if defined(__NetBSD__)
  int name[] = {CTL_KERN, KERN_PROC_ARGS, -1, KERN_PROC_PATHNAME};
#else
  int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
#endif
  std::size_t size = sizeof program_file;
  return ::sysctl(name, 4, program_file, &size, nullptr, 0) == 0 && size > 1;
#else
  ssize_t n = ::readlink("/proc/self/exe", program_file, sizeof program_file - 1);
  if (n <= 0) return false;
  program_file[n] = '\0';
  return true;
#endif
}

void find_program_file(const char* argv0) {
  if (ask_program_file()) return;
  bool named_by_path = argv0 != nullptr && std::string_view(argv0).find('/') != std::string_view::npos;
  if (!named_by_path || ::realpath(argv0, program_file) == nullptr) program_file[0] = '\0';
}

void make_raw_mode() {
  raw = original;
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  typed_ahead = original;
  typed_ahead.c_iflag &= ~(ICRNL | INLCR | IGNCR);
  typed_ahead.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  typed_ahead.c_cc[VMIN] = 1;
  typed_ahead.c_cc[VTIME] = 0;
}

// The first time the program changes the terminal: keys typed before it
// could do so (during a slow start) had their RET turned into LF by the
// terminal, and are counted so that device_read turns it back.
void count_keys_typed_before() {
  if (taken_over) return;
  taken_over = true;
  int waiting = 0;
  if ((original.c_iflag & ICRNL) && ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0)
    mapped_ahead = static_cast<std::size_t>(waiting);
}

// A RET typed before the program took the terminal is a RET.
void unmap_keys_typed_before(char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length && mapped_ahead > 0; ++i, --mapped_ahead)
    if (bytes[i] == '\n') bytes[i] = '\r';
}

DeviceEvent take_wake_events() {
  char events[16];
  DeviceEvent event = DeviceEvent::input;
  for (ssize_t n; (n = ::read(wake_pipe[0], events, sizeof events)) > 0;)
    for (ssize_t i = 0; i < n; ++i)
      if (event != DeviceEvent::redraw) event = events[i] == 'c' ? DeviceEvent::redraw : DeviceEvent::resized;
  return event;
}

}  // namespace

// ---- Start and end -------------------------------------------------------

void host_start(int argc, char** argv) {
  keep_command_line(argc, argv);
  find_program_file(argc > 0 ? argv[0] : nullptr);
  keep_memory_private();
  keep_standard_streams_taken();
  ::signal(SIGXFSZ, SIG_IGN);  // A file size limit shows as a failed write.
  ::signal(SIGPIPE, SIG_IGN);  // A closed output pipe too.
  LocaleCharset charset = locale_charset();
  output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  input_is_terminal = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &original) == 0;
  if (input_is_terminal) make_raw_mode();
  ConsoleSetup setup;
  setup.input_is_terminal = input_is_terminal;
  setup.output_is_terminal = output_is_terminal;
  // A terminal gets UTF-8 unless the locale is Shift-JIS; a pipe or file
  // gets the locale's character set, the program's own bytes in C.
  setup.convert_output =
      output_is_terminal ? charset != LocaleCharset::shift_jis : charset == LocaleCharset::utf8;
  setup.keys_from_utf8 =
      input_is_terminal ? charset != LocaleCharset::shift_jis : charset == LocaleCharset::utf8;
  start_console(setup);
  open_wake_pipe();
  catch_signals();
  std::atexit(restore_terminal_at_exit);
}

// ---- The terminal device -------------------------------------------------

namespace {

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

void write_held_output() {
  if (held_output.empty()) return;
  std::string bytes;
  bytes.swap(held_output);
  write_all(bytes);
}

}  // namespace

bool device_write(std::string_view bytes) {
  if (!mode_chosen && output_is_terminal && input_is_terminal && !in_foreground()) {
    held_output.append(bytes);
    return true;
  }
  if (output_is_terminal) wait_for_foreground();
  return write_all(bytes);
}

DeviceEvent device_read(int timeout_ms, std::string& bytes, KeyQueue&) {
  for (;;) {
    wait_for_foreground();
    struct pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int n = ::poll(ready, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (n < 0 && errno != EINTR) return DeviceEvent::ended;
    if (n == 0) return DeviceEvent::timeout;
    if (n > 0 && (ready[1].revents & POLLIN)) {
      DeviceEvent event = take_wake_events();
      if (event != DeviceEvent::input) return event;
    }
    if (n > 0 && ready[0].revents != 0) {
      char chunk[256];
      ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (got > 0) {
        unmap_keys_typed_before(chunk, static_cast<std::size_t>(got));
        bytes.append(chunk, static_cast<std::size_t>(got));
        return DeviceEvent::input;
      }
      // A terminal read that gives nothing (keys come one by one in the key
      // modes) or fails with EIO has been hung up.
      if (input_is_terminal && (got == 0 || terminal_gone(errno))) hang_up();
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) return DeviceEvent::ended;
    }
  }
}

void device_set_mode(KeyboardMode mode) {
  // The editor shows its texts in UTF-8 or Shift-JIS and takes typed text
  // in them; in another set it would garble the page and drop what is
  // typed, so it does not start, before anything on the terminal changes.
  bool editor_run = mode == KeyboardMode::typed_ahead || mode == KeyboardMode::editor;
  if (editor_run && input_is_terminal && locale_charset() == LocaleCharset::other)
    end_with_error_line(texts::editor_needs_charset, 1);
  if (!mode_chosen) {
    mode_chosen = true;
    if (mode != KeyboardMode::cooked) note_start_in_background();
    wait_for_foreground();
    write_held_output();
  }
  if (!input_is_terminal) return;
  wait_for_foreground();
  if (mode == KeyboardMode::cooked) {
    leave_program_mode();
    raw_wanted = 0;
    ahead_wanted = 0;
    paste_wanted = 0;
    return;
  }
  if (paste_on && mode != KeyboardMode::editor) write_quietly(paste_off, sizeof paste_off - 1);
  if (mode != KeyboardMode::editor) paste_on = 0;
  ahead_wanted = mode == KeyboardMode::typed_ahead;
  raw_wanted = !ahead_wanted;
  paste_wanted = mode == KeyboardMode::editor && output_is_terminal;
  enter_program_mode();
  count_keys_typed_before();
}

bool console_unseen() { return input_is_terminal && !output_is_terminal; }

void end_with_error_line(std::string_view line, int exit_code) {
  write_held_output();
  bool terminal = ::isatty(STDERR_FILENO) == 1;
  LocaleCharset charset = locale_charset();
  ConsoleTranslator error_translator;
  start_console_translator(error_translator,
                           terminal ? charset != LocaleCharset::shift_jis : charset == LocaleCharset::utf8,
                           terminal);
  std::string shown;
  translate_console(error_translator, line, shown);
  finish_console(error_translator, shown);
  shown += "\r\n";
  ssize_t ignored = ::write(STDERR_FILENO, shown.data(), shown.size());
  (void)ignored;  // The exit code still tells.
  end_program(exit_code);
}

void device_suspend() { ::raise(SIGTSTP); }

void device_restore() { leave_program_mode(); }

void device_interrupt() { ::raise(SIGINT); }

bool device_size(int& columns, int& rows) {
  struct winsize size;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

// ---- Program -------------------------------------------------------------

const char* program_host_path() { return program_file; }
