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
//   ESC O p ... ESC O y       the digits 0 to 9, and ESC O j ... ESC O o,
//   ESC O X, ESC O M          * + , - . / = and RET: a keypad left in
//                              application mode still types
//   any other escape sequence  nothing: function keys, Home, PgUp, Alt-x,
//                              cursor-position reports (ESC [ r ; c R, kept
//                              for the caller), mouse reports (ESC [ M and
//                              three bytes, ESC [ < ... M / m), focus events
//                              (ESC [ I / O), strings (ESC ] ESC P ESC _
//                              ESC ^ ESC X ... to BEL or ST)
//   ESC and nothing after it   0x1B, after escape_delay_ms
//   ESC [ 200 ~ ... ESC [ 201 ~  a bracketed paste: its characters are keys
//                              marked pasted, its escape sequences dropped
//   one UTF-8 character        its CP932 bytes as one key (nothing when
//                              CP932 has no form for it); from a Shift-JIS
//                              terminal a lead and a trail byte are one key
//   any other byte             unchanged, one key
// A slow link splits what the terminal sent anywhere: once ESC [, ESC O or
// a string introducer has come, a sequence runs to its final byte (each
// byte within sequence_delay_ms, at most 64 bytes; past
// either it is dropped whole, its late rest included), and a character is
// put together. An ESC [ or ESC O whose ESC came alone (and so was the ESC
// key) is the rest of a sequence the link broke up: it is read to its final
// byte and dropped, never typed; only a paste start whose rest followed at
// once still opens a paste. No state lasts: a paste silent for
// paste_silence_ms ends, inside it only its end marker is a sequence, and
// Ctrl-C and Ctrl-Z are keys in every state.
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
  after_escape,  // The ESC key was given; the rest of a broken sequence may follow.
  control,       // ESC [ or ESC O and its parameters: runs to the final byte.
  text_string,   // ESC ] P _ ^ X ...: runs to BEL or ESC \.
  string_end,    // ESC within a string: \ ends it.
  mouse,         // ESC [ M: three report bytes follow.
  dropping,      // A sequence timed out: its late rest is dropped to the final byte.
};

struct KeyTranslator {
  bool from_utf8 = true;  // Else the terminal sends Shift-JIS itself.
  bool in_paste = false;
  bool paste_opened = false;  // The next pasted key is the paste's first.
  EscapeState state = EscapeState::ground;
  bool discarding = false;  // An over-long sequence, dropped to its end.
  bool broken = false;      // The sequence lost its ESC to the ESC key.
  bool slow = false;        // ... and its rest did not follow at once.
  int mouse_left = 0;       // Report bytes still to come.
  std::size_t pending_length = 0;
  char pending[64] = {};  // An escape sequence begun but not complete.
  std::size_t char_length = 0;
  char character[4] = {};  // A multi-byte character begun.
  // The last cursor-position report, its row and column from 1; the
  // caller clears `position_reported` once it has taken it.
  bool position_reported = false;
  int reported_row = 0, reported_column = 0;
};

// How long a lone ESC waits for the rest of a sequence: long enough for a
// link that splits an arrow between packets (tens of milliseconds over ssh
// or a serial line), short enough that the ESC key is not felt late.
constexpr int escape_delay_ms = 100;
// How long after the ESC key a [ or O is taken for the rest of a sequence
// the link delayed past escape_delay_ms, rather than typed.
constexpr int broken_sequence_ms = 500;
// How long a sequence (or character) begun waits for its next byte.
constexpr int sequence_delay_ms = 1000;
// How long a paste may go silent before it counts as ended: a terminal
// sends a paste in one go, so an end marker this late was lost.
constexpr int paste_silence_ms = 3000;

void start_key_translator(KeyTranslator& translator, bool from_utf8);
// Feeds one byte from the terminal; appends the keys it completes.
void feed_key_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys);
// How long the reader may wait for the next byte before key_timeout:
// escape_delay_ms after a lone ESC, broken_sequence_ms after the ESC key,
// sequence_delay_ms inside a sequence or character, paste_silence_ms inside
// a paste, -1 (no limit) between keys.
int key_wait_ms(const KeyTranslator& translator);
// Nothing more came within key_wait_ms: a lone ESC is the ESC key, an
// unfinished sequence or character is dropped, a silent paste ends.
void key_timeout(KeyTranslator& translator, KeyQueue& keys);
// Bytes from a stream that is not a terminal: no sequences, only the
// characters grouped (and converted from UTF-8 when from_utf8).
void feed_plain_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys);
