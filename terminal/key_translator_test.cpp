/*
 * Checks how terminal bytes become keys by comparing readable text instead of structures. Most
 * tests send a literal through keys_for, which feeds a new translator byte by byte, and compare
 * what shown makes of the resulting queue with an expected string. The tests of waiting times,
 * plain streams and cursor reports drive a translator by hand, because they look at its state
 * between bytes or after them. No test sleeps: a pause is a direct call of key_timeout, so the
 * results do not depend on the real delays.
 */
#include "terminal/key_translator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Keys shown as hex bytes, each key in brackets, a pasted one with "p", an
// arrow with "a", a control byte typed as itself with "c".
std::string escaped_bytes(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // Four characters and the terminating zero: 0xE3 becomes \xE3, while a printable byte such as
    // k stays as it is. The loop variable is unsigned so that bytes from 0x80 up pass the range
    // test as 128 to 255, not as negative numbers.
    char hex[5];
    std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
    out += hex;
  }
  return out;
}

std::string shown(const KeyQueue& keys) {
  std::string out;
  for (const Key& key : keys) {
    // The origin decides the prefix, not the byte: RET typed gives c[0D], but RET inside a paste
    // gives p[0D]. The capital P marks the key that has paste_begins set, so a paste of h and RET
    // reads P[68]p[0D].
    out += key.origin == KeyOrigin::pasted    ? (key.paste_begins ? "P[" : "p[")
           : key.origin == KeyOrigin::arrow   ? "a["
           : key.origin == KeyOrigin::control ? "c["
                                              : "[";
    // Unsigned here too: where char is signed, 0x82 would reach %02X as a negative int and print
    // as FFFFFF82, cut short by the buffer. Both bytes of a pair go into one bracket, so [82A0] is
    // one key and [82][A0] would be two.
    for (unsigned char c : key.bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", c);
      out += hex;
    }
    out += "]";
  }
  return out;
}

// The keys for bytes arriving together; "|" stands for a pause longer than
// the escape delay.
KeyQueue keys_for(std::string_view terminal, bool from_utf8 = true) {
  KeyTranslator translator;
  start_key_translator(translator, from_utf8);
  KeyQueue keys;
  for (char c : terminal) {
    // Each bar is one timeout in whatever state the translator is in, so a case can never feed the
    // byte 0x7C itself.
    if (c == '|')
      key_timeout(translator, keys);
    else
      feed_key_byte(translator, static_cast<unsigned char>(c), keys);
  }
  // No timeout is added at the end, so whatever is still pending gives no key: "\x1b\x1b|" needs
  // its bar for the second c[1B].
  return keys;
}

// The views point into string literals, which live as long as the program. A view made from a
// literal stops at its first zero byte, so a case cannot contain a NUL.
struct KeyCase {
  const char* what;
  std::string_view terminal;
  std::string_view keys;
};

