/*
 * Fixes the byte layout of the undo journal and checks what roll_back does with it. The tests
 * share two records: encoded whole, then cut or altered so that they must count as nothing, then
 * applied to volumes that do or do not contain them.
 */
#include "disk_image/undo_journal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The second record holds a zero byte, so its length is given explicitly; the offsets are
// deliberately not in rising order.
const std::vector<UndoRecord> two_records = {{0x1234, "ab"}, {0x10, std::string("\0\xFF", 2)}};

TEST(UndoJournalTest, GoldenBytes) {
  // 44 is the 16-byte header and two records of 12 + 2 bytes. The length must be passed because
  // the literal contains zero bytes.
  std::string expected(
      "VUSKUNDO\1\0\0\0\2\0\0\0"
      "\x34\x12\0\0\0\0\0\0\2\0\0\0ab"
      "\x10\0\0\0\0\0\0\0\2\0\0\0\0\xFF",
      44);
  std::string journal = encode_undo_journal(two_records);
  ASSERT_EQ(journal.size(), expected.size() + 8);
  EXPECT_EQ(journal.substr(0, expected.size()), expected);
  std::vector<UndoRecord> decoded;
  ASSERT_TRUE(decode_undo_journal(journal, decoded));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].offset, 0x1234u);
  EXPECT_EQ(decoded[1].bytes, std::string("\0\xFF", 2));
}

// A journal that was never complete undoes nothing.
TEST(UndoJournalTest, IncompleteOrDamagedJournalsAreNothingToUndo) {
  std::string journal = encode_undo_journal(two_records);
  struct Row {
    const char* what;
    std::string bytes;
  };
  std::string flipped = journal;
  // Byte 20 lies in the first record's offset, bytes 16 to 23.
  flipped[20] ^= 1;
  std::string longer_count = journal;
  // Byte 12 is the low byte of the record count, 2 before the change. The hash covers it, so the
  // journal is refused before any record is read.
  longer_count[12] = 3;
  const Row rows[] = {
      {"empty", ""},
      {"cut in the header", journal.substr(0, 10)},
      {"cut in a record", journal.substr(0, 30)},
      {"cut before the hash", journal.substr(0, journal.size() - 1)},
      {"a byte changed", flipped},
      {"a count past the records", longer_count},
      {"another magic", "VUSKUNDX" + journal.substr(8)},
  };
  for (const Row& row : rows) {
    std::vector<UndoRecord> decoded;
    EXPECT_FALSE(decode_undo_journal(row.bytes, decoded)) << row.what;
    std::string image(0x2000, 'i');
    ImageFile file = string_image(image);
    std::string reason;
    // The run spans the whole image, so a refusal for bytes outside the volume cannot be what
    // stops the writes.
    EXPECT_EQ(roll_back(file, {{0, 0x2000}}, row.bytes, reason), Rollback::nothing) << row.what;
    EXPECT_EQ(image, std::string(0x2000, 'i')) << row.what;
  }
}

TEST(UndoJournalTest, RollsBackOnlyInsideTheVolume) {
  std::string journal = encode_undo_journal(two_records);
  std::string image(0x2000, 'i');
  ImageFile file = string_image(image);
  std::string reason;
  ASSERT_EQ(roll_back(file, {{0x10, 0x2000 - 0x10}}, journal, reason), Rollback::done);
  EXPECT_EQ(image.substr(0x1234, 2), "ab");
  EXPECT_EQ(image.substr(0x10, 2), std::string("\0\xFF", 2));

  std::string untouched(0x2000, 'i');
  ImageFile other = string_image(untouched);
  // The volume now starts one byte after the second record's offset, 0x10. The first record is
  // inside and would be written if checks and writes were mixed.
  EXPECT_EQ(roll_back(other, {{0x11, 0x2000 - 0x11}}, journal, reason), Rollback::refused);
  EXPECT_EQ(untouched, std::string(0x2000, 'i'));  // Nothing written when one record is outside.
  // This volume ends before 0x1235, while the two bytes at 0x1234 reach through it: one byte too
  // many.
  EXPECT_EQ(roll_back(other, {{0x10, 0x1235 - 0x10}}, journal, reason), Rollback::refused);
}

}  // namespace
