/*
 * Sends escape sequences, lines and one-line progress to console_write, and ends the run with
 * status 1 on a failure. Numbers and cursor moves go out in pieces through write_text, while
 * write_line joins text and line end first. A progress line stays open after begin_progress, so
 * progress_completed or progress_failed must follow before other output, or their backspaces miss
 * "Wait".
 */
#include "console/console.h"

#include <charconv>
#include <cstring>
#include <string>

#include "base/machine_kind.h"
#include "base/sjis.h"
#include "terminal/process.h"
#include "terminal/console_output.h"
#include "terminal/keyboard.h"
#include "files/files.h"

namespace {

// xscript's own text is "Transcript"; its tenth byte is never compared.
constexpr std::string_view transcript_signature = "Transcrip";

}  // namespace

void clear_screen(int mode) {
  if (mode == 0) write_text("\x1b[0J");
  if (mode == 1) write_text("\x1b[1J");
  if (mode == 2) write_text("\x1b[2J");
}

// The row goes out first, against the parameter order: move_cursor(5, 3) sends ESC [ 3 ; 5 H.
void move_cursor(int x, int y) {
  write_text("\x1b[");
  write_number(y);
  write_text(";");
  write_number(x);
  write_text("H");
}

void save_cursor() { write_text("\x1b[s"); }

void restore_cursor() { write_text("\x1b[u"); }

namespace {

MachineKind screen_machine = MachineKind::pc98;

}  // namespace

void set_machine_kind(MachineKind machine) { screen_machine = machine; }

MachineKind machine_kind() { return screen_machine; }

void set_cursor_visible(int visible) {
  if (screen_machine != MachineKind::pc98) return;
  if (visible == 0) write_text("\x1b[>5h");
  if (visible == 1) write_text("\x1b[>5l");
}

// Bytes 0x1B then a waiting 0x5B give 0x5B1B; 0 then 0x4B, with nothing more waiting, gives
// 0x004B.
std::uint16_t read_key_code() {
  unsigned char low = 0;
  while (low == 0) low = read_key();
  unsigned char high = key_pressed() ? read_key() : 0;
  return static_cast<std::uint16_t>(low | (high << 8));
}

bool transcript_driver_present() {
  char bytes[9];
  if (!read_transcript_signature(bytes)) return false;
  // The nine bytes carry no terminating NUL, so the view needs its length spelled out.
  return std::string_view(bytes, 9) == transcript_signature;
}

void write_text(std::string_view text) { console_write(text); }

// The text and its line end in one write: a pipe's reader gets whole lines.
void write_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  console_write(line);
}

void write_number(long value, int width) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
  // room.
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  auto length = static_cast<int>(end - digits);
  // 42 in width 5 gets three blanks; a number wider than width is written whole.
  for (int pad = width - length; pad > 0; --pad) write_text(" ");
  write_text(std::string_view(digits, static_cast<std::size_t>(length)));
}

void fail(std::string_view line) {
  write_line(line);
  end_program(1);
}

void fail_on_file(std::string_view path, std::string_view line, std::string_view second_line) {
  write_line(line);
  if (!second_line.empty()) write_line(second_line);
  if (!path.empty()) describe_file_failure(path);
  end_program(1);
}

void fail_to_open(std::string_view path, std::string_view line) {
  write_line();
  fail_on_file(path, line);
}

void fail(std::string_view line, std::string_view second_line) {
  write_line(line);
  write_line(second_line);
  end_program(1);
}

void begin_progress(std::string_view label, std::string_view name) { begin_progress(label, name, {}, {}); }

// In one write, as progress_completed's end of the line is.
void begin_progress(std::string_view label, std::string_view directory, std::string_view name,
                    std::string_view extension) {
  std::string line(label);
  for (std::string_view part : {directory, name, extension})
    line.append(screen_safe(part).view());  // The names come from files and arguments.
  line.append("\" ... Wait");
  write_text(line);
}

void progress_completed() { write_line("\b\b\b\bCompleted"); }

// Five letters over the four of "Wait", so nothing of the old word stays visible.
void progress_failed() { write_line("\b\b\b\bError"); }

void fail_reading(InputFile* file, std::string_view line, bool read_error) {
  // Copied before the file is closed, because fail_on_file needs the path afterwards.
  std::string path(text_file_path(file));
  close_text_file(file);
  progress_failed();
  fail_on_file(read_error ? std::string_view(path) : std::string_view(), line);
}

bool next_progress_line(InputFile* file, LineText& line, std::string_view cannot_read) {
  LineRead got = read_text_line(file, line);
  if (got == LineRead::error) fail_reading(file, cannot_read);
  return got == LineRead::line;
}
