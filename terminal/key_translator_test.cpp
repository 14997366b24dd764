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
    char hex[5];
    std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
    out += hex;
  }
  return out;
}

std::string shown(const KeyQueue& keys) {
  std::string out;
  for (const Key& key : keys) {
    out += key.origin == KeyOrigin::pasted    ? (key.paste_begins ? "P[" : "p[")
           : key.origin == KeyOrigin::arrow   ? "a["
           : key.origin == KeyOrigin::control ? "c["
                                              : "[";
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
    if (c == '|')
      key_timeout(translator, keys);
    else
      feed_key_byte(translator, static_cast<unsigned char>(c), keys);
  }
  return keys;
}

struct KeyCase {
  const char* what;
  std::string_view terminal;
  std::string_view keys;
};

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
    {"unfinished sequence dropped at the delay", "\x1b[1;|A", "[41]"},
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
    {"keypad Enter in application mode is no mouse report", "\x1bOMk", "[6B]"},
    {"paste marker after a lone ESC", "\x1b|[200~q\x1b[201~k", "c[1B]P[71][6B]"},
    {"not a marker after a lone ESC", "\x1b|[2x", "c[1B][5B][32][78]"},
    {"marker begun after a lone ESC, then silence", "\x1b|[20|", "c[1B][5B][32][30]"},
};

TEST(KeyTranslator, KeyGroups) {
  for (const KeyCase& c : key_cases) EXPECT_EQ(shown(keys_for(c.terminal)), c.keys) << c.what;
}

TEST(KeyTranslator, ShiftJisTerminalGivesPairs) {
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
  for (const KeyCase& c : lone_lead_cases) EXPECT_EQ(shown(keys_for(c.terminal, false)), c.keys) << c.what;
  // From a UTF-8 terminal half a character has no CP932 form.
  EXPECT_EQ(shown(keys_for("\xe3\"|\xe3|", true)), "[22]");
}

TEST(KeyTranslator, PlainStreamGroupsCharactersOnly) {
  KeyTranslator translator;
  start_key_translator(translator, true);
  KeyQueue keys;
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
      {"\x1b[200~a\x1b", -1},  // Inside a paste silence ends nothing.
      {"[201~", -1},
  };
  KeyTranslator translator;
  start_key_translator(translator, true);
  KeyQueue keys;
  for (const Step& step : steps) {
    for (char c : step.bytes) feed_key_byte(translator, static_cast<unsigned char>(c), keys);
    EXPECT_EQ(key_wait_ms(translator), step.wait_ms) << escaped_bytes(step.bytes);
  }
  EXPECT_EQ(shown(keys), "[82A0]P[61]");
}

TEST(KeyTranslator, CursorPositionReportIsKeptNotAKey) {
  KeyTranslator translator;
  start_key_translator(translator, true);
  KeyQueue keys;
  for (char c : std::string_view("\x1b[24;3Rk"))
    feed_key_byte(translator, static_cast<unsigned char>(c), keys);
  EXPECT_TRUE(translator.position_reported);
  EXPECT_EQ(translator.reported_row, 24);
  EXPECT_EQ(translator.reported_column, 3);
  EXPECT_EQ(shown(keys), "[6B]");
}

}  // namespace
