#include "terminal/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit_support.h"

namespace {

TEST(Charset, WholeTextsBothWays) {
  std::string bytes;
  ASSERT_TRUE(utf8_to_cp932("ソフト～C:\\x", bytes));
  EXPECT_BYTES(
      "\x83\x5c\x83\x74\x83\x67\x81\x60"
      "C:\\x",
      bytes);
  std::string back;
  ASSERT_TRUE(cp932_to_utf8(bytes, back));
  EXPECT_EQ(back, "ソフト～C:\\x");
  EXPECT_FALSE(utf8_to_cp932("café", bytes));
  EXPECT_FALSE(utf8_to_cp932("a\xff", bytes));
  EXPECT_FALSE(cp932_to_utf8("a\x80", bytes));
  EXPECT_FALSE(cp932_to_utf8("\x83", bytes));  // Half a pair.
}

// The program refuses to convert where this fails; here it must hold.
TEST(Charset, IconvKeepsTheFullwidthTilde) { EXPECT_TRUE(iconv_keeps_fullwidth_tilde()); }

}  // namespace