// A hex escape takes every hex digit that follows, so "\x81" and "b" must stay separate literals;
// joined, they would be read as one escape, \x81b. In "\x1b|[20|||k" the first bar gives the ESC
// key; of the last three, the first makes the rest late, the second drops the sequence and the
// third ends the dropping, so that k is a key again.
const KeyCase key_cases[] = {
    {"plain bytes, one key each", "aZ ", "[61][5A][20]"},
    {"controls typed as themselves", "\r\t\x03\x0c\x1a", "c[0D]c[09]c[03]c[0C]c[1A]"},
    {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "a[0B]a[0A]a[0C]a[08]"},
    {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", "a[0B]a[0A]a[0C]a[08]"},
    {"DEL is backspace", "\x7f", "[08]"},
    {"function keys swallowed", "\x1bOP\x1b[15~\x1b[24~x", "[78]"},
    {"Home, End, PgUp swallowed", "\x1b[H\x1b[F\x1b[1~\x1b[5~\x1b[6~", ""},
    {"modified arrows swallowed", "\x1b[1;5A\x1b[1;2D", ""},
    {"Linux console F1", "\x1b[[A", ""},
    {"Alt and a letter swallowed",
     "\x1bx"
     "y",
     "[79]"},
    {"lone ESC after the delay", "\x1b|", "c[1B]"},
    {"two ESC keys", "\x1b\x1b|", "c[1B]c[1B]"},
    {"ESC then RET", "\x1b\r", "c[1B]c[0D]"},
    {"unfinished sequence dropped at the delay, its late rest too", "\x1b[1;|Ak", "[6B]"},
    {"sequence broken by a control", "\x1b[1\rq", "c[0D][71]"},
    {"nothing pending: delay does nothing", "a|b", "[61][62]"},
    {"a UTF-8 character is one key of its CP932 pair", "\xe3\x81\x82x", "[82A0][78]"},
    {"half-width katakana", "\xef\xbd\xb1", "[B1]"},
    {"no CP932 form: dropped", "\xc3\xa9\xe2\x82\xac!", "[21]"},
    {"broken UTF-8 dropped, the next key kept",
     "\xe3\x81"
     "b\xff",
     "[62]"},
    {"bracketed paste: keys marked, first one begins it", "\x1b[200~h\xe3\x81\x82\r\x1b[201~x",
     "P[68]p[82A0]p[0D][78]"},
    {"sequences inside a paste are dropped", "\x1b[200~\x1b[A\x1bOPq\x1b[201~", "P[71]"},
    {"cursor-position report", "\x1b[5;3Rk", "[6B]"},
    {"X10 mouse report, any bytes", "\x1b[M\x20\xff\x1bk", "[6B]"},
    {"SGR mouse press and release", "\x1b[<0;12;3M\x1b[<0;12;3mk", "[6B]"},
    {"focus in and out", "\x1b[I\x1b[Ok", "[6B]"},
    {"a string to BEL or ST", "\x1b]11;rgb:0/0/0\x07\x1b]0;y\x1b\\k", "[6B]"},
    {"keypad Enter in application mode is RET, no mouse report", "\x1bOMk", "c[0D][6B]"},
    {"paste marker after a lone ESC", "\x1b|[200~q\x1b[201~k", "c[1B]P[71][6B]"},
    {"rest of a sequence broken after a lone ESC is no key", "\x1b|[2x", "c[1B]"},
    {"rest of a broken arrow is no key", "\x1b|[D\x1b|OA", "c[1B]c[1B]"},
    {"a key after the ESC key", "\x1b|x\x1b|\r", "c[1B][78]c[1B]c[0D]"},
    {"broken sequence never finished, then dropped", "\x1b|[20|||k", "c[1B][6B]"},
    {"keypad in application mode types", "\x1bOr\x1bOx\x1bOt\x1bOv\x1bOp\x1bOn\x1bOM",
     "[32][38][34][36][30][2E]c[0D]"},
};

// Strings, pastes and sequences that could once hold the translator in one
// state for ever, or let a terminal's reply through as typed text.
const KeyCase bounded_cases[] = {
    {"DCS reply swallowed", "ab\x1bP1$r0m\x1b\\cd", "[61][62][63][64]"},
    {"APC reply swallowed", "ab\x1b_Gi=1;OK\x1b\\cd", "[61][62][63][64]"},
    {"PM and SOS to BEL or ST", "\x1b^x\x07\x1bXy\x1b\\k", "[6B]"},
    {"CAN ends a string", "\x1bPq\x18k", "[6B]"},
    {"Ctrl-Z and Ctrl-C break a string off", "\x1b]0;t\x1a\x1bPq\x03k", "c[1A]c[03][6B]"},
    {"Ctrl-Z breaks a mouse report off", "\x1b[M \x1ak", "c[1A][6B]"},
    {"X10 mouse start inside a paste", "\x1b[200~a\x1b[M\x1b[201~k", "P[61][6B]"},
    {"string start inside a paste", "\x1b[200~a\x1b]b\x1b[201~k", "P[61]p[62][6B]"},
    {"end marker after a broken sequence in a paste", "\x1b[200~a\x1b[1;\x1b[201~k", "P[61][6B]"},
    {"silent paste ends", "\x1b[200~ab|\rq", "P[61]p[62]c[0D][71]"},
    {"Ctrl-Z and Ctrl-C in a paste are keys, the paste goes on", "\x1b[200~a\x1a\x03z\x1b[201~",
     "P[61]c[1A]c[03]p[7A]"},
    {"slowly typed paste start after the ESC key is no paste", "\x1b|[|200~q", "c[1B][71]"},
    {"reply paused after ESC [ dropped whole", "ab\x1b[|7;2Rcd", "[61][62][63][64]"},
    {"arrow paused after ESC [ dropped whole", "ab\x1b[|Acd", "[61][62][63][64]"},
    {"late rest of a dropped sequence ends at a control", "\x1b[|1\rq", "c[0D][71]"},
    {"dropping ends by itself", "\x1b[||k", "[6B]"},
};

TEST(KeyTranslator, KeyGroups) {
  // EXPECT_EQ carries on after a mismatch, so one run reports every failing row, each named by its
  // description.
  for (const KeyCase& c : key_cases) EXPECT_EQ(shown(keys_for(c.terminal)), c.keys) << c.what;
}

TEST(KeyTranslator, NoStateLastsAndNoReplyIsText) {
  // Each row has a printable key after the awkward bytes, such as k, q or z; a translator still
  // swallowing input would lose it from the result.
  for (const KeyCase& c : bounded_cases) EXPECT_EQ(shown(keys_for(c.terminal)), c.keys) << c.what;
}

TEST(KeyTranslator, ShiftJisTerminalGivesPairs) {
  // With from_utf8 false, 82 A0 is joined without conversion, while B1, a half-width katakana, is
  // a whole character in one byte. Escape sequences are still recognised.
  EXPECT_EQ(shown(keys_for("\x82\xa0"
                           "a\xb1\x1b[A",
                           false)),
            "[82A0][61][B1]a[0B]");
  // A lead byte pairs only with a trail byte; without one it is a key of
  // its own, as the settings file keeps such a byte.
  const KeyCase lone_lead_cases[] = {
      {"before a control", "\x8c\r", "[8C]c[0D]"},
      {"before a quote", "\x88\"b", "[88][22][62]"},
      {"before an arrow", "\x88\x1b[A", "[88]a[0B]"},
      {"before a byte above the trail bytes", "\x88\xfd", "[88][FD]"},
      {"when nothing follows", "\xfc|x", "[FC][78]"},
      {"in a paste", "\x1b[200~\x88\"\x1b[201~", "P[88]p[22]"},
  };
  // The bar in "\xfc|x" matters: x is 0x78, inside the Shift-JIS trail range, so without the pause
  // it could be taken as the second half of the character.
  for (const KeyCase& c : lone_lead_cases) EXPECT_EQ(shown(keys_for(c.terminal, false)), c.keys) << c.what;
  // From a UTF-8 terminal half a character has no CP932 form.
  EXPECT_EQ(shown(keys_for("\xe3\"|\xe3|", true)), "[22]");
}

TEST(KeyTranslator, PlainStreamGroupsCharactersOnly) {
  KeyTranslator translator;
  start_key_translator(translator, true);
  KeyQueue keys;
  // The string_view leaves out the literal's terminating zero, which a loop over the array itself
  // would feed as one more byte.
  for (char c : std::string_view("\x1b[A\xe3\x81\x82"))
    feed_plain_byte(translator, static_cast<unsigned char>(c), keys);
  EXPECT_EQ(shown(keys), "c[1B][5B][41][82A0]");
}

TEST(KeyTranslator, OverlongSequenceSwallowedToItsEnd) {
  std::string terminal = "\x1b[" + std::string(40, '9') + "~k";
  EXPECT_EQ(shown(keys_for(terminal)), "[6B]");
}

// How long the reader waits for the next byte, after each byte fed.
TEST(KeyTranslator, WaitsAShortTimeForALoneEscAndLongInsideASequence) {
  struct Step {
    std::string_view bytes;
    int wait_ms;
  };
  // The rows share one translator, so their order matters: ESC, [, 1;5 and C together form one
  // modified arrow, which ends at C and leaves nothing pending. After "\x1b[200~a\x1b" the wait is
  // that of the paste, not the short one of a lone ESC, since inside a paste this ESC may begin
  // the end marker.
  const Step steps[] = {
      {"", -1},
      {"\x1b", escape_delay_ms},
      {"[", sequence_delay_ms},
      {"1;5", sequence_delay_ms},
      {"C", -1},
      {"\xe3", sequence_delay_ms},
      {"\x81\x82", -1},
      {"\x1b]0;title", sequence_delay_ms},
      {"\x07", -1},
      {"\x1b[M", sequence_delay_ms},
      {" !!", -1},
      {"\x1b[200~a\x1b", paste_silence_ms},
      {"[201~", -1},
      {"\x1bP", sequence_delay_ms},
      {"\x1b\\", -1},
  };
  KeyTranslator translator;
  start_key_translator(translator, true);
  KeyQueue keys;
  for (const Step& step : steps) {
    for (char c : step.bytes) feed_key_byte(translator, static_cast<unsigned char>(c), keys);
    // Checked once per row, after its last byte; the first row feeds nothing and so checks the
    // state after starting.
    EXPECT_EQ(key_wait_ms(translator), step.wait_ms) << escaped_bytes(step.bytes);
  }
  // Only the UTF-8 character and the pasted a give keys; the modified arrow, title string, mouse
  // report and DCS string add none.
  EXPECT_EQ(shown(keys), "[82A0]P[61]");
}

TEST(KeyTranslator, AfterTheEscKeyWaitsForTheRestOfABrokenSequence) {
  KeyTranslator translator;
  start_key_translator(translator, true);
  KeyQueue keys;
  feed_key_byte(translator, 0x1B, keys);
  key_timeout(translator, keys);
  EXPECT_EQ(key_wait_ms(translator), broken_sequence_ms);
  feed_key_byte(translator, '[', keys);
  EXPECT_EQ(key_wait_ms(translator), escape_delay_ms);  // Its rest must follow at once to open a paste.
  // From here three timeouts in a row, with no byte between them, lead back to the ground state:
  // the first only marks the rest as late, the second gives the sequence up, the third stops
  // waiting for its remains.
  key_timeout(translator, keys);
  EXPECT_EQ(key_wait_ms(translator), sequence_delay_ms);
  key_timeout(translator, keys);
  EXPECT_EQ(key_wait_ms(translator), sequence_delay_ms);  // Its late rest dropped.
  key_timeout(translator, keys);
  EXPECT_EQ(key_wait_ms(translator), -1);
  // The [ fed after the ESC key never appears as typed text, even though its sequence was not
  // finished.
  EXPECT_EQ(shown(keys), "c[1B]");
}

TEST(KeyTranslator, CursorPositionReportIsKeptNotAKey) {
  KeyTranslator translator;
  start_key_translator(translator, true);
  KeyQueue keys;
  for (char c : std::string_view("\x1b[24;3Rk"))
    feed_key_byte(translator, static_cast<unsigned char>(c), keys);
  // The k was fed after the report, so this also shows that the flag and the numbers outlast later
  // keys. The row comes first in the report: 24;3 is row 24, column 3.
  EXPECT_TRUE(translator.position_reported);
  EXPECT_EQ(translator.reported_row, 24);
  EXPECT_EQ(translator.reported_column, 3);
  EXPECT_EQ(shown(keys), "[6B]");
}

}  // namespace
