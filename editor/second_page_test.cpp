/*
 * Runs the second settings page on scripted keys and compares both the settings record and the
 * exact console bytes it leaves. Each test scripts its keys first, ending with one that leaves the
 * page, and then calls run_page, which checks the opening drawing and returns only what was
 * written after it. Most checks look at the tail of that text, since the moves down to an item
 * write highlights of their own. The settings, the key script and the captured console are shared
 * global state, so loops over table rows reset the host, and the settings where old values would
 * matter.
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

class SecondPageTest : public testing::Test {
 protected:
  // Machine kind and arrow keys are fixed as well, so that the way keys are read does not depend
  // on the test that ran before.
  void SetUp() override {
    reset_scripted_host();
    reset_settings();
    set_machine_kind(MachineKind::pc98);
    set_arrow_keys(ArrowKeys{});
  }

  // Keys that move the cursor from item 18 down to item.
  static void script_moves_to(int item) {
    // One key for each step: item 31 takes 13, item 18 none.
    for (int i = 18; i < item; ++i) script_key(key_down);
  }

  // Runs the page on the scripted keys (which must end with a leaving key)
  // and returns what it wrote after its entry: the drawn page and item 18
  // highlighted.
  static std::string run_page(PageExit expected_exit = page_quit) {
    // The expected opening is produced by the page's own drawing functions under the current
    // settings, so settings must be prepared before run_page is called.
    draw_second_page();
    show_item_value(3, true,
                    settings.transfer_file.empty() ? texts::transfer_file_automatic
                                                   : std::string_view(settings.transfer_file));
    // Taking the text also empties the capture, so that what edit_second_page writes starts at the
    // beginning of the next one.
    std::string entry = take_captured_console();
    PageExit exit = edit_second_page();
    EXPECT_EQ(exit, expected_exit);
    // A key left over means that the page ended early or that a prompt took fewer keys than the
    // test supposed.
    EXPECT_EQ(keys_left(), 0u);
    std::string written = captured_console();
    EXPECT_EQ(written.substr(0, entry.size()), entry) << "the page does not begin with its drawing";
    return written.substr(entry.size());
  }
};

// The literals are converted because the console is expected to receive CP932 bytes.
std::string message_6() {
  return message_bytes(cp932("        [↑][↓][8][2]: 移動  [←][→][4][6]: ページ切替"),
                       cp932("        [RET][SPACE]: 変更  [Q]: 戻る                   "));
}

// The prompt's hint carries the limit in decimal, so finding this text also proves which limit the
// page passed to input_line.
std::string input_hint(int limit, std::string_view label) {
  return std::string(texts::input_hint_begin) + std::to_string(limit) +
         std::string(texts::input_hint_middle) + std::string(label);
}

TEST_F(SecondPageTest, DrawsTheDefaultPageExactly) {
  // Names are padded to 28 bytes, not characters: the nine double-byte characters of item 18 make
  // 18 bytes and get 10 blanks. Item 33 ends right after the colon and its blank, because the
  // drawing writes an empty value as it is, while the protocols keep their trailing blanks.
  const char* const rows[] = {
      " 18. [ 転送処理ファイル名           ] : 自動判別", " 19. [ Simfile の処理               ] : しない",
      " 20. [ Genfile の処理               ] : しない",   " 21. [ Padfile の処理               ] : しない",
      " 22. [ Txtfile の処理               ] : しない",   " 23. [ バックログ記録の禁止         ] : しない",
      " 24. [ 処理中の画面表示を停止       ] : しない",   " 25. [ アクセス毎ログ               ] : しない",
      " 26. [ 受信メールを分割記録         ] : しない",   " 27. [ ファイル新規検索を分割記録   ] : しない",
      " 28. [ FreePostを分割記録           ] : しない",   " 29. [ アクセスログを分割記録       ] : しない",
      " 30. [ 電報の自動返信処理           ] : しない",   " 31. [ リバース接続                 ] : しない",
      " 32. [ 外部マクロ起動               ] : しない",   " 33. [ 終了時に他のマクロに移行     ] : ",
      " 34. [ アップロードプロトコル       ] : YMODEM  ", " 35. [ ダウンロードプロトコル       ] : YMODEM  ",
  };
  // The cursor is expected at row 3 both before and after the clearing, which reaches to the end
  // of the screen and so leaves the rows above alone.
  std::string expected = at(1, 3) + "\x1b[0J" + at(1, 3);
  for (const char* row : rows) expected += cp932(row) + "\r\n";
  expected += message_6();

  draw_second_page();
  EXPECT_BYTES(expected, captured_console());
}

TEST_F(SecondPageTest, ShowsOutsideTextsWithoutTheirControlBytes) {
  settings.transfer_file.assign("a\x1b[2Jb.txt");
  // The literal is split because the letter c is a hex digit and would otherwise be read as part
  // of the escape before it.
  settings.next_macro.assign(
      "m\x07\x1b"
      "c.mac");
  draw_second_page();
  const std::string& written = captured_console();
  // Each control byte turns into one question mark, so the rest of the sequence stays visible as
  // harmless plain characters and the length does not change.
  EXPECT_TRUE(contains(written, " : a?[2Jb.txt\r\n")) << escaped(written);
  EXPECT_TRUE(contains(written, " : m??c.mac\r\n")) << escaped(written);
  // Only the bell byte can be ruled out for the whole output, as the page writes escape bytes of
  // its own.
  EXPECT_FALSE(contains(written, "\x07"));
}

TEST_F(SecondPageTest, NeverShowsReplyMessageReverseIdOrPassword) {
  settings.item_flags[30] = 1;
  settings.reply_message.assign("ReplyText");
  settings.item_flags[31] = 1;
  settings.reverse_id.assign("guest7");
  settings.reverse_password.assign("s3cret");
  settings.item_flags[32] = 1;
  // Slots count from 1, so the first entry is not at index 0.
  settings.external_macros[1].assign("hidden.mac");
  settings.external_macro_count = 1;
  script_moves_to(35);  // Every item passes under the cursor once.
  script_key(key_quit);
  run_page();
  // The whole capture is searched, not just the part run_page returns, so the opening drawing is
  // covered too.
  const std::string& written = captured_console();
  for (std::string_view secret : {"ReplyText", "guest7", "s3cret", "hidden.mac"})
    EXPECT_FALSE(contains(written, secret)) << secret;
  // Item 30 stands on row 15; seeing its flag there shows that the items really were displayed and
  // the texts are not missing for another reason.
  EXPECT_TRUE(contains(written, item_value_bytes(15, true, texts::flag_on)));
}

TEST_F(SecondPageTest, LeavesByLeftRightAndQuit) {
  struct Row {
    std::string_view key;
    PageExit exit;
  } const rows[] = {
      {key_left, page_previous}, {"4", page_previous}, {key_right, page_next},
      {"6", page_next},          {"q", page_quit},     {"Q", page_quit},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    script_key(row.key);
    // An empty result means that leaving writes nothing, not even the value without its highlight.
    EXPECT_EQ(run_page(row.exit), "") << escaped(row.key);
  }
}

TEST_F(SecondPageTest, InsertDeleteAndOtherKeysDoNothing) {
  // The letters come in both cases where they might be commands; the closing key proves that none
  // of them ended the page.
  script_keys({"i", "d", "x", "I", "D", key_quit});
  EXPECT_EQ(run_page(), "");
}

TEST_F(SecondPageTest, UpAndDownWrapAround) {
  // The keys lead from item 18 up to 35, down to 18, down to 19, up to 18 and down to 19 again;
  // the digits 8 and 2 act as up and down.
  script_keys({key_up, key_down, key_down, "8", "2", key_quit});
  // Each move writes two values, first the old item plain and then the new one highlighted, so
  // five moves give ten pieces.
  std::string expected =
      item_value_bytes(3, false, cp932("自動判別")) + item_value_bytes(20, true, "YMODEM  ") +
      item_value_bytes(20, false, "YMODEM  ") + item_value_bytes(3, true, cp932("自動判別")) +
      item_value_bytes(3, false, cp932("自動判別")) + item_value_bytes(4, true, cp932("しない")) +
      item_value_bytes(4, false, cp932("しない")) + item_value_bytes(3, true, cp932("自動判別")) +
      item_value_bytes(3, false, cp932("自動判別")) + item_value_bytes(4, true, cp932("しない"));
  EXPECT_BYTES(expected, run_page());
}

TEST_F(SecondPageTest, TransferFileIsStrippedAndLowerCased) {
  // The second row holds a double-byte blank in the middle of the name, which is stripped like an
  // ASCII one. Its literal is split because the following C would be read as another hex digit.
  struct Row {
    std::string typed;
    std::string stored;
    std::string shown;
  } const rows[] = {
      {"  MyFile.TXT ", "myfile.txt", "myfile.txt"},
      {"AB\x81\x40"
       "C.DEF",
       "abc.def", "abc.def"},
      {"abcdefghijklMNOP", "abcdefghijkl", "abcdefghijkl"},  // Cut to 12 first.
      {"   ", "", cp932("自動判別")},
      {"", "", cp932("自動判別")},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    // The old name makes the two blank answers meaningful: they must clear the stored name and
    // bring back the automatic text, not keep what was there.
    settings.transfer_file.assign("old.txt");
    script_keys({key_select, row.typed + "\r", key_quit});
    std::string written = run_page();
    EXPECT_EQ(settings.transfer_file.view(), row.stored) << row.typed;
    EXPECT_TRUE(contains(written, input_hint(12, texts::label_transfer_file)));
    // The order matters: the field is wiped with 12 blanks, the new value is highlighted, and the
    // key help comes last.
    std::string tail =
        item_value_bytes(3, false, blanks(12)) + item_value_bytes(3, true, row.shown) + message_6();
    EXPECT_TRUE(ends_with(written, tail)) << escaped(written);
  }
}

TEST_F(SecondPageTest, FileProcessingItemsAreExclusive) {
  // A row such as {20, 20, 0} selects the item that is already on, which leaves none on; {19, 20,
  // 20} moves the setting from one item to the other.
  struct Row {
    int on_before;  // 0: none.
    int selected;
    int on_after;  // 0: none.
  } const rows[] = {
      {0, 21, 21}, {19, 20, 20}, {20, 20, 0}, {22, 19, 19}, {21, 22, 22}, {19, 19, 0},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    reset_settings();
    if (row.on_before != 0) settings.item_flags[row.on_before] = 1;
    script_moves_to(row.selected);
    script_keys({key_select, key_quit});
    std::string written = run_page();
    for (int item = 19; item <= 22; ++item)
      EXPECT_EQ(settings.item_flags[item], item == row.on_after ? 1 : 0)
          << "item " << item << " after selecting " << row.selected;
    std::string new_value =
        item_value_bytes(row.selected - 15, true, row.on_after != 0 ? texts::flag_on : texts::flag_off);
    std::string tail = new_value;
    // The item that loses its flag is redrawn plain before the selected one is redrawn; when the
    // selected item was itself on, no other row is touched.
    if (row.on_before != 0 && row.on_before != row.selected)
      tail = item_value_bytes(row.on_before - 15, false, texts::flag_off) + new_value;
    EXPECT_TRUE(ends_with(written, tail)) << escaped(written);
  }
}

TEST_F(SecondPageTest, YesNoItemsTurnOver) {
  for (int item = 23; item <= 29; ++item) {
    reset_scripted_host();
    reset_settings();
    script_moves_to(item);
    // An odd number of presses ends on the opposite of the initial state, so the stored flag shows
    // that the changes took effect.
    script_keys({key_select, key_select, key_select, key_quit});
    std::string written = run_page();
    EXPECT_EQ(settings.item_flags[item], 1) << item;
    // The check covers the items kept as flags, 19 to 32; the ones around them hold texts.
    for (int other = 19; other <= 32; ++other) {
      if (other == item) continue;
      EXPECT_EQ(settings.item_flags[other], 0) << other;
    }
    int row = item - 15;
    std::string tail = item_value_bytes(row, true, texts::flag_on) +
                       item_value_bytes(row, true, texts::flag_off) +
                       item_value_bytes(row, true, texts::flag_on);
    EXPECT_TRUE(ends_with(written, tail)) << escaped(written);
  }
}

TEST_F(SecondPageTest, ReplyMessageGoesOnOnlyWithAText) {
  struct Row {
    bool on_before;
    std::string typed;  // Not asked when the item was on.
    bool on_after;
    std::string message_after;
  } const rows[] = {
      {false, "Thank you", true, "Thank you"},
      {false, "", false, ""},
      {false, std::string(70, 'r'), true, std::string(60, 'r')},
      {true, "", false, ""},
  };
  // The third row types 70 characters and expects 60, the limit of item 30; the last one starts
  // with the item on and expects its text to be cleared.
  for (const Row& row : rows) {
    reset_scripted_host();
    reset_settings();
    if (row.on_before) {
      settings.item_flags[30] = 1;
      settings.reply_message.assign("Old reply");
    }
    script_moves_to(30);
    script_key(key_select);
    // No answer is scripted when the item was on, because no prompt would read it and its letters
    // would reach the page as commands.
    if (!row.on_before) script_key(row.typed + "\r");
    script_key(key_quit);
    std::string written = run_page();
    EXPECT_EQ(settings.item_flags[30] != 0, row.on_after) << row.typed;
    EXPECT_EQ(settings.reply_message.view(), row.message_after);
    EXPECT_EQ(contains(written, input_hint(60, texts::label_reply_message)), !row.on_before);
    std::string tail = item_value_bytes(15, true, row.on_after ? texts::flag_on : texts::flag_off);
    // The key help is written again only after a prompt, and before change_item shows the new
    // flag.
    if (!row.on_before) tail = message_6() + tail;
    EXPECT_TRUE(ends_with(written, tail)) << escaped(written);
  }
}

TEST_F(SecondPageTest, ReverseConnectionNeedsIdAndPassword) {
  // With no ID typed, a stored password stays but the item remains off. With an ID and an empty
  // password the stored one counts, and without a stored one the ID is dropped as well. Both texts
  // are cut to 8 characters, so "longerid9" becomes "longerid".
  struct Row {
    std::vector<std::string> typed;  // The ID, then the masked password keys.
    std::string stored_password;     // Before.
    bool on_after;
    std::string id_after;
    std::string password_after;
  } const rows[] = {
      {{"guest7", "s3cret\r"}, "", true, "guest7", "s3cret"},
      {{""}, "", false, "", ""},  // No password is asked for.
      {{""}, "kept", false, "", "kept"},
      {{"guest7", "\r"}, "", false, "", ""},
      {{"guest7", "\r"}, "kept", true, "guest7", "kept"},
      {{"longerid9", "123456789\r"}, "", true, "longerid", "12345678"},
      {{"guest7", "ab", "c\r"}, "", true, "guest7", "abc"},
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    reset_settings();
    settings.reverse_password.assign(row.stored_password);
    script_moves_to(31);
    script_key(key_select);
    script_key(row.typed[0] + "\r");  // The ID's line.
    // The password may come in several pieces, as in "ab" and "c\r"; with an empty ID the loop
    // adds nothing, since the password is not asked for.
    for (std::size_t i = 1; i < row.typed.size(); ++i) script_key(row.typed[i]);
    script_key(key_quit);
    std::string written = run_page();
    bool id_typed = !row.typed[0].empty();
    EXPECT_EQ(settings.item_flags[31] != 0, row.on_after) << row.typed[0];
    EXPECT_EQ(settings.reverse_id.view(), row.id_after);
    EXPECT_EQ(settings.reverse_password.view(), row.password_after);
    EXPECT_TRUE(contains(written, input_hint(8, texts::label_reverse_id)));
    // The password prompt must appear exactly when an ID was typed.
    EXPECT_EQ(contains(written, input_hint(8, texts::label_reverse_password)), id_typed);
    std::string tail =
        message_6() + item_value_bytes(16, true, row.on_after ? texts::flag_on : texts::flag_off);
    EXPECT_TRUE(ends_with(written, tail)) << escaped(written);
  }
}

TEST_F(SecondPageTest, PasswordIsTypedBlind) {
  script_moves_to(31);
  // The ID is scripted as a whole line but the password key by key, the carriage return included.
  script_keys({key_select, "guest7\r", "s", "3", "c", "r", "e", "t", "\r", key_quit});
  std::string written = run_page();
  ASSERT_EQ(settings.reverse_password.view(), "s3cret");
  // Together the two checks pin the longest run of stars to six, one for each password character.
  EXPECT_TRUE(contains(written, "******"));
  EXPECT_FALSE(contains(written, "*******"));
  // Neighbouring pairs are searched instead of single letters because the echoed ID holds s, e and
  // t itself.
  for (std::string_view part : {"s3", "3c", "cr", "re", "et"}) EXPECT_FALSE(contains(written, part)) << part;
  EXPECT_TRUE(contains(written, "guest7"));  // The ID's line is echoed as typed.
}

TEST_F(SecondPageTest, ReverseConnectionOffForgetsIdAndPassword) {
  settings.item_flags[31] = 1;
  settings.reverse_id.assign("guest7");
  settings.reverse_password.assign("s3cret");
  script_moves_to(31);
  script_keys({key_select, key_quit});
  std::string written = run_page();
  EXPECT_EQ(settings.item_flags[31], 0);
  EXPECT_TRUE(settings.reverse_id.empty());
  EXPECT_TRUE(settings.reverse_password.empty());
  // Switching off must not open a prompt, so even the beginning of a hint may not appear.
  EXPECT_FALSE(contains(written, texts::input_hint_begin));
  std::string tail = item_value_bytes(16, true, texts::flag_on) + item_value_bytes(16, true, texts::flag_off);
  EXPECT_TRUE(ends_with(written, tail)) << escaped(written);
}

TEST_F(SecondPageTest, ExternalMacrosOpenTheListEditor) {
  script_moves_to(32);
  // The first select opens the list and the second one asks for an entry's name; the first quit
  // leaves the list and the last one leaves the page.
  script_keys({key_select, key_select, "auto.mac\r", key_quit, key_quit});
  std::string written = run_page();
  EXPECT_EQ(settings.item_flags[32], 1);
  ASSERT_EQ(settings.external_macro_count, 1);
  EXPECT_EQ(settings.external_macros[1].view(), "auto.mac");
  EXPECT_TRUE(contains(written, std::string(texts::external_macro_line) + "1 ] : auto.mac\r\n"));
  // Back from the list, the page is drawn afresh with item 32 highlighted.
  reset_scripted_host();
  // The comparison drawing uses the settings as the run left them, so item 32 already shows as on
  // in it, followed by its highlighted redraw.
  draw_second_page();
  std::string tail = take_captured_console() + item_value_bytes(17, true, texts::flag_on);
  EXPECT_TRUE(ends_with(written, tail)) << escaped(written);
}

TEST_F(SecondPageTest, ExternalMacrosStayOffWithAnEmptyList) {
  script_moves_to(32);
  // The first quit closes the list editor and the second the page; with no entry made, the item
  // must stay off.
  script_keys({key_select, key_quit, key_quit});
  run_page();
  EXPECT_EQ(settings.item_flags[32], 0);
  EXPECT_EQ(settings.external_macro_count, 0);
}

TEST_F(SecondPageTest, ExternalMacrosOffKeepsTheList) {
  settings.item_flags[32] = 1;
  settings.external_macros[1].assign("one.mac");
  settings.external_macros[2].assign("two.mac");
  settings.external_macro_count = 2;
  script_moves_to(32);
  script_keys({key_select, key_quit});
  std::string written = run_page();
  EXPECT_EQ(settings.item_flags[32], 0);
  EXPECT_EQ(settings.external_macro_count, 2);
  // The list's line must be missing, because switching off does not open the editor.
  EXPECT_FALSE(contains(written, texts::external_macro_line));

  // Switched on again, the editor opens with the kept entries.
  reset_scripted_host();
  script_moves_to(32);
  script_keys({key_select, key_quit, key_quit});
  written = run_page();
  // The settings are deliberately not reset before this second run, as the kept entries are what
  // it checks.
  EXPECT_TRUE(contains(written, std::string(texts::external_macro_line) + "2 ] : two.mac\r\n"));
  EXPECT_EQ(settings.item_flags[32], 1);
  EXPECT_EQ(settings.external_macros[1].view(), "one.mac");
}

TEST_F(SecondPageTest, NextMacroIsStoredAsTyped) {
  struct Row {
    std::string typed;
    std::string stored;
  } const rows[] = {
      {" Next.MAC", " Next.MAC"},
      {"abcdefghijklmn", "abcdefghijkl"},
      {"", ""},
  };
  // The leading blank and the capitals must survive, while 14 typed letters are still cut to 12.
  for (const Row& row : rows) {
    reset_scripted_host();
    settings.next_macro.assign("old.mac");
    script_moves_to(33);
    script_keys({key_select, row.typed + "\r", key_quit});
    std::string written = run_page();
    EXPECT_EQ(settings.next_macro.view(), row.stored);
    EXPECT_TRUE(contains(written, input_hint(12, texts::label_next_macro)));
    std::string tail =
        item_value_bytes(18, false, blanks(32)) + item_value_bytes(18, true, row.stored) + message_6();
    EXPECT_TRUE(ends_with(written, tail)) << escaped(written);
  }
}

TEST_F(SecondPageTest, ProtocolsCycle) {
  for (int item : {34, 35}) {
    reset_scripted_host();
    reset_settings();
    script_moves_to(item);
    // Four presses go once round the cycle and end at the starting name, so the steps are proved
    // by the screen output and not by the record.
    script_keys({key_select, key_select, key_select, key_select, key_quit});
    std::string written = run_page();
    int row = item - 15;
    std::string tail = item_value_bytes(row, true, "YMODEM-G") + item_value_bytes(row, true, "ZMODEM  ") +
                       item_value_bytes(row, true, "MLINK   ") + item_value_bytes(row, true, "YMODEM  ");
    EXPECT_TRUE(ends_with(written, tail)) << escaped(written);
    EXPECT_EQ(settings.upload_protocol.view(), "YMODEM  ");
    EXPECT_EQ(settings.download_protocol.view(), "YMODEM  ");
  }
  // The settings need no reset here, since the full cycle left both names at YMODEM. Two presses
  // stop halfway, which shows that item 35 changes the download name alone.
  reset_scripted_host();
  script_moves_to(35);
  script_keys({key_select, key_select, key_quit});
  run_page();
  EXPECT_EQ(settings.upload_protocol.view(), "YMODEM  ");
  EXPECT_EQ(settings.download_protocol.view(), "ZMODEM  ");
}

// Names count with their blanks: "ZMODEM" without them is unknown and, like the empty name, leads
// back to the start of the cycle.
TEST(NextProtocolTest, FollowsTheCycleByWholeNames) {
  struct Row {
    std::string_view name;
    std::string_view next;
  } const rows[] = {
      {"YMODEM  ", "YMODEM-G"}, {"YMODEM-G", "ZMODEM  "}, {"ZMODEM  ", "MLINK   "},
      {"MLINK   ", "YMODEM  "}, {"ZMODEM", "YMODEM  "},   {"", "YMODEM  "},
  };
  for (const Row& row : rows) EXPECT_EQ(next_protocol(row.name), row.next) << row.name;
}

}  // namespace
