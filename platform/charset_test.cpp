/*
 * Checks that whole texts convert between UTF-8 and CP932 both ways, and that unmappable or
 * malformed input is refused.
 */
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

TEST(Charset, WholeTextsBothWays) {
  std::string bytes;
  ASSERT_TRUE(utf8_to_cp932("ソフト～C:\\x", bytes));
  // The first pair ends in 0x5c, the backslash's own value. The literal is split because C would
  // extend the \x60 escape.
  EXPECT_EQ(hex(bytes), hex("\x83\x5c\x83\x74\x83\x67\x81\x60" "C:\\x"));
  std::string back;
  ASSERT_TRUE(cp932_to_utf8(bytes, back));
  EXPECT_EQ(back, "ソフト～C:\\x");
  EXPECT_FALSE(utf8_to_cp932("café", bytes));
  EXPECT_FALSE(utf8_to_cp932("a\xff", bytes));
  EXPECT_FALSE(cp932_to_utf8("a\x80", bytes));
  EXPECT_FALSE(cp932_to_utf8("\x83", bytes));  // Half a pair.
}

}  // namespace
