/*
 * Checks the option code string in both directions: building it from the settings record and
 * parsing it back into the record. Both functions work on the shared global record, so each case
 * resets it first, sets flags and protocols, and then compares the text or the record. Row tables
 * cover fixed order and substring search, and the last test joins the two directions in a round
 * trip.
 */
#include "settings/option_codes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "settings/settings_record.h"

namespace {

// Only adds flags, so the caller resets the record first. Items 4 and 33 cannot be set this way,
// as their codes depend on auto_message and next_macro.
void turn_on(std::initializer_list<int> items) {
  for (int item : items) settings.item_flags[item] = 1;
}

TEST(OptionCodesTest, BuildWritesTheFixedOrder) {
  struct Row {
    const char* name;
    std::initializer_list<int> items;
    std::string_view download;
    std::string_view upload;
    std::string_view expected;
  };
  // The order is that of the code table: items 13 and 30 give "TL CL", not "CL TL". In the last
  // row item 31 is on but adds nothing, as it has no code.
  const Row rows[] = {
      {"new settings", {7, 11}, protocol_ymodem, protocol_ymodem, "AI BN YY ZY"},
      {"all off", {}, protocol_ymodem, protocol_ymodem, "YY ZY"},
      {"telegrams before close", {13, 30}, protocol_ymodem, protocol_ymodem, "TL CL YY ZY"},
      {"protocols", {}, protocol_zmodem, protocol_mlink, "YZ ZM"},
      {"ymodem-g", {}, protocol_ymodem_g, protocol_ymodem_g, "YG ZG"},
      {"editor items", {14, 15, 16, 17}, protocol_ymodem, protocol_ymodem, "BL SS UL PF YY ZY"},
      {"every flag",
       {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 19,
        20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
       protocol_mlink,
       protocol_zmodem,
       "AI OF TL CL RM DM BN FN GN RL DS DG DP DT NR DF BL SS UL PF LM LF LG LL AL MC YM ZZ"},
  };
  for (const Row& row : rows) {
    reset_settings();
    turn_on(row.items);
    settings.download_protocol.assign(row.download);
    settings.upload_protocol.assign(row.upload);
    EXPECT_EQ(build_option_codes().view(), row.expected) << row.name;
  }
}

TEST(OptionCodesTest, BuildCarriesNextMacroAndAutoMessage) {
  reset_settings();
  settings.next_macro.assign("next.mac");
  settings.auto_message = true;
  turn_on({32});
  EXPECT_EQ(build_option_codes().view(), "MC OO AT YY ZY");
  // Without a next macro "OO" disappears, while "AT" stays because it depends on auto_message
  // alone.
  settings.next_macro.clear();
  EXPECT_EQ(build_option_codes().view(), "MC AT YY ZY");
}

// The flags that a parse turned on, as their item numbers.
std::string flags_on() {
  std::string on;
  for (int item = 0; item <= 32; ++item) {
    if (settings.item_flags[item] == 0) continue;
    if (!on.empty()) on += ' ';
    on += std::to_string(item);
  }
  // auto_message is no item flag, so it is reported as the word "auto" after the numbers.
  if (settings.auto_message) on += on.empty() ? "auto" : " auto";
  return on;
}

TEST(OptionCodesTest, ParseFindsCodesAsSubstrings) {
  struct Row {
    std::string_view value;
    bool command_line_mode;
    std::string_view flags;
    std::string_view download;
    std::string_view upload;
  };
  // Codes may overlap: "ALLM" holds AL, LL and LM, hence 25, 29 and 26. Protocols go by table
  // order, not by position, so ZG wins in "ZM ZZ ZG" although it comes last. A side without a code
  // falls back to plain YMODEM.
  const Row rows[] = {
      {"ai bn yz zm", false, "7 11", protocol_zmodem, protocol_mlink},
      {"YG YM", false, "", protocol_ymodem_g, protocol_ymodem},
      {"ZM ZZ ZG", false, "", protocol_ymodem, protocol_ymodem_g},
      {"BL SS UL PF", true, "", protocol_ymodem, protocol_ymodem},
      {"BL SS UL PF", false, "14 15 16 17", protocol_ymodem, protocol_ymodem},
      {"ALLM", false, "25 26 29", protocol_ymodem, protocol_ymodem},
      {"AT OO XX", false, "auto", protocol_ymodem, protocol_ymodem},
      {"AI OF TL CL RM DM BN FN GN RL DS DG DP DT NR DF BL SS UL PF LM LF LG LL AL MC", false,
       "5 6 7 8 9 10 11 12 13 14 15 16 17 19 20 21 22 23 24 25 26 27 28 29 30 32", protocol_ymodem,
       protocol_ymodem},
      {"", false, "", protocol_ymodem, protocol_ymodem},
  };
  for (const Row& row : rows) {
    reset_settings();
    parse_option_codes(row.value, row.command_line_mode);
    EXPECT_EQ(flags_on(), row.flags) << row.value;
    EXPECT_EQ(settings.download_protocol.view(), row.download) << row.value;
    EXPECT_EQ(settings.upload_protocol.view(), row.upload) << row.value;
  }
}

// Flag 14 survives command-line mode because parsing skips editor items instead of clearing them.
// "OO" holds no protocol code, so both protocols change to YMODEM.
TEST(OptionCodesTest, ParseNeverTurnsAFlagOffAndAlwaysSetsProtocols) {
  reset_settings();
  turn_on({5, 14});
  settings.next_macro.assign("keep.mac");
  settings.download_protocol.assign(protocol_mlink);
  settings.upload_protocol.assign(protocol_zmodem);
  parse_option_codes("OO", true);
  EXPECT_EQ(flags_on(), "5 14");
  EXPECT_EQ(settings.next_macro.view(), "keep.mac");
  EXPECT_EQ(settings.download_protocol.view(), protocol_ymodem);
  EXPECT_EQ(settings.upload_protocol.view(), protocol_ymodem);
}

TEST(OptionCodesTest, BuiltStringReadsBack) {
  reset_settings();
  turn_on({5, 9, 13, 19, 24, 28, 30, 32});
  settings.auto_message = true;
  settings.download_protocol.assign(protocol_zmodem);
  settings.upload_protocol.assign(protocol_mlink);
  LineText codes = build_option_codes();
  // Must be taken before the reset, which wipes the flags it describes. Item 31 and next_macro are
  // left out of this test, since parsing the codes cannot restore them.
  std::string expected_flags = flags_on();
  reset_settings();
  parse_option_codes(codes, false);
  EXPECT_EQ(flags_on(), expected_flags) << codes.view();
  EXPECT_EQ(settings.download_protocol.view(), protocol_zmodem);
  EXPECT_EQ(settings.upload_protocol.view(), protocol_mlink);
}

}  // namespace
