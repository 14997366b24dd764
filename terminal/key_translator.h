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
//   any other escape sequence  nothing: function keys, Home, PgUp, Alt-x,
//                              cursor-position reports (ESC [ r ; c R, kept
//                              for the caller), mouse reports (ESC [ M and
//                              three bytes, ESC [ < ... M / m), focus events
//                              (ESC [ I / O), strings (ESC ] ... BEL or ST)
//   ESC and nothing after it   0x1B, after escape_delay_ms
//   ESC [ 200 ~ ... ESC [ 201 ~  a bracketed paste: its characters are keys
//                              marked pasted, its escape sequences dropped
//   one UTF-8 character        its CP932 bytes as one key (nothing when
//                              CP932 has no form for it); from a Shift-JIS
//                              terminal a lead and a trail byte are one key
//   any other byte             unchanged, one key
// A slow link splits what the terminal sent anywhere: once ESC [, ESC O or
// ESC ] has come, a sequence runs to its final byte however long the pause
// (up to sequence_delay_ms), a character is put together, and inside a
// paste no pause ends anything. A paste marker whose ESC came alone (and so
// was the ESC key) is still recognised when the rest follows at once.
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

// Where the translator stands in what the terminal sends.
enum class EscapeState : unsigned char {
  ground,        // Between keys.
  escape,        // ESC came; alone it is the ESC key.
  after_escape,  // The ESC key was given; a paste marker may follow.
  control,       // ESC [ or ESC O and its parameters: runs to the final byte.
  text_string,   // ESC ] ...: runs to BEL or ESC \.
  string_end,    // ESC within a string: \ ends it.
  mouse,         // ESC [ M: three report bytes follow.
  marker,        // [ 2 0 ... after a lone ESC: the rest of a paste marker.
};

struct KeyTranslator {
  bool from_utf8 = true;  // Else the terminal sends Shift-JIS itself.
  bool in_paste = false;
  bool paste_opened = false;  // The next pasted key is the paste's first.
  EscapeState state = EscapeState::ground;
  bool discarding = false;  // An over-long sequence, dropped to its end.
  int mouse_left = 0;       // Report bytes still to come.
  std::size_t pending_length = 0;
  char pending[16] = {};  // An escape sequence begun but not complete.
  std::size_t char_length = 0;
  char character[4] = {};  // A multi-byte character begun.
  // The last cursor-position report, its row and column from 1; the
  // caller clears `position_reported` once it has taken it.
  bool position_reported = false;
  int reported_row = 0, reported_column = 0;
};

// How long a lone ESC waits for the rest of a sequence.
constexpr int escape_delay_ms = 25;
// How long a sequence (or character) begun waits for its next byte.
constexpr int sequence_delay_ms = 1000;

void start_key_translator(KeyTranslator& translator, bool from_utf8);
// Feeds one byte from the terminal; appends the keys it completes.
void feed_key_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys);
// How long the reader may wait for the next byte before key_timeout:
// escape_delay_ms after a lone ESC, sequence_delay_ms inside a sequence or
// character, -1 (no limit) between keys and inside a paste.
int key_wait_ms(const KeyTranslator& translator);
// Nothing more came within key_wait_ms: a lone ESC is the ESC key, an
// unfinished sequence or character is dropped.
void key_timeout(KeyTranslator& translator, KeyQueue& keys);
// Bytes from a stream that is not a terminal: no sequences, only the
// characters grouped (and converted from UTF-8 when from_utf8).
void feed_plain_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys);
