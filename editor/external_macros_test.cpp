/*
 * Plays scripted keys through edit_external_macros and checks both the names left in settings and
 * the bytes sent to the screen. A test fills the slots with set_names, queues its keys, lets
 * run_editor play them up to the closing Q, and reads the slots back with names. The expected
 * screen is put together from small builders that repeat the layout on their own, so a changed
 * column, row or message shows up as a difference.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/machine_kind.h"
#include "editor/page_test_support.h"
#include "editor/settings_pages.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/settings_record.h"
#include "texts.h"
#include "console/console.h"
#include "editor/prompt.h"

namespace {

using namespace page_test;
using Names = std::vector<std::string>;

class ExternalMacrosTest : public testing::Test {
 protected:
  // Settings, machine kind and arrow keys are shared by the whole program, so what one test leaves
  // there could change how the next one reads its keys.
  void SetUp() override {
    reset_scripted_host();
    reset_settings();
    set_machine_kind(MachineKind::pc98);
    set_arrow_keys(ArrowKeys{});
  }

  // Slots count from 1 and names from 0, hence i + 1. Clearing all nine first keeps a shorter list
  // from leaving old names behind its end. At most nine names may be given.
  static void set_names(const Names& names) {
    for (int slot = 1; slot <= external_macro_slots; ++slot) settings.external_macros[slot].clear();
    for (std::size_t i = 0; i < names.size(); ++i) settings.external_macros[i + 1].assign(names[i]);
    settings.external_macro_count = static_cast<std::int16_t>(names.size());
  }

  // The used slots, and a failure if a slot after them is not empty.
  static Names names() {
    Names out;
    for (int slot = 1; slot <= settings.external_macro_count; ++slot)
      out.emplace_back(settings.external_macros[slot].view());
    // After a delete the last name has moved up, and its old slot must be cleared. A copy left
    // there lies beyond the count and would go unnoticed without this loop.
    for (int slot = settings.external_macro_count + 1; slot <= external_macro_slots; ++slot)
      EXPECT_TRUE(settings.external_macros[slot].empty()) << "slot " << slot;
    return out;
  }

  // The editor starts on slot 1, so slot 5 takes four presses.
  static void script_moves_to(int slot) {
    for (int i = 1; i < slot; ++i) script_key(key_down);
  }

  // Runs the editor on the scripted keys (ending with Q) and returns all it
  // wrote.
  static std::string run_editor() {
    edit_external_macros();
    // A key left over would mean that the editor quit early or skipped one.
    EXPECT_EQ(keys_left(), 0u);
    return captured_console();
  }
};

// The name may be at most 12 bytes, because 12 - name.size() is unsigned and would wrap to a huge
// count. The closing reset is written for plain entries too.
std::string entry_bytes(int slot, bool highlighted, std::string_view name) {
  std::string padded = std::string(name) + blanks(12 - name.size());
  return at(32, slot + 2) + (highlighted ? "\x1b[7m" : "") + padded + "\x1b[m";
}

std::string message_12() {
  return message_bytes(cp932("        [↑][↓][8][2]: 移動  [RET][SPACE]: 追加・変更  "),
                       cp932("        [I]: 挿入  [D]: 削除  [Q]: 戻る                 "));
}

std::string message_13() {
  // The question fills one row. The second is 56 blanks, as wide as the rows of message 12, so the
  // former help text is wiped out.
  return message_bytes(cp932("        カーソル位置の設定を削除しますか？ ( Yes / No ) "), blanks(56));
}

std::string message_14() {
  return message_bytes(cp932("\a              外部マクロ設定数の上限に達しています.     "),
                       cp932("              これより多く設定することは出来ません.     "));
}

// The list as drawn, then the cursor slot highlighted.
std::string list_bytes(const Names& names, int cursor) {
  // The editor clears from row 3 down, writes the nine rows plainly, then the help, and last puts
  // the highlighted entry over the cursor row. The order counts, since tests compare the bytes one
  // by one.
  std::string out = at(1, 3) + "\x1b[0J" + at(1, 3);
  for (int slot = 1; slot <= 9; ++slot) {
    std::string name = slot <= static_cast<int>(names.size()) ? names[slot - 1] : "";
    // The label takes 25 bytes in CP932, the digit 1 and the closing part 5, together 31, so the
    // name starts in column 32, just where entry_bytes places it.
    out += cp932("            [ 外部マクロ ") + std::to_string(slot) + " ] : " + name + "\r\n";
  }
  std::string highlighted = cursor <= static_cast<int>(names.size()) ? names[cursor - 1] : "";
  return out + message_12() + entry_bytes(cursor, true, highlighted);
}

TEST_F(ExternalMacrosTest, DrawsTheListExactly) {
  set_names({"one.mac", "Two Macro.X"});
  script_key(key_quit);
  EXPECT_BYTES(list_bytes({"one.mac", "Two Macro.X"}, 1), run_editor());
}

TEST_F(ExternalMacrosTest, ShowsNamesWithoutTheirControlBytes) {
  set_names({"a\x1b[2J.mac"});
  script_key(key_quit);
  std::string written = run_editor();
  EXPECT_TRUE(contains(written, " ] : a?[2J.mac\r\n")) << escaped(written);
  EXPECT_TRUE(contains(written, entry_bytes(1, true, "a?[2J.mac")));
  // The editor writes escape bytes of its own, so the search is for one right after the a of the
  // name.
  EXPECT_FALSE(contains(written, "a\x1b"));
}

TEST_F(ExternalMacrosTest, EntryIsExactlyTwelveBytes) {
  show_macro_entry(4, false, "abc");
  EXPECT_BYTES(at(32, 6) + "abc         \x1b[m", take_captured_console());
  show_macro_entry(9, true, "");
  EXPECT_BYTES(at(32, 11) + "\x1b[7m" + blanks(12) + "\x1b[m", take_captured_console());
  // A name of 16 bytes is cut after the twelfth, the l, so it cannot run past its field.
  show_macro_entry(1, true, "abcdefghijklmnop");
  EXPECT_BYTES(at(32, 3) + "\x1b[7mabcdefghijkl\x1b[m", take_captured_console());
}

TEST_F(ExternalMacrosTest, UpAndDownWrapOverAllNineSlots) {
  set_names({"a.mac"});
  script_keys({key_up, key_down, "8", "2", key_quit});
  // A move writes two entries, first the old slot plain and then the new one highlighted. Four
  // moves between slots 1 and 9 give the eight entries after the list.
  std::string expected = list_bytes({"a.mac"}, 1) + entry_bytes(1, false, "a.mac") +
                         entry_bytes(9, true, "") + entry_bytes(9, false, "") +
                         entry_bytes(1, true, "a.mac") + entry_bytes(1, false, "a.mac") +
                         entry_bytes(9, true, "") + entry_bytes(9, false, "") + entry_bytes(1, true, "a.mac");
  EXPECT_BYTES(expected, run_editor());
}

TEST_F(ExternalMacrosTest, AddOrChange) {
  struct Row {
    Names before;
    int cursor;
    std::string typed;
    Names after;
  } const rows[] = {
      {{}, 5, "first.mac", {"first.mac"}},  // Into the first empty slot.
      {{"a", "b", "c"}, 2, "new", {"a", "new", "c"}},
      {{"a", "b", "c"}, 9, " Spaced X.M", {"a", "b", "c", " Spaced X.M"}},  // Stored as typed.
      {{"a", "b", "c"}, 2, "", {"a", "b", "c"}},
      {{"a"}, 1, "abcdefghijklmn", {"abcdefghijkl"}},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 9, "z", {"1", "2", "3", "4", "5", "6", "7", "8", "z"}},
  };
  for (const Row& row : rows) {
    // SetUp runs once for the whole test, so a row must clear the keys and output of the row
    // before it.
    reset_scripted_host();
    set_names(row.before);
    script_moves_to(row.cursor);
    script_keys({key_select, row.typed + "\r", key_quit});
    std::string written = run_editor();
    EXPECT_EQ(names(), row.after) << row.typed;
    std::string hint = std::string(texts::input_hint_begin) + "12" + std::string(texts::input_hint_middle) +
                       std::string(texts::label_macro_file);
    EXPECT_TRUE(contains(written, hint));
    // Drawn again with the cursor where it was, on slot 5 of the
    // first case even though that slot stays empty.
    EXPECT_TRUE(ends_with(written, list_bytes(row.after, row.cursor))) << escaped(written);
  }
}

// With a, b, c and the cursor on 2, c goes to slot 4, then b to slot 3, then the new name into
// slot 2; copying from the front would overwrite c with b. Slot 4 is the first empty one: nothing
// moves there, and the result equals the append on slot 7.
TEST_F(ExternalMacrosTest, InsertMovesTheFollowingNamesDown) {
  struct Row {
    Names before;
    int cursor;
    std::string typed;
    Names after;
  } const rows[] = {
      {{"a", "b", "c"}, 2, "new", {"a", "new", "b", "c"}},
      {{"a", "b", "c"}, 1, "new", {"new", "a", "b", "c"}},
      {{"a", "b", "c"}, 3, "new", {"a", "b", "new", "c"}},
      {{"a", "b", "c"}, 7, "end", {"a", "b", "c", "end"}},  // An empty slot appends.
      {{"a", "b", "c"}, 4, "end", {"a", "b", "c", "end"}},
      {{}, 3, "only", {"only"}},
      {{"a", "b", "c"}, 2, "", {"a", "b", "c"}},
      {{"1", "2", "3", "4", "5", "6", "7", "8"}, 1, "0", {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    set_names(row.before);
    script_moves_to(row.cursor);
    script_keys({"i", row.typed + "\r", key_quit});
    std::string written = run_editor();
    EXPECT_EQ(names(), row.after) << row.typed << " at " << row.cursor;
    EXPECT_TRUE(ends_with(written, list_bytes(row.after, row.cursor))) << escaped(written);
  }
}

TEST_F(ExternalMacrosTest, InsertIntoAFullListIsRefused) {
  const Names full = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  set_names(full);
  script_keys({"I", key_down, key_quit});
  std::string written = run_editor();
  EXPECT_EQ(names(), full);
  EXPECT_FALSE(contains(written, texts::input_hint_begin));
  // The next key first brings the key help back, then moves the cursor.
  std::string expected = list_bytes(full, 1) + message_14() + message_12() + entry_bytes(1, false, "1") +
                         entry_bytes(2, true, "2");
  EXPECT_BYTES(expected, written);
}

TEST_F(ExternalMacrosTest, DeleteMovesTheFollowingNamesUp) {
  struct Row {
    int cursor;
    std::string_view answer;
    Names after;
  } const rows[] = {
      {1, "y", {"b", "c"}},
      {2, " ", {"a", "c"}},
      {3, "Y", {"a", "b"}},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    set_names({"a", "b", "c"});
    script_moves_to(row.cursor);
    script_keys({"d", row.answer, key_quit});
    std::string written = run_editor();
    EXPECT_EQ(names(), row.after) << row.cursor;
    // The cursor keeps its slot number. After deleting c from slot 3 it stands on an empty slot,
    // drawn as twelve highlighted blanks.
    EXPECT_TRUE(ends_with(written, message_13() + list_bytes(row.after, row.cursor))) << escaped(written);
  }
}

TEST_F(ExternalMacrosTest, DeleteAnsweredNoKeepsTheName) {
  // Return counts as no here, although Space counts as yes. The q is used up as an answer, so it
  // takes another Q to leave the list.
  for (std::string_view answer : {"n", "\r", "x", "q"}) {
    reset_scripted_host();
    set_names({"a", "b", "c"});
    script_keys({key_down, "D", answer, key_quit});
    std::string written = run_editor();
    EXPECT_EQ(names(), (Names{"a", "b", "c"})) << escaped(answer);
    // Only the help comes back; the list is not drawn again because no name changed.
    EXPECT_TRUE(ends_with(written, message_13() + message_12())) << escaped(written);
  }
}

TEST_F(ExternalMacrosTest, DeleteOnAnEmptySlotAsksNothing) {
  set_names({"a"});
  script_moves_to(5);
  script_keys({"d", key_quit});  // A question would take the Q as its answer.
  std::string written = run_editor();
  EXPECT_EQ(names(), (Names{"a"}));
  EXPECT_FALSE(contains(written, message_13()));
  // The arrival on slot 5 is the last output, so neither D nor Q wrote anything after it.
  EXPECT_TRUE(ends_with(written, entry_bytes(5, true, ""))) << escaped(written);
}

TEST_F(ExternalMacrosTest, PageKeysAndOtherKeysDoNothing) {
  set_names({"a"});
  script_keys({key_left, key_right, "4", "6", "x", key_quit});
  // The output is the first drawing and nothing more, so the five keys before Q do not even redraw
  // the cursor.
  EXPECT_BYTES(list_bytes({"a"}, 1), run_editor());
  EXPECT_EQ(names(), (Names{"a"}));
}

TEST_F(ExternalMacrosTest, CountOutsideTheSlotsIsKeptInside) {
  set_names({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  // Set after set_names, which would put 9 here. macro_count cuts the 12 to 9 and stores that, so
  // the insert is refused as on a full list and no slot past the ninth is touched.
  settings.external_macro_count = 12;
  script_keys({"i", key_quit});
  std::string written = run_editor();
  EXPECT_EQ(settings.external_macro_count, 9);
  EXPECT_TRUE(contains(written, message_14()));
}

}  // namespace
