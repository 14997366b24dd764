#pragma once
// Turns the bytes a VT/xterm-style terminal sends for keys into the codes a
// PC-98 keyboard delivers, so that the arrow key defaults of VUSK.CFG
// (left 8, right 12, up 11, down 10) work and the four arrows differ:
//   ESC [ A, ESC O A  (up)     0x0B
//   ESC [ B, ESC O B  (down)   0x0A
//   ESC [ C, ESC O C  (right)  0x0C
//   ESC [ D, ESC O D  (left)   0x08
//   DEL 0x7F (BackSpace)       0x08
//   any other escape sequence  nothing (function keys, Home, PgUp, Alt-x)
//   ESC and nothing after it   0x1B (the reader waits escape_delay_ms)
//   any other byte             unchanged
// Every key is one byte.
#include <string>

struct KeyTranslator {
  std::size_t pending_length = 0;
  char pending[16] = {};    // An escape sequence begun but not complete.
  bool discarding = false;  // An over-long sequence, dropped to its end.
};

// How long a lone ESC waits for the rest of a sequence.
constexpr int escape_delay_ms = 25;

// Feeds one byte from the terminal; appends the keys it completes to keys.
void feed_key_byte(KeyTranslator& translator, unsigned char byte, std::string& keys);
// Nothing more came within escape_delay_ms: a lone ESC is the ESC key, an
// unfinished sequence is dropped.
void key_timeout(KeyTranslator& translator, std::string& keys);
// True while the bytes held may still become a key or a sequence, so that
// the reader waits escape_delay_ms for more before key_timeout.
bool key_sequence_pending(const KeyTranslator& translator);
