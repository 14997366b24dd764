#pragma once
// The DOS services the subsystems use, provided on top of the host.
//
// Everything above platform/ sees DOS-form texts only: Shift-JIS bytes, "\\"
// separators, drive letters. The implementation is chosen at link time:
// the real one (*_posix.cpp), the browser page's (*_web.cpp, built with
// Emscripten, its files in memory) or the scripted one for tests
// (*_scripted.cpp, controlled through platform/host_scripted.h). Files are
// real files in the real and the scripted hosts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bounded_text.h"

// ---- Start and end -------------------------------------------------------

// Takes over the console (raw mode on a terminal, signal handlers) and keeps
// the arguments. Called once, first thing.
void host_start(int argc, char** argv);
// Number of arguments after the program name.
int argument_count();
// Argument index (1 to argument_count()) in DOS form: "/" separators become
// "\\" except in an option, and a host absolute path ("/home/me/x") becomes
// its DOS form; converted to CP932. Options keep their "-" or "/". False
// when the DOS form is longer than a text holds (cut, it would name another
// file): out then holds only an option's first two bytes, as "-L".
bool argument_text(int index, LineText& out);
// Restores the terminal and ends the program with exit_code. The scripted
// host throws ProgramEnded instead, for a test to catch.
[[noreturn]] void end_program(int exit_code);
// "Runtime error <code>" on the standard error, then end_program(code).
[[noreturn]] void runtime_error(int code);

// ---- Console -------------------------------------------------------------

// Writes the program's bytes at once. A failed write is Runtime error 101.
void console_write(std::string_view bytes);
// Columns and rows of the console; false when it is not a terminal.
bool console_size(int& columns, int& rows);
// The smallest console the editor's pages fit on; a smaller window in the
// middle of a session shows the too-small text until it is large enough.
constexpr int editor_minimum_columns = 80;
constexpr int editor_minimum_rows = 24;

// ---- Keyboard ------------------------------------------------------------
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

// ---- Files ---------------------------------------------------------------

// A text file read line by line with the program's line rule: CR ends a
// line and an LF right after it belongs to the line end; 0x1A ends the
// file; of a longer line the first 255 bytes are kept, the rest skipped.
// A file is read either with read_text_line or with read_text_block, not
// both. Two files can be open at a time.
struct InputFile;
// The file is read in blocks of this many bytes.
constexpr std::size_t text_file_block_size = std::size_t{1} << 20;
enum class LineRead { line, end, error };

// The bytes of a file as they are stored, a block at a time, for a reader
// that applies the line rule itself (the log import, which looks at only a
// few bytes of a line). Each block begins with the last text_block_overlap
// bytes of the block before, so a scan of positions [0, size - overlap) of
// every block and [0, size] of the last one meets each position once, with
// that many bytes ahead of it. bytes[-2] and bytes[-1] are the two bytes
// in front of the block: CR LF before the file's first byte, as if a line
// had just ended. text_block_slack zero bytes follow bytes[size - 1].
struct TextBlock {
  const char* bytes = nullptr;
  std::size_t size = 0;
  bool last = false;  // The file ends here: the block holds only the overlap.
};
constexpr std::size_t text_block_overlap = 192;
constexpr std::size_t text_block_slack = 256;

// nullptr when the file cannot be opened (missing, not a regular file, no
// access).
InputFile* open_text_file(std::string_view dos_path);
LineRead read_text_line(InputFile* file, LineText& line);
// The next block; false when reading failed. Not called again after the
// last block.
bool read_text_block(InputFile* file, TextBlock& block);
void close_text_file(InputFile* file);
// The DOS path the file was opened with.
std::string_view text_file_path(const InputFile* file);

// A file being written: the bytes go to a temporary file in the checked
// directory of the target, which replaces the target only when finish_file
// succeeds. On any failure the target is left as it was.
struct OutputFile {
  int fd = -1;
  int directory = -1;    // The target's directory, checked and held open.
  bool failed = false;   // A write has failed; nothing more is written.
  bool unnamed = false;  // The temporary file gets its name only when complete.
  std::size_t used = 0;
  char target[256] = {};     // Host name of the file to replace, in directory.
  char temporary[272] = {};  // Host name of the file being written, in directory.
  LineText dos_path;         // As created, for the lines of a failed pair.
  char buffer[8192];
};

// What a file holds. A new settings file or binary macro gets mode 0600;
// a replaced file keeps its mode, owner and group, except that one that
// holds the BBS password never keeps a group or other permission bit.
enum class FilePrivacy { plain, private_new, password };
// False: cannot be created, or refused: a link or a file of another user,
// a read-only file, a FIFO or socket (describe_file_failure tells which).
bool create_file(OutputFile& file, std::string_view dos_path, FilePrivacy privacy);
// After the program's own lines for a file that could not be opened, read
// or written: a line that says why the last lookup or save refused its
// file, when it refused one, and a line that names the file in DOS form
// and the host path it stood for (or what is wrong with the drive's
// mapping).
void describe_file_failure(std::string_view dos_path);
// False once any write has failed (writes are buffered, so a failure may
// first show in finish_file).
bool write_file(OutputFile& file, std::string_view bytes);
// The bytes and CR LF.
bool write_file_line(OutputFile& file, std::string_view line);
// Flushes, syncs, and renames the temporary file over the target, then
// syncs the directory (a failed sync fails the save). False on failure;
// the temporary file is then gone and the target untouched.
bool finish_file(OutputFile& file);
// The two files of a save go in place together. After begin_file_pair,
// finish_file leaves each complete file under its temporary name, and a
// failed console write waits. place_file_pair renames them one right after
// the other and syncs their directory; then a console write that failed
// meanwhile ends the program with Runtime error 101. False, with failed
// naming the file, when they could not be put in place. A program that
// ends before removes the temporary files.
void begin_file_pair();
bool place_file_pair(LineText& failed);

// An existing file that is neither a directory nor a volume label, by the
// rules every read follows: in a directory that others may write (such as
// /tmp), another user's entry is as if absent, and only the user's and
// root's links are followed. So a configuration file found is never one
// that another user planted.
bool is_existing_file(std::string_view dos_path);
// The current directory in DOS form, such as "Z:\\HOME\\ME" (no final "\\"
// except for a drive root). False, and out empty, when it does not fit.
bool current_directory(LineText& out);
// dos_path made absolute: drive letter, the full directory from the root,
// "." and ".." resolved. Example: "..\\x.cfg" in "Z:\\A\\B" is "Z:\\A\\x.cfg".
// False, and out empty, when the absolute path is longer than a text holds
// (cut, it would name another file).
bool absolute_path(std::string_view dos_path, LineText& out);
// The user's own directory for the program's configuration in DOS form,
// ending in "\\": $XDG_CONFIG_HOME/vusk, by default ~/.config/vusk. Empty
// when neither variable names an absolute directory or it does not fit.
void user_config_directory(LineText& out);
// The directory (empty: the current one) exists and the user may create
// files in it.
bool is_writable_directory(std::string_view dos_path);
// Creates the directory, and those above it that are missing, readable by
// the user alone (mode 0700); true when it is a directory afterwards.
bool make_private_directory(std::string_view dos_path);
// The running program's own file in DOS form; empty when unknown.
void program_path(LineText& out);
// The environment variable PATH in DOS form, entries joined with ";".
std::string_view path_variable();

// ---- Clock and transcript driver ----------------------------------------

struct ClockReading {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
ClockReading read_clock();

// The nine bytes at offset 0x103 of the handler segment of interrupt 0xF9;
// false where no interrupt vector can be asked (always, on this host).
bool read_transcript_signature(char bytes[9]);
