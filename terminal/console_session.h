#pragma once
// The console and keyboard seams (console_output.h, keyboard.h) on top of a terminal device: the
// program's bytes are followed on a screen model and shown in the user's
// character set, collected and written in one go before every wait; keys
// come in groups; the line input is the program's own. Shared by every
// host; each host implements the device functions below.
#include <csignal>
#include <string>
#include <string_view>

#include "terminal/keyboard.h"
#include "terminal/key_translator.h"

struct ConsoleSetup {
  bool input_is_terminal = false;   // Keys in raw mode; the program edits lines.
  bool output_is_terminal = false;  // PC-98 sequences translated; redraws.
  bool convert_output = false;      // CP932 text becomes UTF-8.
  bool keys_from_utf8 = false;      // Typed characters arrive in UTF-8.
};

void start_console(const ConsoleSetup& setup);
// Writes what has been collected; a failed write is Runtime error 101.
void flush_console();
// From hold_console_failures on, a failed write is only noted (nothing more
// is written) instead of being Runtime error 101; release_console_failures
// ends that and tells whether a write failed meanwhile.
void hold_console_failures();
bool release_console_failures();
// At the end: an unfinished character becomes the placeholder, then all
// is written. Quiet when the console has failed.
void finish_console_output();
// From a signal handler: what has been collected, if no write is under
// way. Only write(2) is called.
void flush_console_for_signal();
// A cursor hide has been sent (or is about to be) and no show after it.
extern volatile std::sig_atomic_t console_cursor_hidden;
// The editor's page is on the terminal: an ending puts the cursor below it.
extern volatile std::sig_atomic_t console_page_shown;

// ---- What each host provides ----------------------------------------------

enum class DeviceEvent { input, timeout, redraw, resized, ended };

// Writes bytes to the terminal (or the standard output); false on failure.
bool device_write(std::string_view bytes);
// Waits without spinning, at most timeout_ms (-1: no limit), for input or
// an event. Terminal bytes are appended to bytes; a device whose keys come
// as groups already (the tests' host) appends them to keys instead.
DeviceEvent device_read(int timeout_ms, std::string& bytes, KeyQueue& keys);
// Puts the terminal in the mode the program now reads keys in.
void device_set_mode(KeyboardMode mode);
// Ctrl-Z: stops the program like any terminal program (terminal restored
// first); returns once it runs again.
void device_suspend();
// Ctrl-C where it ends the program (the VUSK.CFG questions).
void device_interrupt();
// Columns and rows of the terminal; false when unknown.
bool device_size(int& columns, int& rows);
// Puts back what the program changed on the terminal (modes, bracketed
// paste, a hidden cursor) before it ends.
void device_restore();
