/*
 * Compares the bytes a terminal receives with the bytes a program wrote, after they pass through a
 * ConsoleTranslator. Apart from the cursor test, the tests go through one helper that takes a
 * fresh translator from start to finish, so no state leaks between cases. The main table is used
 * twice: written whole, then cut in two at each inner position, which shows that a character or
 * sequence held between writes comes out the same. Further tests cover Shift-JIS output, pairs
 * that begin with a high byte, the program's own texts, the cursor flag and an over-long sequence.
 */
#include "terminal/console_translator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "terminal/charset.h"
#include "tests/unit_support.h"
#include "texts.h"

namespace {

// The terminal's bytes for the program's bytes, written in the pieces given.
std::string translated(std::vector<std::string_view> writes, bool to_utf8 = true) {
  ConsoleTranslator translator;
  start_console_translator(translator, to_utf8);
  std::string out;
  for (std::string_view piece : writes) translate_console(translator, piece, out);
  // Settles what is still held after the last piece, so it must follow all the writes: "ab\x82"
  // ends in U+FFFD for the lone lead byte, while an unfinished "\x1b[3;" adds nothing.
  finish_console(translator, out);
  return out;
}

// `program` is the input and `terminal` the exact output expected; `what` names the case in a
// failure message.
struct TranslationCase {
  const char* what;
  std::string_view program;
  std::string_view terminal;
};

// Some literals are split because a hex escape takes in all the hex digits after it: "\x1b" "7" is
// ESC and a 7, but "\x1b7" would be read as one escape. The views are built from C strings, so a
// zero byte would end a case early.
const TranslationCase utf8_cases[] = {
    {"ASCII text", "Vusk Utility    version 2.7\r\n", "Vusk Utility    version 2.7\r\n"},
    {"backslash and tilde stay ASCII", "C:\\HVQ~1", "C:\\HVQ~1"},
    {"kanji", "\x8a\xbf\x8e\x9a", "\xe6\xbc\xa2\xe5\xad\x97"},
    {"fullwidth tilde 0x81 0x60", "\x81\x60", "\xef\xbd\x9e"},
    {"trail byte 0x5C is no separator", "\x83\x5c", "\xe3\x82\xbd"},
    {"halfwidth katakana", "\xb1\xdf", "\xef\xbd\xb1\xef\xbe\x9f"},
    {"cursor hide", "\x1b[>5h", "\x1b[?25l"},
    {"cursor show", "\x1b[>5l", "\x1b[?25h"},
    {"clear homes", "\x1b[2J", "\x1b[2J\x1b[H"},
    {"other erase passes", "\x1b[0J\x1b[1J", "\x1b[0J\x1b[1J"},
    {"save and restore",
     "\x1b[s"
     "x"
     "\x1b[u",
     "\x1b"
     "7x\x1b"
     "8"},
    {"transcript bracket dropped",
     "\x1b"
     "0a\x1b"
     "1",
     "a"},
    {"cursor move and attributes pass", "\x1b[3;41H\x1b[37;7mX\x1b[m", "\x1b[3;41H\x1b[37;7mX\x1b[m"},
    {"negative move passes", "\x1b[-1;5H", "\x1b[-1;5H"},
    {"bell, backspaces, tab", "\a\b\b\b\bOK\t", "\a\b\b\b\bOK\t"},
    {"unmapped single bytes",
     "a\x80"
     "b\xa0"
     "c\xfd\xfe\xff",
     "a\xef\xbf\xbd"
     "b\xef\xbf\xbd"
     "c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"lead byte before ASCII control", "\x82\r\n", "\xef\xbf\xbd\r\n"},
    {"lead byte before escape", "\x82\x1b[m", "\xef\xbf\xbd\x1b[m"},
    {"pair without a character", "\x85\x40|", "\xef\xbf\xbd|"},
    {"lone lead byte at the end", "ab\x82", "ab\xef\xbf\xbd"},
    {"other C0 controls and DEL", "\x01\x0e\x0f\x7f", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"operating system command dropped", "\x1b]0;title\a", "0;title\a"},
    {"character set designation dropped", "\x1b(0q", "q"},
    {"escape before text byte", "\x1b\x8a\xbf", "\xe6\xbc\xa2"},
    {"unfinished sequence at the end", "ok\x1b[3;", "ok"},
    {"sequence broken by a control", "\x1b[3\r!", "\r!"},
};

TEST(ConsoleTranslator, Utf8Terminal) {
  for (const TranslationCase& c : utf8_cases) EXPECT_BYTES(c.terminal, translated({c.program})) << c.what;
}

TEST(ConsoleTranslator, EveryWriteSplitGivesTheSameBytes) {
  for (const TranslationCase& c : utf8_cases) {
    // Cuts run from 1 to size - 1, so neither piece is empty. The four kanji bytes are cut after
    // 1, 2 and 3; the cut at 1 leaves 0x8A waiting for its trail byte in the next write.
    for (std::size_t cut = 1; cut < c.program.size(); ++cut) {
      std::string split = translated({c.program.substr(0, cut), c.program.substr(cut)});
      EXPECT_BYTES(c.terminal, split) << c.what << ", cut at " << cut;
    }
  }
}

TEST(ConsoleTranslator, ShiftJisTerminalKeepsTextBytes) {
  // Here an unmapped character becomes "?" instead of U+FFFD. The last case has three single bytes
  // and one pair, 0x85 0x40, hence four marks and not five.
  const TranslationCase cases[] = {
      {"kanji and katakana", "\x8a\xbf\x8e\x9a\xb1", "\x8a\xbf\x8e\x9a\xb1"},
      {"sequences still rewritten",
       "\x1b[>5h\x1b[2J\x1b"
       "0",
       "\x1b[?25l\x1b[2J\x1b[H"},
      {"unmapped bytes", "\x80\xa0\xff\x85\x40", "????"},
  };
  for (const TranslationCase& c : cases) EXPECT_BYTES(c.terminal, translated({c.program}, false)) << c.what;
}

TEST(ConsoleTranslator, NoControlFromAnyTextBytePair) {
  // Every lead byte with every second byte: the terminal receives valid
  // UTF-8 whose only controls are those the program's bytes held, and never
  // a C1 control (U+0080-U+009F).
  for (int first = 0x80; first <= 0xFF; ++first) {
    for (int second = 0x00; second <= 0xFF; ++second) {
      char program[2] = {static_cast<char>(first), static_cast<char>(second)};
      // The explicit length keeps a second byte of 0x00 in the input; a view made from the bare
      // pointer would stop there.
      std::string out = translated({std::string_view(program, 2)});
      std::string_view rest = out;
      while (!rest.empty()) {
        std::size_t length = utf8_char_length(rest);
        // A length of 0 has to end the test here, since removing a prefix of 0 bytes would repeat
        // the loop forever.
        ASSERT_NE(length, 0u) << escaped(std::string_view(program, 2));
        unsigned char c = static_cast<unsigned char>(rest[0]);
        // The first byte is 0x80 or above, so a C0 control in the output can only be the second
        // byte passed through.
        if (length == 1 && c < 0x20) {
          ASSERT_EQ(c, second) << escaped(std::string_view(program, 2));
        }
        // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F in UTF-8, so 0xC2 with a second byte below
        // 0xA0 is a C1 control.
        ASSERT_FALSE(length == 2 && c == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0)
            << escaped(std::string_view(program, 2));
        rest.remove_prefix(length);
      }
    }
  }
}

TEST(ConsoleTranslator, ProgramTextsReadAsUtf8) {
  EXPECT_EQ(translated({texts::ask_key_left}), "左矢印キーを押して下さい.");
  EXPECT_EQ(translated({texts::new_memo_after}), "どうも～ (^^)/~");
}

TEST(ConsoleTranslator, TracksCursorVisibility) {
  ConsoleTranslator translator;
  start_console_translator(translator, true);
  std::string out;
  translate_console(translator, "\x1b[>5h", out);
  EXPECT_TRUE(translator.cursor_hidden);
  // Clearing the screen leaves the flag alone, and so does a show sequence that still lacks its
  // final byte; the "l" in the next write completes it.
  translate_console(translator, "\x1b[2J\x1b[>5", out);
  EXPECT_TRUE(translator.cursor_hidden);
  translate_console(translator, "l", out);
  EXPECT_FALSE(translator.cursor_hidden);
}

TEST(ConsoleTranslator, OverlongSequenceIsDroppedWhole) {
  std::string parameters(100, '1');
  std::string program = "a\x1b[" + parameters + "mb";
  EXPECT_EQ(translated({program}), "ab");
}

}  // namespace
