// A plain console and keyboard on the terminal device, for the browser page
// until the terminal session shared with the POSIX host takes its place.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/arguments.h"
#include "platform/charset.h"
#include "platform/console_translator.h"
#include "platform/host.h"
#include "platform/key_translator.h"
#include "platform/terminal_device.h"

namespace {

ConsoleTranslator translator;
KeyTranslator key_translator;
std::string keys;  // Translated keys not yet taken, one byte each.
std::size_t next_key = 0;
bool key_current = false;
unsigned char current_key = 0;

// Does one device read, which may yield no key or several. The wait is bounded by escape_delay_ms
// only while a sequence is half received, so that key_timeout can settle it.
void read_more_keys() {
  std::string bytes;
  int timeout = key_sequence_pending(key_translator) ? escape_delay_ms : -1;
  DeviceEvent event = device_read(timeout, bytes);
  if (event == DeviceEvent::ended) end_program(1);
  if (event == DeviceEvent::timeout) key_timeout(key_translator, keys);
  for (char byte : bytes) feed_key_byte(key_translator, static_cast<unsigned char>(byte), keys);
}

unsigned char take_key() {
  // Loops because a read can end inside a key sequence and add nothing. The buffer is reset only
  // once every byte in it was taken.
  while (next_key == keys.size()) {
    keys.clear();
    next_key = 0;
    read_more_keys();
  }
  return static_cast<unsigned char>(keys[next_key++]);
}

}  // namespace

void host_start(int argc, char** argv) {
  keep_arguments(argc, argv);
  device_start();
  start_console_translator(translator, device_speaks_utf8());
  device_set_mode(KeyboardMode::editor);
}

void end_program(int exit_code) {
  std::string out;
  finish_console(translator, out);
  device_write(out + "\x1b[?25h");
  std::exit(exit_code);
}

void runtime_error(int code) {
  std::fprintf(stderr, "Runtime error %d\n", code);
  // Exits directly, not through end_program, which would write to the console again after a failed
  // write.
  std::exit(code);
}

void console_write(std::string_view bytes) {
  std::string out;
  translate_console(translator, bytes, out);
  if (!device_write(out)) runtime_error(101);
}

bool console_size(int& columns, int& rows) { return device_size(columns, rows); }

void wait_for_key() {
  // A key waited for stays in current_key until read_key takes it, so repeated waits consume
  // nothing more.
  if (key_current) return;
  current_key = take_key();
  key_current = true;
}

bool key_pressed() { return key_current; }

unsigned char read_key() {
  wait_for_key();
  key_current = false;
  return current_key;
}

void read_console_line(LineText& line) {
  std::string typed;
  for (;;) {
    unsigned char key = read_key();
    if (key == '\r') break;
    // On an empty line a backspace fails both tests, since 0x08 is below 0x20, and is ignored.
    if (key == 0x08 && !typed.empty()) {
      typed.pop_back();
      device_write("\b \b");
    } else if (key >= 0x20) {
      typed += static_cast<char>(key);
      device_write(std::string(1, static_cast<char>(key)));
    }
  }
  typed_text_to_cp932(typed, true, true, line);
}

void typed_text_to_dos(LineText& text) {
  // The text is both source and destination, so its bytes are copied before the conversion writes
  // to it.
  std::string typed(text.view());
  typed_text_to_cp932(typed, true, false, text);
}
