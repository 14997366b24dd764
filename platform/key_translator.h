#pragma once
// Turns the bytes a VT/xterm-style terminal sends into keys, one key per
// terminal key, in the codes a PC-98 keyboard delivers, so that the arrow
// key defaults of VUSK.CFG (left 8, right 12, up 11, down 10) work and the
// four arrows differ:
//   ESC [ A, ESC O A  (up)     0x0B
//   ESC [ B, ESC O B  (down)   0x0A
//   ESC [ C, ESC O C  (right)  0x0C
//   ESC [ D, ESC O D  (left)   0x08
//   DEL 0x7F (BackSpace)       0x08
//   any other escape sequence  nothing (function keys, Home, PgUp, Alt-x)
//   ESC and nothing after it   0x1B (the reader waits escape_delay_ms)
//   ESC [ 200 ~ ... ESC [ 201 ~  a bracketed paste: its characters are keys
//                              marked pasted, its escape sequences dropped
//   one UTF-8 character        its CP932 bytes as one key (nothing when
//                              CP932 has no form for it); from a Shift-JIS
//                              terminal a lead and a trail byte are one key
//   any other byte             unchanged, one key
#include <deque>
#include <string>

enum class KeyOrigin : unsigned char {
  typed,    // Text, or BackSpace.
  arrow,    // An arrow key, sent as an escape sequence.
  control,  // A control byte typed as itself (Ctrl-L, Ctrl-Z, RET...).
  pasted,   // Part of a bracketed paste.
};

struct Key {
  std::string bytes;  // One byte, or a CP932 pair.
  KeyOrigin origin = KeyOrigin::typed;
  bool paste_begins = false;  // The first key of a paste.
};

using KeyQueue = std::deque<Key>;

struct KeyTranslator {
  bool from_utf8 = true;  // Else the terminal sends Shift-JIS itself.
  bool in_paste = false;
  bool paste_opened = false;  // The next pasted key is the paste's first.
  bool discarding = false;    // An over-long sequence, dropped to its end.
  std::size_t pending_length = 0;
  char pending[16] = {};  // An escape sequence begun but not complete.
  std::size_t char_length = 0;
  char character[4] = {};  // A multi-byte character begun.
};

// How long a lone ESC waits for the rest of a sequence.
constexpr int escape_delay_ms = 25;

void start_key_translator(KeyTranslator& translator, bool from_utf8);
// Feeds one byte from the terminal; appends the keys it completes.
void feed_key_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys);
// Nothing more came within escape_delay_ms: a lone ESC is the ESC key, an
// unfinished sequence or character is dropped.
void key_timeout(KeyTranslator& translator, KeyQueue& keys);
// True while the bytes held may still become a key or a sequence, so that
// the reader waits escape_delay_ms for more before key_timeout.
bool key_sequence_pending(const KeyTranslator& translator);
// Bytes from a stream that is not a terminal: no sequences, only the
// characters grouped (and converted from UTF-8 when from_utf8).
void feed_plain_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys);
