#include "platform/charset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(std::string_view bytes) {
  std::string shown;
  char pair[4];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x ", c);
    shown += pair;
  }
  return shown;
}

std::string cp932(std::string_view utf8) {
  std::string bytes;
  EXPECT_TRUE(utf8_to_cp932(utf8, bytes)) << utf8;
  return bytes;
}

TEST(Charset, WholeTextsBothWays) {
  std::string bytes;
  ASSERT_TRUE(utf8_to_cp932("ソフト～C:\\x", bytes));
  EXPECT_EQ(hex(bytes), hex("\x83\x5c\x83\x74\x83\x67\x81\x60" "C:\\x"));
  std::string back;
  ASSERT_TRUE(cp932_to_utf8(bytes, back));
  EXPECT_EQ(back, "ソフト～C:\\x");
  EXPECT_FALSE(utf8_to_cp932("café", bytes));
  EXPECT_FALSE(utf8_to_cp932("a\xff", bytes));
  EXPECT_FALSE(cp932_to_utf8("a\x80", bytes));
  EXPECT_FALSE(cp932_to_utf8("\x83", bytes));  // Half a pair.
}

TEST(Charset, TypedText) {
  const struct {
    const char* what;
    std::string typed;
    bool from_utf8;
    bool drop_controls;
    std::string dos;
  } cases[] = {
      {"UTF-8 to CP932", "abcログ", true, true, "abc" + cp932("ログ")},
      {"no CP932 form dropped", "xé€y", true, true, "xy"},
      {"broken UTF-8 dropped", "a\xe3\x83" "b\xff", true, true, "ab"},
      {"line controls and key sequences dropped", "a\x1b[Db\x1bOPc\x04\x7f\td\x1b", true, true, "abc\td"},
      {"masked bytes keep their controls", "p\x08w\x1b", true, false, "p\x08w\x1b"},
      {"Shift-JIS terminal passes pairs", "\x83\x5c\x1b[Ax", false, true, "\x83\x5cx"},
  };
  for (const auto& c : cases) {
    LineText out;
    typed_text_to_cp932(c.typed, c.from_utf8, c.drop_controls, out);
    EXPECT_EQ(hex(out.view()), hex(c.dos)) << c.what;
  }
}

TEST(Charset, TypedTextKeepsWholePairsWithin255Bytes) {
  std::string typed(254, 'a');
  typed += "ログ";
  LineText out;
  typed_text_to_cp932(typed, true, true, out);
  EXPECT_EQ(out.size(), 254u);  // The pair that would cross byte 255 is left out.
  typed_text_to_cp932(std::string(300, 'b'), true, true, out);
  EXPECT_EQ(out.view(), std::string(255, 'b'));
}

}  // namespace
