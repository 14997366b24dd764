#pragma once
// Screen control, keyboard keys and the program's line output.
//
// Escape sequences the program sends (PC-98 console / ANSI driver):
//   ESC [ n J      erase: 0 cursor to end, 1 start to cursor, 2 whole screen
//   ESC [ y ; x H  cursor to row y, column x (from 1)
//   ESC [ s / u    save / restore the cursor position
//   ESC [ > 5 h/l  hide / show the cursor (PC-98 only; DOS/V gets nothing)
//   ESC [ 7 m, ESC [ 37;7 m, ESC [ 33;7 m, ESC [ m
//                  reverse, white reverse, yellow reverse, normal attributes
//   ESC 0 / ESC 1  transcript bracket for the resident driver xscript
#include <cstdint>
#include <string_view>

#include "base/machine_kind.h"

#include "terminal/process.h"
#include "files/files.h"

void clear_screen(int mode);
void move_cursor(int x, int y);
void save_cursor();
void restore_cursor();
// The machine the screen is for, from now on (at first: PC-98).
void set_machine_kind(MachineKind machine);
MachineKind machine_kind();
// 0 hides, 1 shows; by machine kind, nothing on DOS/V.
void set_cursor_visible(int visible);
// Low byte: the first non-zero byte of a key; high byte: a second byte that
// was already waiting right after it, or 0. Extended keys (0, n) give n.
std::uint16_t read_key_code();
// True when xscript's signature "Transcrip" is at offset 0x103 of the
// handler segment of interrupt 0xF9.
bool transcript_driver_present();

// Program output on the console.
void write_text(std::string_view text);
void write_line(std::string_view text = {});
// Decimal, right-aligned in width columns (no padding with width 0).
void write_number(long value, int width = 0);
// The lines, then end_program(1).
[[noreturn]] void fail(std::string_view line);
[[noreturn]] void fail(std::string_view line, std::string_view second_line);
// A file could not be opened, read or written: the lines, then the line
// that names the file (none for an empty path), then end_program(1).
[[noreturn]] void fail_on_file(std::string_view path, std::string_view line,
                               std::string_view second_line = {});
// The same after an empty line, for a file that cannot be opened.
[[noreturn]] void fail_to_open(std::string_view path, std::string_view line);

// One-line progress of a file operation: label, name, "\" ... Wait", later
// completed or failed with four backspaces over "Wait".
void begin_progress(std::string_view label, std::string_view name);
void begin_progress(std::string_view label, std::string_view directory, std::string_view name,
                    std::string_view extension);
void progress_completed();
void progress_failed();
// A file read under a progress line ends the run: the file is closed,
// "Error" goes over "Wait", then the line (for a read error, also the line
// that names the file), and the program ends (exit 1).
[[noreturn]] void fail_reading(InputFile* file, std::string_view line, bool read_error = true);
// The next line of a file read under a progress line; false at its end. A
// line that cannot be read ends the program with cannot_read (fail_reading).
bool next_progress_line(InputFile* file, LineText& line, std::string_view cannot_read);
