#include "terminal/console_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/scripted/scripted_host.h"
#include "tests/unit_support.h"

namespace {

// Longer than a lone ESC waits, shorter than a sequence begun waits.
constexpr int slow_link_pause_ms = 150;
// A link's gap within what the terminal sent at once.
constexpr int link_gap_ms = 60;

// The keys the program reads, each as its bytes, until the input ends.
std::vector<std::string> keys_read() {
  std::vector<std::string> keys;
  try {
    for (;;) {
      wait_for_key();
      std::string key;
      while (key_pressed()) key += static_cast<char>(read_key());
      keys.push_back(key);
    }
  } catch (const ProgramEnded&) {
  }
  return keys;
}

std::vector<std::string> keys_for(const std::vector<std::string>& pieces, KeyboardMode mode) {
  reset_scripted_host();
  set_keyboard_mode(mode);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) script_pause(slow_link_pause_ms);
    script_terminal_bytes(pieces[i]);
  }
  return keys_read();
}

struct SequenceCase {
  const char* what;
  std::string terminal;  // What the terminal sends, then "k" to show that the next key is whole.
};

// Each of these, split anywhere after its first two bytes (a lone ESC is
// the ESC key), gives the keys it gives in one piece.
const SequenceCase sequence_cases[] = {
    {"CSI arrow", "\x1b[D"},
    {"SS3 arrow", "\x1bOA"},
    {"modified arrow", "\x1b[1;5C"},
    {"function key", "\x1b[15~"},
    {"SS3 function key", "\x1bOP"},
    {"Linux console F1", "\x1b[[A"},
    {"cursor-position report", "\x1b[24;3R"},
    {"X10 mouse report", "\x1b[M !!"},
    {"SGR mouse press", "\x1b[<0;12;3M"},
    {"SGR mouse release", "\x1b[<0;12;3m"},
    {"focus in", "\x1b[I"},
    {"focus out", "\x1b[O"},
    {"string to BEL", "\x1b]11;rgb:0/0/0\x07"},
    {"string to ST", "\x1b]0;title\x1b\\"},
    {"bracketed paste with an ESC inside", "\x1b[200~qy\x1b[A\xe3\x81\x82\x1b[201~"},
    {"UTF-8 character", "\xe3\x81\x82"},
    {"four-byte UTF-8 character without CP932", "\xf0\x9f\x98\x80"},
};

TEST(SlowLink, SequencesSplitAnywhereGiveTheSameKeys) {
  for (KeyboardMode mode : {KeyboardMode::questions, KeyboardMode::editor}) {
    for (const SequenceCase& c : sequence_cases) {
      std::string whole = c.terminal + "k";
      std::vector<std::string> expected = keys_for({whole}, mode);
      ASSERT_FALSE(expected.empty()) << c.what;
      EXPECT_EQ(expected.back(), "k") << c.what;
      std::size_t first_split = whole[0] == '\x1b' ? 2 : 1;
      for (std::size_t at = first_split; at < whole.size(); ++at)
        EXPECT_EQ(keys_for({whole.substr(0, at), whole.substr(at)}, mode), expected)
            << c.what << ", split after " << at << " bytes";
      // A slow link may pause after every byte.
      std::vector<std::string> bytes{whole.substr(0, first_split)};
      for (std::size_t i = first_split; i < whole.size(); ++i) bytes.push_back(whole.substr(i, 1));
      EXPECT_EQ(keys_for(bytes, mode), expected) << c.what << ", a pause after every byte";
    }
  }
}

