/*
 * Checks the defaults of the global settings record and the capacity of its text fields. Each test
 * that uses the record brings it to a known state first, because it outlives the single test. The
 * last test looks at the constants in texts, whose byte lengths matter once they are copied into
 * bounded fields.
 */
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include "settings/settings_test_support.h"
#include "texts.h"

namespace {

// Every field away from its base default, so a reset has something to undo.
void fill_every_field() {
  settings.file_version.assign("2.5");
  // Sets the unused indexes as well, so the reset has to clear the whole array.
  for (std::uint8_t& flag : settings.item_flags) flag = 1;
  settings.log_header.assign("abcd");
  settings.text_directory.assign("c:\\text\\");
  settings.transfer_file.assign("t.dat");
  settings.memo_during.assign("during");
  settings.memo_after.assign("after");
  settings.auto_message = true;
  settings.reply_message.assign("reply");
  settings.reverse_id.assign("id");
  settings.reverse_password.assign("pw");
  settings.download_protocol.assign(protocol_zmodem);
  settings.upload_protocol.assign(protocol_mlink);
  settings.next_macro.assign("next.mac");
  // Fills the lists to their last slot, so that a reset which merely zeroes the counts would be
  // noticed.
  for (int slot = 1; slot <= board_slots; ++slot) {
    settings.boards[slot].assign("board");
    settings.board_patrol[slot] = true;
  }
  settings.board_count = board_slots;
  settings.patrol_count = board_slots;
  for (int slot = 1; slot <= external_macro_slots; ++slot) settings.external_macros[slot].assign("m.mac");
  settings.external_macro_count = external_macro_slots;
}

TEST(SettingsRecordTest, ResetGivesEveryBaseDefault) {
  fill_every_field();
  reset_settings();
  // Spelled out with its length instead of using protocol_ymodem, so a change to the constant,
  // such as lost padding blanks, is caught.
  EXPECT_EQ(settings.download_protocol.view(), std::string_view("YMODEM  ", 8));
  EXPECT_EQ(settings.upload_protocol.view(), std::string_view("YMODEM  ", 8));
  for (int item = 0; item <= 32; ++item) EXPECT_EQ(settings.item_flags[item], 0) << "item " << item;
  EXPECT_FALSE(settings.auto_message);
  EXPECT_EQ(settings.board_count, 0);
  EXPECT_EQ(settings.patrol_count, 0);
  EXPECT_EQ(settings.external_macro_count, 0);
  for (std::string_view text :
       {settings.file_version.view(), settings.log_header.view(), settings.text_directory.view(),
        settings.transfer_file.view(), settings.memo_during.view(), settings.memo_after.view(),
        settings.reply_message.view(), settings.reverse_id.view(), settings.reverse_password.view(),
        settings.next_macro.view()}) {
    EXPECT_TRUE(text.empty()) << text;
  }
  for (int slot = 1; slot <= board_slots; ++slot) {
    EXPECT_TRUE(settings.boards[slot].empty());
    EXPECT_FALSE(settings.board_patrol[slot]);
  }
  for (int slot = 1; slot <= external_macro_slots; ++slot)
    EXPECT_TRUE(settings.external_macros[slot].empty());
}

TEST(SettingsRecordTest, NewSettingsChangeExactlyTheirFields) {
  reset_settings();
  settings.text_directory.assign("c:\\hvq\\text\\");  // From the terminal's configuration.
  // The new settings clear this field, which could not be seen if it were empty beforehand. The
  // text directory above must survive instead.
  settings.reply_message.assign("left over");
  apply_new_settings();
  for (int item = 0; item <= 32; ++item) {
    EXPECT_EQ(settings.item_flags[item], item == 7 || item == 11 ? 1 : 0) << "item " << item;
  }
  EXPECT_EQ(settings.memo_during.view(), cp932("自動運転中です by Vusk"));
  EXPECT_EQ(settings.memo_after.view(), cp932("どうも～ (^^)/~"));
  EXPECT_TRUE(settings.reply_message.empty());
  EXPECT_EQ(settings.text_directory.view(), "c:\\hvq\\text\\");
  EXPECT_FALSE(settings.auto_message);
  EXPECT_TRUE(settings.log_header.empty());
  EXPECT_EQ(settings.download_protocol.view(), protocol_ymodem);
  EXPECT_EQ(settings.upload_protocol.view(), protocol_ymodem);
  EXPECT_EQ(settings.board_count, 0);
  EXPECT_EQ(settings.external_macro_count, 0);
}

// assign cuts at the capacity without reporting it: six bytes into Text<4> leave "abcd".
TEST(SettingsRecordTest, FieldsKeepTheirFirstBytes) {
  reset_settings();
  settings.log_header.assign("abcdef");
  settings.reverse_password.assign("123456789");
  EXPECT_EQ(settings.log_header.view(), "abcd");
  EXPECT_EQ(settings.reverse_password.view(), "12345678");
}

TEST(SettingsRecordTest, KnownTextLengths) {
  // Lengths are in CP932 bytes, two for a full-width character: seven of them and the eight bytes
  // of " by Vusk" make 22. Both memo texts fit their 32-byte fields uncut.
  EXPECT_EQ(texts::new_memo_during.size(), 22u);
  EXPECT_EQ(texts::new_memo_after.size(), 15u);
  EXPECT_EQ(texts::binary_macro_header.size(), 26u);
  EXPECT_EQ(texts::new_memo_after, cp932("どうも～ (^^)/~"));  // FULLWIDTH TILDE is 0x81 0x60.
  EXPECT_EQ(texts::binary_macro_header, cp932("ＨzVarno Macro Binary Code"));
}

}  // namespace
