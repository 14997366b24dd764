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
    // The loop has no exit of its own: the end of the script arrives as ProgramEnded, and the keys
    // gathered until then are returned.
    for (;;) {
      wait_for_key();
      // A key can be several bytes, such as the pair 82 A0. All that is ready after one wait is
      // taken as one key, which relies on key_pressed turning false between two keys.
      std::string key;
      while (key_pressed()) key += static_cast<char>(read_key());
      keys.push_back(key);
    }
  } catch (const ProgramEnded&) {
  }
  return keys;
}

// Resets the host first, so one test can call it many times. A pause stands only between two
// pieces, not before the first or after the last.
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
      // The run in one piece is the reference, so this test shows only that split input agrees
      // with it; WholeKeysInOnePiece pins actual key values.
      std::vector<std::string> expected = keys_for({whole}, mode);
      ASSERT_FALSE(expected.empty()) << c.what;
      EXPECT_EQ(expected.back(), "k") << c.what;
      // A pause after ESC alone would change its meaning, but a UTF-8 lead byte may stand alone.
      // ESC [ D k is split after 2 and 3 bytes, E3 81 82 k after 1, 2 and 3.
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

// Pieces of what the terminal sends, each after a pause of its own, and the
// keys the program reads from them.
struct TimedPiece {
  int pause_before_ms;
  std::string bytes;
};

std::vector<std::string> keys_for_timed(const std::vector<TimedPiece>& pieces) {
  reset_scripted_host();
  set_keyboard_mode(KeyboardMode::editor);
  for (const TimedPiece& piece : pieces) {
    if (piece.pause_before_ms > 0) script_pause(piece.pause_before_ms);
    script_terminal_bytes(piece.bytes);
  }
  return keys_read();
}

TEST(SlowLink, LoneEscIsAKeyAndAPasteAfterItIsStillAPaste) {
  EXPECT_EQ(keys_for({"\x1b", "k"}, KeyboardMode::editor), (std::vector<std::string>{"\x1b", "k"}));
  // The paste's ESC came alone, so it was the ESC key; its text is still no key.
  EXPECT_EQ(keys_for({"\x1b", "[200~qyy\x1b[201~k"}, KeyboardMode::editor),
            (std::vector<std::string>{"\x1b", "k"}));
  EXPECT_EQ(keys_for_timed({{0, "\x1b"},
                            {slow_link_pause_ms, "[20"},
                            {link_gap_ms, "0~qyy\x1b[2"},
                            {slow_link_pause_ms, "01~k"}}),
            (std::vector<std::string>{"\x1b", "k"}));
}

// No state of the escape machine outlasts its limit, and what a pause cut
// off is never typed text.
TEST(SlowLink, PausesEndStatesButNeverMakeText) {
  constexpr int paste_pause_ms = paste_silence_ms - 500;
  const struct {
    const char* what;
    std::vector<TimedPiece> pieces;
    std::vector<std::string> keys;
  } rows[] = {
      {"a paste start typed slowly after the ESC key is no paste",
       {{0, "\x1b"}, {300, "["}, {200, "2"}, {200, "0"}, {200, "0"}, {200, "~"}, {200, "\rq"}},
       {"\x1b", "\r", "q"}},
      {"short silences inside a paste end nothing",
       {{0, "\x1b[200~q"}, {paste_pause_ms, "y\x1b"}, {paste_pause_ms, "[20"}, {paste_pause_ms, "1~k"}},
       {"k"}},
      {"a paste whose end marker never comes ends after its silence",
       {{0, "\x1b[200~qy\x1b[M"}, {paste_silence_ms + 500, "\rk"}},
       {"\r", "k"}},
      {"a sequence silent for over a second is dropped whole, its late rest too",
       {{0, "\x1b[1;"}, {1200, "5Ck"}},
       {"k"}},
  };
  for (const auto& row : rows) EXPECT_EQ(keys_for_timed(row.pieces), row.keys) << row.what;
}

TEST(SlowLink, SplitLineInput) {
  reset_scripted_host();
  // The expected line is abc and the pair 82 A0, so the two cut arrows, ESC [ D and ESC O C,
  // neither add bytes to the text nor remove any.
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
  // Ten digits meet a limit of 8: 0 to 7 are taken and shown as asterisks, 8 and 9 ring once each,
  // and the Return adds no output.
  read_console_line(line, true, 80, 8);
  EXPECT_EQ(line.view(), "01234567");
  EXPECT_BYTES(std::string("********\a\a"), take_captured_console());
}

}  // namespace
