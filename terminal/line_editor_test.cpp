/*
 * Drives the line editor key by key and feeds its echo to a screen model, so that a test can check
 * both the stored text and what a terminal would show. Typing ties the two together: its
 * constructor puts the editor and the model's cursor at the same place, and keys() passes each
 * echo on until a key ends the line. The field limit test works without it and compares the raw
 * echo bytes. The console tests at the end read through the scripted host instead, which each of
 * them resets before it queues keys or pastes.
 */
#include "terminal/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/scripted/scripted_host.h"
#include "terminal/screen_model.h"

namespace {

Key typed(std::string_view bytes) { return Key{std::string(bytes), KeyOrigin::typed, false}; }
Key arrow(char code) { return Key{std::string(1, code), KeyOrigin::arrow, false}; }
// begins marks the first key of a paste. Once a line break was pasted, the keys of that paste stay
// dropped until one comes with begins set: "a", a break, "b", then "c" with begins leave "ac".
Key pasted(std::string_view bytes, bool begins = false) {
  return Key{std::string(bytes), KeyOrigin::pasted, begins};
}

struct Typing {
  LineEditor editor;
  ScreenModel screen;  // What the echo has drawn, from a blank row 23.
  bool ended = false;

  Typing(int column = 10, int width = 76, bool masked = false) {
    reset_screen(screen);
    start_line(editor, masked, column, 22, width);
    // The editor counts from 0 and the sequence from 1, so row 22, column 10 is sent as 23;11. The
    // echo does not have to place the cursor itself, so without this move the model would draw it
    // at the top left.
    std::string move = "\x1b[23;" + std::to_string(column + 1) + "H";
    screen_take(screen, move);
  }
  Typing& keys(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
      std::string echo;
      ended = line_take_key(editor, key, echo);
      screen_take(screen, echo);
      // ended holds the answer for the last key alone. Stopping here keeps it true and gives no
      // key to a finished line; the echo of the ending key is drawn before that.
      if (ended) break;
    }
    return *this;
  }
  std::string shown() const { return screen_row(screen, 22); }
};

TEST(LineEditor, EditingKeys) {
  struct Row {
    const char* what;
    std::vector<Key> keys;
    std::string line;
  } const rows[] = {
      {"BS removes the last byte", {typed("a"), typed("b"), typed("\x08"), typed("c")}, "ac"},
      {"BS removes a pair whole", {typed("a"), typed("\x82\xa0"), typed("\x08")}, "a"},
      {"DEL as BS", {typed("a"), typed("\x7f")}, ""},
      {"BS on nothing", {typed("\x08"), typed("x")}, "x"},
      {"Ctrl-U empties the line", {typed("a"), typed("b"), typed("\x15"), typed("c")}, "c"},
      {"arrows, LF and controls are not text",
       {typed("a"), arrow(0x08), arrow(0x0a), typed("\n"), typed("\x03"), typed("\t"), typed("\x1b"),
        typed("b")},
       "ab"},
      {"a paste is text up to its first line break",
       {typed("x"), pasted("p", true), pasted("q"), pasted("\r"), pasted("r"), typed("y")},
       "xpqy"},
      {"a lead byte without a trail byte is not text", {typed("\x8c\x1b"), typed("x")}, "x"},
      {"the next paste is taken again",
       {pasted("a", true), pasted("\n"), pasted("b"), pasted("c", true)},
       "ac"},
  };
  for (const Row& row : rows) {
    Typing t;
    t.keys(row.keys);
    EXPECT_FALSE(t.ended) << row.what;
    EXPECT_EQ(t.editor.text.view(), row.line) << row.what;
    // The echo begins at column 10, so ten blanks stand before the text. With an empty line the
    // whole row is plain blanks, which screen_row trims to nothing.
    std::string expected = row.line.empty() ? "" : std::string(10, ' ') + row.line;
    EXPECT_EQ(t.shown(), expected) << row.what;
  }
}

TEST(LineEditor, ReturnEndsTheLineButNotAPastedOne) {
  Typing t;
  t.keys({typed("a"), pasted("\r", true)});
  EXPECT_FALSE(t.ended);
  // A typed RET ends the line even while the rest of a paste is being dropped.
  t.keys({typed("\r")});
  EXPECT_TRUE(t.ended);
  EXPECT_EQ(t.editor.text.view(), "a");
}

TEST(LineEditor, MaskedShowsOneStarPerByte) {
  Typing t(10, 76, true);
  // The "w" goes again, which leaves one byte and a pair: 1 + 2 = 3 stars.
  t.keys({typed("p"), typed("\x82\xa0"), typed("w"), typed("\x08")});
  EXPECT_EQ(t.editor.text.view(), "p\x82\xa0");
  EXPECT_EQ(t.shown(), std::string(10, ' ') + "***");
}

