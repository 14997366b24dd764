/*
 * Checks how table entries become byte ranges and which partition is chosen from them. The first
 * test reads a complete two-entry table, the second feeds hand-made lists straight to
 * choose_partition, and the third writes a single entry per image to probe the limits of the
 * geometry and the disk.
 */
#include "disk_image/pc98_partitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sectors 0 and 1 as GNU parted writes a pc98 label on a 40 MiB image
// file (4 heads x 32 sectors): two primary partitions, the second made
// bootable, named "primary".
std::string parted_disk() {
  std::string bytes(40u << 20, '\0');
  // The first entry starts at cylinder 0x10 = 16 and ends with cylinder 0x13F = 319; the second
  // runs from 0x140 = 320 to 0x26F = 623. At 128 sectors per cylinder that gives sectors 2048 to
  // 40960 and 40960 to 79872, the ends exclusive. 0xA0 is 0x20 with the bootable bit set.
  const unsigned char table[] = {
      0x20, 0x91, 0,   0,   0,   0,   0x10, 0,    0,   0,   0x10, 0,    0,   0,   0x3F, 0x01,
      'p',  'r',  'i', 'm', 'a', 'r', 'y',  ' ',  ' ', ' ', ' ',  ' ',  ' ', ' ', ' ',  ' ',
      0xA0, 0x91, 0,   0,   0,   0,   0x40, 0x01, 0,   0,   0x40, 0x01, 0,   0,   0x6F, 0x02,
      'p',  'r',  'i', 'm', 'a', 'r', 'y',  ' ',  ' ', ' ', ' ',  ' ',  ' ', ' ', ' ',  ' ',
  };
  std::memcpy(bytes.data(), "\xCB\0\0\0IPL1", 8);
  std::memcpy(bytes.data() + 512, table, sizeof table);
  return bytes;
}

TEST(Pc98PartitionsTest, ReadsPartedsTableInTheDisksGeometry) {
  std::string bytes = parted_disk();
  ImageFile image = string_image(bytes);
  Disk disk{Container::nhd, 0, bytes.size(), 512, 4, 32, {}};
  std::vector<Partition> partitions;
  ASSERT_TRUE(read_partition_table(image, disk, partitions));
  ASSERT_EQ(partitions.size(), 2u);
  // parted prints them as 2048s-40959s and 40960s-79871s.
  EXPECT_EQ(partitions[0].offset, 2048u * 512);
  // The last sector parted prints is inclusive, so the size is counted from the one after it,
  // 40960.
  EXPECT_EQ(partitions[0].size, (40960u - 2048) * 512);
  EXPECT_EQ(partitions[1].offset, 40960u * 512);
  EXPECT_EQ(partitions[1].size, (79872u - 40960) * 512);
  EXPECT_TRUE(partitions[0].fat());
  EXPECT_TRUE(partitions[1].active());
}

TEST(Pc98PartitionsTest, ChoosesTheActiveOneOrTheOneNamed) {
  auto part = [](int number, std::uint8_t sid) {
    Partition p;
    p.number = number;
    p.mid = 0x20;
    p.sid = sid;
    p.offset = static_cast<std::uint64_t>(number) << 20;
    return p;
  };
  struct Row {
    const char* what;
    std::vector<Partition> partitions;
    int asked;
    int chosen;  // 0: refused.
    const char* reason;
  };
  // In these ids bit 7 means active: 0x91 is 0x11, 0xA1 is 0x21 and 0xC4 is 0x44 with that bit
  // set. 0x44 stands for a kind that is not FAT.
  const Row rows[] = {
      {"the first active FAT partition", {part(1, 0x11), part(2, 0x91), part(3, 0xA1)}, 0, 2, ""},
      {"no active one: the first FAT one", {part(1, 0x44), part(2, 0x21), part(3, 0x01)}, 0, 2, ""},
      {"an active non-FAT one is passed over", {part(1, 0xC4), part(2, 0x01)}, 0, 2, ""},
      {"the one named", {part(1, 0x11), part(2, 0x91)}, 1, 1, ""},
      {"a number no entry has", {part(1, 0x11)}, 3, 0, "has no partition 3"},
      {"a number of a non-FAT entry", {part(1, 0x11), part(2, 0x44)}, 2, 0, "not a FAT partition"},
      {"no FAT partition at all", {part(1, 0x44)}, 0, 0, "no FAT partition"},
  };
  for (const Row& row : rows) {
    Partition chosen;
    std::string reason;
    bool ok = choose_partition(row.partitions, row.asked, chosen, reason);
    EXPECT_EQ(ok, row.chosen != 0) << row.what;
    // The partition is looked at only on success, because choose_partition fills chosen even when
    // it refuses a numbered entry that is not FAT.
    if (ok) {
      EXPECT_EQ(chosen.number, row.chosen) << row.what;
    } else {
      EXPECT_NE(reason.find(row.reason), std::string::npos) << row.what << ": " << reason;
    }
  }
}

TEST(Pc98PartitionsTest, EntriesOutsideTheGeometryOrDiskAreDropped) {
  struct Row {
    const char* what;
    unsigned char start_sector, start_head;
    std::uint16_t start_cylinder, end_cylinder;
    std::uint64_t size;  // 0: dropped.
  };
  // A disk of 10 cylinders of 4 x 32 sectors.
  const Row rows[] = {
      {"whole cylinders 1 to 3", 0, 0, 1, 3, 3 * 128 * 512},
      {"an end past the disk is cut at its end", 0, 0, 8, 40, 2 * 128 * 512},
      {"a start sector past the track", 32, 0, 1, 3, 0},
      {"a start head past the cylinder", 0, 4, 1, 3, 0},
      {"a start past the disk", 0, 0, 12, 13, 0},
      {"an end before the start", 0, 0, 5, 3, 0},
      {"a start on the table's own sectors", 0, 0, 0, 3, 0},
  };
  // The disk has 1280 sectors. Cylinders 1 to 3 are three whole cylinders; 8 to 40 leave only 8
  // and 9 after the cut. Cylinder 12 would start at sector 1536, past the disk, and an end
  // cylinder of 3 ends at sector 512, before a start at cylinder 5, sector 640.
  for (const Row& row : rows) {
    std::string bytes(10 * 128 * 512, '\0');
    char* e = bytes.data() + 512;
    e[0] = 0x20;
    e[1] = 0x11;
    e[8] = static_cast<char>(row.start_sector);
    e[9] = static_cast<char>(row.start_head);
    put_le16(e + 10, row.start_cylinder);
    // End sector and head, bytes 12 and 13, stay 0, so the partition runs to the end of its last
    // cylinder.
    put_le16(e + 14, row.end_cylinder);
    ImageFile image = string_image(bytes);
    Disk disk{Container::hdi, 0, bytes.size(), 512, 4, 32, {}};
    std::vector<Partition> partitions;
    bool found = read_partition_table(image, disk, partitions);
    // The table has no other entry, so dropping this one leaves the list empty and the read
    // returns false.
    EXPECT_EQ(found, row.size != 0) << row.what;
    if (found) {
      EXPECT_EQ(partitions[0].size, row.size) << row.what;
    }
  }
}

}  // namespace
