#pragma once
// Makes the PC-98 console's behaviour appear on a VT/xterm-style terminal.
// The program writes its own byte stream (CP932 text and PC-98 escape
// sequences); the terminal receives:
//   CP932 text          as UTF-8, or unchanged for a Shift-JIS terminal;
//                       a pair split across two writes is joined
//   ESC [ > 5 h / l     ESC [ ? 25 l / h   (hide / show the cursor)
//   ESC [ 2 J           ESC [ 2 J ESC [ H  (the PC-98 console also homes)
//   ESC [ s / u         ESC 7 / ESC 8      (save / restore the cursor)
//   ESC 0 / ESC 1       nothing (the transcript driver cannot exist here)
//   other CSI, ESC x    unchanged (cursor moves, attributes, erase)
//   BEL BS HT LF VT FF CR  unchanged
// Text never becomes a terminal control: a byte CP932 does not map (a lone
// lead byte, 0x80, 0xA0, 0xFD-0xFF), another C0 control, DEL, and a pair
// without a character become the placeholder, and no C1 control is sent.
// String introducers (ESC P, ESC X, ESC ], ESC ^, ESC _) and character set
// designations (ESC ( x ...) are dropped, so no text can open an OSC or
// switch the terminal to line graphics.
// A double-byte character that the terminal draws one column wide (East
// Asian "ambiguous" width: ①, ★, Greek, Cyrillic, box drawing) gets a
// blank after it when pad_narrow is set, so that every pair takes two
// columns as on the PC-98.
// For a pipe or file (not a terminal) only the text is converted: escape
// sequences pass as the program wrote them.
#include <string>
#include <string_view>

struct ConsoleTranslator {
  bool to_utf8 = true;         // Else the terminal speaks Shift-JIS itself.
  bool terminal = true;        // Else a pipe or file: sequences pass unchanged.
  bool pad_narrow = false;     // The terminal draws ambiguous-width pairs narrow.
  bool cursor_hidden = false;  // The last cursor control sent hid it.
  bool discarding = false;     // An over-long sequence: dropped to its end.
  std::size_t pending_length = 0;
  char pending[32] = {};  // An escape sequence or a lead byte begun.
};

// A translator for a terminal that speaks UTF-8 (to_utf8) or Shift-JIS.
void start_console_translator(ConsoleTranslator& translator, bool to_utf8, bool terminal = true);
// True for a pair whose character a terminal may draw one column wide.
bool pair_may_be_narrow(std::string_view utf8_character);
// Appends to out what the terminal receives for the program's bytes.
void translate_console(ConsoleTranslator& translator, std::string_view bytes, std::string& out);
// At the end: a held lead byte becomes the placeholder, an unfinished
// escape sequence is dropped.
void finish_console(ConsoleTranslator& translator, std::string& out);