TEST(LineEditor, LongTextScrollsSidewaysWithinItsRoom) {
  Typing t(10, 76);  // Room: columns 11 to 75.
  std::vector<Key> keys;
  for (int i = 0; i < 40; ++i) keys.push_back(typed("\x82\xa0"));  // 80 bytes, 80 columns.
  keys.push_back(typed("z"));
  t.keys(keys);
  std::string row = t.shown();
  EXPECT_LE(row.size(), 75u);                           // Never beyond column 75.
  EXPECT_EQ(row.substr(row.size() - 3), "\x82\xa0z");   // The end stays in view...
  EXPECT_EQ(t.screen.x, static_cast<int>(row.size()));  // ... with the cursor after it.
  EXPECT_EQ(t.screen.y, 22);
  // Never half a pair at the left edge: what is shown is whole characters.
  std::string shown = row.substr(10);
  // The pairs may leave blanks at the left edge; they are not counted. The final "z" is taken off
  // too, so the rest must be pairs: with no blank, 31 pairs and "z" are 63 bytes, and 63 - 0 - 1 =
  // 62 is even. Half a pair would make it odd.
  std::size_t blanks = shown.find_first_not_of(' ');
  EXPECT_EQ((shown.size() - blanks - 1) % 2, 0u);
  t.keys({typed("\x08"), typed("\x08")});  // Back to 79 bytes: still scrolled, end in view.
  EXPECT_EQ(t.shown().substr(t.shown().size() - 2), "\x82\xa0");
}

TEST(LineEditor, At255BytesMoreIsNotTaken) {
  Typing t;
  // One byte is left after these. The pair needs two and is refused whole, but the single byte
  // after it still fits and makes 255.
  std::vector<Key> keys(254, typed("m"));
  keys.push_back(typed("\x82\xa0"));  // Would make 256.
  keys.push_back(typed("n"));
  t.keys(keys);
  EXPECT_EQ(t.editor.text.view(), std::string(254, 'm') + "n");
}

TEST(LineEditor, APastePastTheFieldLimitRingsOnceAndStopsThere) {
  LineEditor editor;
  start_line(editor, false, 10, 22, 76, 4);
  std::string echo;
  // Only "a" begins the paste, so all seven keys belong to one. "e" would be the fifth byte and
  // rings; "f" and "g" are dropped without a sound.
  for (char c : std::string_view("abcdefg")) line_take_key(editor, pasted(std::string(1, c), c == 'a'), echo);
  EXPECT_EQ(editor.text.view(), "abcd");
  EXPECT_EQ(echo, "abcd\a");
  echo.clear();
  line_take_key(editor, typed("x"), echo);  // Typed, still past the limit.
  line_take_key(editor, typed("\x7f"), echo);
  line_take_key(editor, typed("\x82\xa0"), echo);  // A pair where one byte is left.
  line_take_key(editor, typed("y"), echo);
  EXPECT_EQ(editor.text.view(), "abcy");
  // In order: the bell for "x", the erasing of "d" (back, blank, back), the bell for the pair,
  // then "y" in the byte that was freed.
  EXPECT_EQ(echo, "\a\b \b\ay");
}

TEST(ConsoleLine, KeysTypedAheadStayForTheNextRead) {
  reset_scripted_host();
  script_key("ab\rcd\r");
  script_key("x");
  LineText first, second;
  read_console_line(first);
  read_console_line(second);
  EXPECT_EQ(first.view(), "ab");
  EXPECT_EQ(second.view(), "cd");
  // Each line takes keys only up to its own RET, so the last key is still there for a plain read.
  EXPECT_EQ(read_key(), 'x');
}

TEST(ConsoleLine, PasteGivesNoKeyToAPageButTextToALine) {
  reset_scripted_host();
  script_paste("qyy");
  script_key("k");
  EXPECT_EQ(read_key(), 'k');
  script_paste("id\rpassword");
  // The typed RET is what ends the line: the pasted one only cuts the paste after "id".
  script_key("\r");
  LineText line;
  read_console_line(line);
  EXPECT_EQ(line.view(), "id");
}

TEST(KeyGroups, TwoBytesOfOneCharacterAreOneKey) {
  reset_scripted_host();
  script_keys({"\x82\xa0", "a", "b"});
  wait_for_key();
  EXPECT_EQ(read_key(), 0x82);
  // The lead byte has been read and its trail byte is still due, so a key counts as pressed. After
  // the trail byte none does, though "a" is already queued.
  EXPECT_TRUE(key_pressed());
  EXPECT_EQ(read_key(), 0xa0);
  EXPECT_FALSE(key_pressed());
  EXPECT_EQ(read_key(), 'a');
  EXPECT_FALSE(key_pressed());  // The next key is not part of this one.
}

}  // namespace
