/*
 * Feeds terminal byte strings through a KeyTranslator and compares the key bytes that come out.
 * The table cases run through keys_for, which starts each one with a fresh translator, so no open
 * sequence leaks from one case to the next. The last test drives the translator by hand to watch
 * its pending state between bytes.
 */
#include "platform/key_translator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string escaped(std::string_view bytes) {
  std::string shown;
  // Unsigned, since a signed char such as 0xe3 would be sign-extended and print as FFFFFFE3.
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X ", c);
    shown += hex;
  }
  return shown;
}

// The keys for bytes arriving together; "|" stands for a pause longer than
// the escape delay.
std::string keys_for(std::string_view terminal) {
  KeyTranslator translator;
  std::string keys;
  for (char c : terminal) {
    // Nothing is flushed after the last byte, so a case ending in a lone ESC needs a closing "|"
    // to get its key.
    if (c == '|') key_timeout(translator, keys);
    else feed_key_byte(translator, static_cast<unsigned char>(c), keys);
  }
  return keys;
}

struct KeyCase {
  const char* what;
  // Built from a literal, the view ends at the first NUL, so a case cannot hold byte 00 this way.
  std::string_view terminal;
  std::string_view keys;
};

// Up, down, right and left are expected as 0b, 0a, 0c and 08; DEL shares 08 with left.
const KeyCase key_cases[] = {
    {"plain bytes pass", "aZ1 \r\t\x03", "aZ1 \r\t\x03"},
    {"high bytes pass", "\xe3\x81\x82", "\xe3\x81\x82"},
    {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "\x0b\x0a\x0c\x08"},
    {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", "\x0b\x0a\x0c\x08"},
    {"DEL is backspace", "\x7f", "\x08"},
    {"function keys swallowed", "\x1bOP\x1b[15~\x1b[24~x", "x"},
    {"Home, End, PgUp swallowed", "\x1b[H\x1b[F\x1b[1~\x1b[5~\x1b[6~", ""},
    {"modified arrows swallowed", "\x1b[1;5A\x1b[1;2D", ""},
    {"Linux console F1", "\x1b[[A", ""},
    {"Alt and a letter swallowed", "\x1bx" "y", "y"},
    {"lone ESC after the delay", "\x1b|", "\x1b"},
    {"two ESC keys", "\x1b\x1b|", "\x1b\x1b"},
    {"ESC then RET", "\x1b\r", "\x1b\r"},
    {"unfinished sequence dropped at the delay", "\x1b[1;|A", "A"},
    {"sequence broken by a control", "\x1b[1\rq", "\rq"},
    {"bracketed paste markers swallowed", "\x1b[200~hi\x1b[201~", "hi"},
    {"nothing pending: delay does nothing", "a|b", "ab"},
};

TEST(KeyTranslator, Sequences) {
  for (const KeyCase& c : key_cases) EXPECT_EQ(escaped(keys_for(c.terminal)), escaped(c.keys)) << c.what;
}

TEST(KeyTranslator, OverlongSequenceSwallowedToItsEnd) {
  // The k after the final "~" shows that normal input resumes there and that none of the 40 digits
  // leaks out.
  std::string terminal = "\x1b[" + std::string(40, '9') + "~k";
  EXPECT_EQ(keys_for(terminal), "k");
}

TEST(KeyTranslator, PendingOnlyWhileASequenceIsOpen) {
  KeyTranslator translator;
  std::string keys;
  EXPECT_FALSE(key_sequence_pending(translator));
  feed_key_byte(translator, 0x1b, keys);
  EXPECT_TRUE(key_sequence_pending(translator));
  feed_key_byte(translator, '[', keys);
  EXPECT_TRUE(key_sequence_pending(translator));
  feed_key_byte(translator, 'C', keys);
  EXPECT_FALSE(key_sequence_pending(translator));
  EXPECT_EQ(keys, "\x0c");
}

}  // namespace
