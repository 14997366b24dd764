#pragma once
// Controls of the scripted host that the unit tests link instead of the
// real console: a keyboard that delivers scripted keys, a captured console,
// a settable clock and program path. Its terminal part (terminal.cpp)
// implements the console, keyboard and process seams and stands on
// terminal/; its files part (files.cpp) implements what files/ leaves to
// the host.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/process.h"
#include "terminal/keyboard.h"

// Thrown by end_program in tests.
struct ProgramEnded {
  int exit_code;
};

// Back to a fresh host: no keys, empty console capture, clock 1980/01/01,
// program path empty, arguments none, no drive open.
void reset_scripted_host();
// The terminal part of that reset: everything but the program path and the
// open drives.
void reset_scripted_terminal();
// Appends keys as a terminal delivers them: one key per character of the
// text (a byte, or a CP932 pair), so that "abc\r" types a line.
void script_keys(std::initializer_list<std::string_view> keys);
void script_key(std::string_view key);
// An arrow key translated to its PC-98 code (not text in a line).
void script_arrow(char code);
// Bytes as a UTF-8 terminal sends them, read through the key translator
// as on a real terminal; a pause of ms milliseconds between what was
// scripted before it and what comes after.
void script_terminal_bytes(std::string_view bytes);
void script_pause(int ms);
// Text that arrives as one bracketed paste.
void script_paste(std::string_view text);
// Number of scripted steps (keys, terminal bytes, pauses) not yet started.
std::size_t keys_left();
// Everything written to the console since the last reset or take.
const std::string& captured_console();
std::string take_captured_console();
void set_clock(const ClockReading& reading);
void set_program_path(std::string_view dos_path);
// Each file the host was told a save put into a disk image, in order since
// the last reset: its DOS path from the volume's root and its bytes.
const std::vector<std::pair<std::string, std::string>>& files_told_saved_into_image();
// Arguments as the host would receive them, program name first.
void set_arguments(std::initializer_list<const char*> args);
// The nine bytes a resident transcript driver would show at offset 0x103
// of its segment; empty (the default): no interrupt vector to ask.
void set_transcript_signature(std::string_view bytes);
// Console size reported to the editor; default 80 x 25.
void set_console_size(int columns, int rows);
// Keys from a terminal while the console goes to a file (default: false).
void set_console_unseen(bool unseen);
// What end_with_error_line wrote, since the last reset.
const std::string& captured_errors();