TEST(SlowLink, WholeKeysInOnePiece) {
  const struct {
    const char* what;
    std::string terminal;
    std::vector<std::string> keys;
  } rows[] = {
      {"arrow", "\x1b[Dk", {"\x08", "k"}},
      {"reports and strings give no key", "\x1b[24;3R\x1b[M !!\x1b[I\x1b]0;t\x07k", {"k"}},
      {"a character is its CP932 pair", "\xe3\x81\x82k", {"\x82\xa0", "k"}},
      {"a paste gives no key to a page", "\x1b[200~qyy\x1b[201~k", {"k"}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(keys_for({row.terminal}, KeyboardMode::editor), row.keys) << row.what;
}

TEST(SlowLink, LoneEscIsAKeyAndAPasteAfterItIsStillAPaste) {
  EXPECT_EQ(keys_for({"\x1b", "k"}, KeyboardMode::editor), (std::vector<std::string>{"\x1b", "k"}));
  // The paste's ESC came alone, so it was the ESC key; its text is still no key.
  EXPECT_EQ(keys_for({"\x1b", "[200~qyy\x1b[201~k"}, KeyboardMode::editor),
            (std::vector<std::string>{"\x1b", "k"}));
  reset_scripted_host();
  set_keyboard_mode(KeyboardMode::editor);
  script_terminal_bytes("\x1b");
  script_pause(slow_link_pause_ms);
  script_terminal_bytes("[20");
  script_pause(link_gap_ms);
  script_terminal_bytes("0~qyy\x1b[2");
  script_pause(slow_link_pause_ms);
  script_terminal_bytes("01~k");
  EXPECT_EQ(keys_read(), (std::vector<std::string>{"\x1b", "k"}));
}

TEST(SlowLink, PasteStartTypedSlowlyAfterTheEscKeyIsNoPaste) {
  reset_scripted_host();
  set_keyboard_mode(KeyboardMode::editor);
  script_terminal_bytes("\x1b");
  script_pause(300);
  for (std::string_view typed : {"[", "2", "0", "0", "~"}) {
    script_terminal_bytes(typed);
    script_pause(200);
  }
  script_terminal_bytes("\rq");
  EXPECT_EQ(keys_read(), (std::vector<std::string>{"\x1b", "\r", "q"}));
}

TEST(SlowLink, ShortSilenceInsideAPasteEndsNothingALongOneEndsIt) {
  reset_scripted_host();
  set_keyboard_mode(KeyboardMode::editor);
  script_terminal_bytes("\x1b[200~q");
  script_pause(paste_silence_ms - 500);
  script_terminal_bytes("y\x1b");
  script_pause(paste_silence_ms - 500);
  script_terminal_bytes("[20");
  script_pause(paste_silence_ms - 500);
  script_terminal_bytes("1~k");
  EXPECT_EQ(keys_read(), (std::vector<std::string>{"k"}));
  // An end marker that never comes: after the silence keys act again.
  reset_scripted_host();
  set_keyboard_mode(KeyboardMode::editor);
  script_terminal_bytes("\x1b[200~qy\x1b[M");
  script_pause(paste_silence_ms + 500);
  script_terminal_bytes("\rk");
  EXPECT_EQ(keys_read(), (std::vector<std::string>{"\r", "k"}));
}

TEST(SlowLink, SequenceBegunThenSilentForASecondIsDroppedWhole) {
  reset_scripted_host();
  set_keyboard_mode(KeyboardMode::editor);
  script_terminal_bytes("\x1b[1;");
  script_pause(1200);
  script_terminal_bytes("5Ck");
  EXPECT_EQ(keys_read(), (std::vector<std::string>{"k"}));
}

TEST(SlowLink, SplitLineInput) {
  reset_scripted_host();
  for (std::string_view piece : {"ab\x1b[", "D", "c\xe3\x81", "\x82", "\x1bO", "C\r"}) {
    script_terminal_bytes(piece);
    script_pause(slow_link_pause_ms);
  }
  LineText line;
  read_console_line(line);
  EXPECT_BYTES(std::string("abc\x82\xa0"), std::string(line.view()));
}

TEST(ConsoleLine, KeysPastTheFieldLimitRingAndAreNotTaken) {
  reset_scripted_host();
  script_key("0123456789\r");
  LineText line;
  read_console_line(line, true, 80, 8);
  EXPECT_EQ(line.view(), "01234567");
  EXPECT_BYTES(std::string("********\a\a"), take_captured_console());
}

}  // namespace
