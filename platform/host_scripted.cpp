// The host of the unit tests: scripted keys, captured console, set clock.
#include "platform/host_scripted.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/charset.h"
#include "platform/dos_view.h"
#include "texts.h"

namespace {

// One entry is one key group, such as a CP932 pair, or a whole line when read_console_line takes
// it. Entries leave from the front, in the order they were scripted.
std::deque<std::string> scripted_keys;
std::string current_key;  // Unread bytes of the key being read.
std::string console_bytes;
ClockReading clock_reading;
std::string program_file;
std::vector<std::string> argument_store;
std::vector<char*> argument_pointers;
std::string transcript_signature;
int console_columns = 80;
int console_rows = 25;

}  // namespace

void reset_scripted_host() {
  set_locale_charset(LocaleCharset::utf8);  // File names as on a usual host, whatever runs the tests.
  scripted_keys.clear();
  current_key.clear();
  console_bytes.clear();
  clock_reading = ClockReading{};
  program_file.clear();
  argument_store.clear();
  argument_pointers.clear();
  keep_arguments(0, nullptr);
  console_columns = 80;
  console_rows = 25;
  transcript_signature.clear();
}

void script_keys(std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) scripted_keys.emplace_back(key);
}

void script_key(std::string_view key) { scripted_keys.emplace_back(key); }

std::size_t keys_left() { return scripted_keys.size(); }

const std::string& captured_console() { return console_bytes; }

// The swap leaves the capture empty, so the next call returns only what was written after this
// one.
std::string take_captured_console() {
  std::string taken;
  taken.swap(console_bytes);
  return taken;
}

void set_clock(const ClockReading& reading) { clock_reading = reading; }

void set_program_path(std::string_view dos_path) { program_file.assign(dos_path); }

void set_arguments(std::initializer_list<const char*> args) {
  argument_store.assign(args.begin(), args.end());
  argument_pointers.clear();
  // The pointers lead into the strings of argument_store, so the store is filled first and must
  // not change while they are in use.
  for (std::string& a : argument_store) argument_pointers.push_back(a.data());
  keep_arguments(static_cast<int>(argument_pointers.size()), argument_pointers.data());
}

void set_console_size(int columns, int rows) {
  console_columns = columns;
  console_rows = rows;
}

void host_start(int argc, char** argv) { keep_arguments(argc, argv); }

// Throwing keeps the [[noreturn]] promise while the stack unwinds to the test, which finds the
// exit code in ProgramEnded.
void end_program(int exit_code) { throw ProgramEnded{exit_code}; }

void runtime_error(int code) { end_program(code); }

void console_write(std::string_view bytes) { console_bytes.append(bytes); }

bool console_size(int& columns, int& rows) {
  columns = console_columns;
  rows = console_rows;
  return true;
}

void wait_for_key() {
  // A loop, not a test, so that an empty scripted entry is skipped. With no entries left,
  // end_program throws and control leaves from inside the loop.
  while (current_key.empty()) {
    if (scripted_keys.empty()) {
      console_write(texts::keyboard_closed);
      console_write("\r\n");
      end_program(1);
    }
    current_key = scripted_keys.front();
    scripted_keys.pop_front();
  }
}

bool key_pressed() { return !current_key.empty(); }

unsigned char read_key() {
  wait_for_key();
  // wait_for_key returns only with a byte in current_key, so front() is valid. After the first
  // byte of a pair, key_pressed stays true until the second is read.
  unsigned char byte = static_cast<unsigned char>(current_key.front());
  current_key.erase(0, 1);
  return byte;
}

void read_console_line(LineText& line) {
  // The unread rest of a started key comes first. Otherwise the next entry is taken directly, so
  // an empty one gives an empty line where wait_for_key would skip it.
  if (current_key.empty()) {
    if (scripted_keys.empty()) wait_for_key();  // Ends the program.
    current_key = scripted_keys.front();
    scripted_keys.pop_front();
  }
  // Without a CR or LF, end is npos and substr takes the whole entry. With "ab\rcd" the line is
  // "ab", and "cd" is dropped by the clear below.
  std::size_t end = current_key.find_first_of("\r\n");
  line.assign(std::string_view(current_key).substr(0, end));
  current_key.clear();
}

void typed_text_to_dos(LineText&) {}  // Scripted keys are CP932 already.

ClockReading read_clock() { return clock_reading; }

void program_path(LineText& out) { out.assign(program_file); }

void set_transcript_signature(std::string_view bytes) { transcript_signature.assign(bytes); }

bool read_transcript_signature(char bytes[9]) {
  // A shorter signature, or none after a reset, reads as no driver and leaves bytes untouched; of
  // a longer one the first nine count.
  if (transcript_signature.size() < 9) return false;
  std::memcpy(bytes, transcript_signature.data(), 9);
  return true;
}
