#pragma once
// The keyboard seam: keys as groups of bytes and the program's own line
// input, implemented by the console session (terminal/console_session.cpp)
// over the host's device.
#include <cstddef>
#include <string_view>

#include "base/bounded_text.h"

// A key arrives as a group of bytes: an arrow key translated to its PC-98
// code, one character in CP932 (one or two bytes), or one other byte.

// How keys are read on a terminal. Outside the key reading steps the
// terminal stays as the user had it, so that Ctrl-C interrupts a long
// import; typed_ahead, for a run that will read keys, only stops the
// terminal from echoing keys and turning RET into LF before the program
// reads them (Ctrl-C still interrupts). In the editor the signal keys are
// keys, a paste can never act as commands, and Ctrl-L, a resize or a
// resume draws the screen again.
enum class KeyboardMode { cooked, typed_ahead, questions, editor };
void set_keyboard_mode(KeyboardMode mode);
// True when the keys would come from a terminal but the console goes
// elsewhere (a file, a pipe): an editor there could not be seen.
bool console_unseen();
// The line on the standard error, where the user still sees it, in the
// user's character set; then end_program(exit_code). Nothing is written
// to the console and the terminal is left as it was.
[[noreturn]] void end_with_error_line(std::string_view line, int exit_code);

// Blocks without spinning until a byte can be read, taking the next key if
// the current one is used up. End of input ends the program (exit code 1).
void wait_for_key();
// On a terminal, drops the keys already waiting, typed or sent before this
// moment, so that the next key read is one pressed after it (Ctrl-Z and
// Ctrl-C among them still act); a sequence under way gives no key when it
// completes. Keys from a pipe or file are all kept.
void drop_waiting_keys();
// While on, a paste (which never gives a key) rings the bell once: for a
// question that only its own keys answer.
void ring_at_pastes(bool on);
// True while the key being read still holds an unread byte, so that the
// two bytes of a character make one key code. Never blocks and never starts
// the next key.
bool key_pressed();
// Waits without spinning until a key is waiting (it stays there to be
// read) or milliseconds have passed; false when none came, also at the end
// of the input.
bool key_arrives_within(int milliseconds);
// One byte, unechoed; waits (wait_for_key) when the current key is used up.
unsigned char read_key();
// One line typed at the cursor and echoed by the program (masked: one "*"
// per byte) left of column last_column + 1, edited with BS and Ctrl-U,
// ended by RET; in CP932, at most limit (and 255) bytes, without its line
// end: a key that would pass the limit rings the bell and is not taken.
// Keys typed ahead come first.
void read_console_line(LineText& line, bool masked = false, int last_column = 80,
                       std::size_t limit = LineText::capacity);
