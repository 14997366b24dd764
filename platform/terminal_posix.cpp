// The real console, keyboard and clock of a POSIX host.
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/arguments.h"
#include "platform/dos_view.h"
#include "platform/host.h"
#include "texts.h"

namespace {

unsigned char pending_byte = 0;
bool byte_pending = false;

bool fill_key() {
  if (byte_pending) return true;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &pending_byte, 1);
    if (n == 1) {
      byte_pending = true;
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

void host_start(int argc, char** argv) { keep_arguments(argc, argv); }

void end_program(int exit_code) { std::exit(exit_code); }

void runtime_error(int code) {
  std::fprintf(stderr, "Runtime error %d\n", code);
  end_program(code);
}

void console_write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) runtime_error(101);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool console_size(int& columns, int& rows) {
  struct winsize size;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

void wait_for_key() {
  if (!fill_key()) {
    console_write(texts::keyboard_closed);
    console_write("\r\n");
    end_program(1);
  }
}

bool key_pressed() { return false; }

unsigned char read_key() {
  wait_for_key();
  byte_pending = false;
  return pending_byte;
}

void read_console_line(LineText& line) {
  line.clear();
  for (;;) {
    unsigned char byte = read_key();
    if (byte == '\r' || byte == '\n') return;
    line.push_back(static_cast<char>(byte));
  }
}

void typed_text_to_dos(LineText&) {}

void program_path(LineText& out) {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    out.clear();
    return;
  }
  dos_path_of(std::string_view(self, static_cast<std::size_t>(n)), out);
}

ClockReading read_clock() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec};
}

bool read_transcript_signature(char*) { return false; }
