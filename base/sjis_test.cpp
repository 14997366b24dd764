#include "base/sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CaseRow {
  std::string input;
  std::string expected;
};

TEST(SjisTest, StripBlanks) {
  const CaseRow rows[] = {
      {" 2. 7\t", "2.7"},
      {"ab\x81\x40"
       "cd",
       "abcd"},
      {"", ""},
      {"\x82\x81\x40", "\x82"},  // The pair is dropped even after a lead byte.
      {"a\x81", "a\x81"},
  };
  for (const CaseRow& row : rows) EXPECT_EQ(strip_blanks(row.input).view(), row.expected) << row.input;
}

TEST(SjisTest, CaseConversionSkipsSecondBytes) {
  EXPECT_EQ(upper_text("dos/v").view(), "DOS/V");
  EXPECT_EQ(lower_text("C:\\TOOLS\\ABC.MAC").view(), "c:\\tools\\abc.mac");
  EXPECT_EQ(lower_text("\x83\x41").view(), "\x83\x41");
  EXPECT_EQ(upper_text("\x81\x61").view(), "\x81\x61");
  EXPECT_EQ(upper_text("\xb1\xb2z").view(), "\xb1\xb2Z");  // Half-width katakana never pair.
  EXPECT_EQ(lower_text("A\x81").view(), "a\x81");          // A final lead byte stays alone.
  EXPECT_EQ(lower_text("\x81\x7f"
                       "A")
                .view(),
            "\x81\x7f"
            "a");  // 0x7F is no trail byte.
}

TEST(SjisTest, ByteClasses) {
  EXPECT_TRUE(is_sjis_lead(0x81));
  EXPECT_TRUE(is_sjis_lead(0xFC));
  EXPECT_FALSE(is_sjis_lead(0xA0));
  EXPECT_FALSE(is_sjis_lead(0x80));
  EXPECT_TRUE(is_sjis_trail(0x40));
  EXPECT_FALSE(is_sjis_trail(0x7F));
  EXPECT_FALSE(is_sjis_trail(0xFD));
}

TEST(SjisTest, DirectoryPart) {
  EXPECT_EQ(directory_part_length("d:\\set\\abc"), 7u);
  EXPECT_EQ(directory_part_length("a:abc"), 2u);
  EXPECT_EQ(directory_part_length("abc"), 0u);
  EXPECT_EQ(directory_part_length("\x95\x5c"
                                  "abc"),
            0u);  // The 0x5C of a pair is no separator.
}

}  // namespace
