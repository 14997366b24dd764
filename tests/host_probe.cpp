// A small program on the real host for the end-to-end tests of the
// terminal layer: it runs the steps named by its arguments, so that a test
// can make the host wait for keys, read lines, hide the cursor or end.
//   hide / show      the PC-98 cursor sequences
//   keys N           "keys?" then N key codes, each as "key=<code>"
//   line             "line?" then one console line, as "line=<hex>"
//   masked           a masked console line, as "masked=<hex>"
//   editor           keys read as the editor reads them from here on
//   ahead            keys kept as keys until they are read (typed_ahead)
//   sleep N          "sleeping" then N milliseconds without reading keys
//   text             the program text ask_key_left, split in two writes
//   clear            the whole screen cleared, then "top"
//   exit N           end_program(N)
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "terminal/process.h"
#include "terminal/keyboard.h"
#include "texts.h"

namespace {

void write_hex(std::string_view label, std::string_view bytes) {
  std::string line(label);
  char hex[4];
  for (unsigned char c : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    line += hex;
  }
  write_line(line);
}

}  // namespace

int main(int argc, char** argv) {
  host_start(argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string_view step = argv[i];
    int count = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
    if (step == "hide") set_cursor_visible(0);
    if (step == "editor") set_keyboard_mode(KeyboardMode::editor);
    if (step == "ahead") set_keyboard_mode(KeyboardMode::typed_ahead);
    if (step == "sleep") {
      write_line("sleeping");
      ::poll(nullptr, 0, count);
    }
    if (step == "show") set_cursor_visible(1);
    if (step == "keys") {
      write_line("keys?");
      for (int k = 0; k < count; ++k) {
        std::uint16_t code = read_key_code();
        write_text("key=");
        write_number(code);
        write_line();
      }
    }
    if (step == "line") {
      write_line("line?");
      LineText line;
      read_console_line(line);
      write_hex("line=", line);
    }
    if (step == "masked") {
      write_line("masked?");
      LineText line;
      read_console_line(line, true);
      write_hex("masked=", line);
    }
    if (step == "text") {
      std::string_view text = texts::ask_key_left;
      write_text(text.substr(0, 3));  // The cut falls inside a pair.
      write_line(text.substr(3));
    }
    if (step == "clear") {
      clear_screen(2);
      write_text("top");
    }
    if (step == "exit") end_program(count);
  }
  end_program(0);
}
