/*
 * Checks that a FAT12 volume in an in-memory image is laid out, searched and read correctly, and
 * that damaged ones are refused with a fitting reason. The lookup and chain tests share one path:
 * build a tree, open it with open_volume, find an entry with find_path, then turn it into byte
 * ranges with file_runs. The boot sector tests call read_fat_boot_sector directly instead.
 */
#include "disk_image/fat_volume.h"

#include <gtest/gtest.h>

#include <string>

#include "disk_image/fat_test_support.h"
#include "disk_image/volume_location.h"

namespace {

// The image's context points at bytes in this same object, so an Opened must stay where it is once
// open_volume has filled it.
struct Opened {
  std::string bytes;
  ImageFile image;
  Disk disk;
  FatVolume volume;
};

// The test volume as a raw image, located and its FAT loaded.
void open_volume(const TestVolume& built, Opened& opened) {
  // The string is filled first, because string_image records its address and its present size.
  opened.bytes = built.bytes;
  opened.image = string_image(opened.bytes);
  std::string reason;
  ASSERT_TRUE(locate_volume(opened.image, 0, opened.disk, opened.volume, reason)) << reason;
  ASSERT_TRUE(load_fat(opened.image, opened.disk, opened.volume, reason)) << reason;
}

TEST(FatVolumeTest, LayoutOfTheBootSector) {
  Opened v;
  open_volume(TestVolume{}, v);
  EXPECT_EQ(v.volume.fat_bits, 12);
  EXPECT_EQ(v.volume.cluster_count, 60u);
  EXPECT_EQ(v.volume.fat_offset, TestVolume::fat_at);
  EXPECT_EQ(v.volume.root_offset, TestVolume::root_at);
  EXPECT_EQ(v.volume.data_offset, TestVolume::data_at);
  // In FAT12, entry 1 begins in the middle of a byte, so this also checks the unpacking of 12-bit
  // entries.
  EXPECT_EQ(v.volume.fat[1], 0xFFF);
}

// Each field of the BPB out of range, as an image may hold it.
TEST(FatVolumeTest, MalformedBootSectorsAreRefused) {
  struct Row {
    const char* what;
    void (*damage)(char* boot);
    const char* reason;
  };
  const Row rows[] = {
      {"sector size 0", [](char* b) { put_le16(b + 11, 0); }, "sector size"},
      {"sector size not a power of two", [](char* b) { put_le16(b + 11, 3000); }, "sector size"},
      {"sectors per cluster 3", [](char* b) { b[13] = 3; }, "cluster size"},
      {"clusters of 128 KiB",
       [](char* b) {
         // 128 sectors of 1024 bytes make 131072 bytes. Both factors are powers of two, so it is
         // their product that is refused.
         b[13] = static_cast<char>(128);
         put_le16(b + 11, 1024);
       },
       "cluster size"},
      {"no reserved sector", [](char* b) { put_le16(b + 14, 0); }, "fields are invalid"},
      {"no FAT", [](char* b) { b[16] = 0; }, "fields are invalid"},
      {"no root entries", [](char* b) { put_le16(b + 17, 0); }, "fields are invalid"},
      {"FAT32: no FAT16 size, a FAT32 one",
       [](char* b) {
         // A zero 16-bit FAT size beside a non-zero 32-bit one at offset 36 is what marks a FAT32
         // boot sector.
         put_le16(b + 22, 0);
         put_le32(b + 36, 100);
       },
       "FAT32"},
      {"areas larger than the volume", [](char* b) { put_le16(b + 22, 40); }, "do not fit"},
      {"a volume larger than the image",
       [](char* b) {
         // With the 16-bit sector count at 19 zero, the 32-bit one at 32 counts: 70000 sectors of
         // 512 bytes are 35840000 bytes.
         put_le16(b + 19, 0);
         put_le32(b + 32, 70000);
       },
       "larger than"},
  };
  for (const Row& row : rows) {
    TestVolume built;
    row.damage(built.bytes.data());
    std::string bytes = built.bytes;
    ImageFile image = string_image(bytes);
    Disk disk{Container::raw_disk, 0, bytes.size(), 512, 0, 0, {}};
    FatVolume volume;
    std::string reason;
    // Called directly because locate_volume keeps the reason of a failed whole-disk reading only
    // when it speaks of FAT32; the other rows would lose their text.
    EXPECT_FALSE(read_fat_boot_sector(image, disk, 0, disk.size, volume, reason)) << row.what;
    EXPECT_NE(reason.find(row.reason), std::string::npos) << row.what << ": " << reason;
  }
}

TEST(FatVolumeTest, FatTooSmallForItsClusters) {
  TestVolume built;
  std::string bytes = built.bytes + std::string(2u << 20, '\0');
  // The 2 MiB added are 4096 sectors of 512 bytes. The boot sector now claims them through its
  // 32-bit count, while its FAT keeps the length it had for 60 clusters.
  put_le16(bytes.data() + 19, 0);
  put_le32(bytes.data() + 32, static_cast<std::uint32_t>(bytes.size() / 512));
  ImageFile image = string_image(bytes);
  Disk disk{Container::raw_disk, 0, bytes.size(), 512, 0, 0, {}};
  FatVolume volume;
  std::string reason;
  EXPECT_FALSE(read_fat_boot_sector(image, disk, 0, disk.size, volume, reason));
  EXPECT_NE(reason.find("FAT is too small"), std::string::npos) << reason;
}

// A tree: \HVQ\HVQ.CFG, \通信\ (Shift-JIS), a file whose name begins with
// 0xE5 (stored 0x05), a deleted entry and a long-name piece before it.
TestVolume tree() {
  TestVolume v;
  v.entry(0, 0, "\xE5OLD    TXT", 0x20, 9, 3);  // Deleted.
  v.entry(0, 1, "AHVQ       ", 0x0F, 0, 0);     // A long-name piece.
  v.entry(0, 2, "HVQ        ", 0x10, 2, 0);
  v.entry(0, 3, "\x92\xCA\x90\x4D", 0x10, 3, 0);      // 通信
  v.entry(0, 4, "\x05\x82\xA0     TXT", 0x20, 4, 5);  // 0xE5 0x82 0xA0: 蛟
  v.entry(2, 0, ".          ", 0x10, 2, 0);
  v.entry(2, 1, "..         ", 0x10, 0, 0);
  v.entry(2, 2, "HVQ     CFG", 0x20, 5, 600);
  v.chain({2});
  v.chain({3});
  v.chain({4});
  // The 600 bytes of HVQ.CFG need two clusters of 512: cluster 5 holds 512 bytes and cluster 6 the
  // other 88.
  v.chain({5, 6});
  v.fill(4, "kanji");
  v.fill(5, std::string(512, 'a'));
  v.fill(6, std::string(88, 'b'));
  return v;
}

TEST(FatVolumeTest, FindsNamesByTheProgramsRule) {
  Opened v;
  open_volume(tree(), v);
  struct Row {
    std::vector<std::string> names;
    Lookup expected;
    std::uint32_t cluster;
  };
  // 0x4D and 0x6D are 'M' and 'm' in ASCII, but here each is the second byte of a Shift-JIS pair,
  // so folding case byte by byte would wrongly match the fourth row. A path that goes on below a
  // file is missing, not failed, and the empty path finds the root, whose first cluster is 0.
  const Row rows[] = {
      {{"hvq", "hvq.cfg"}, Lookup::found, 5},
      {{"HVQ", "Hvq.Cfg"}, Lookup::found, 5},
      {{"\x92\xCA\x90\x4D"}, Lookup::found, 3},
      {{"\x92\xCA\x90\x6D"}, Lookup::missing, 0},  // A trail byte is no letter to fold.
      {{"\xE5\x82\xA0.txt"}, Lookup::found, 4},
      {{"\x05\x82\xA0.txt"}, Lookup::missing, 0},
      {{"old.txt"}, Lookup::missing, 0},
      {{"hvq.cfg"}, Lookup::missing, 0},
      {{"hvq", "hvq.cfg", "x"}, Lookup::missing, 0},
      {{}, Lookup::found, 0},
  };
  for (const Row& row : rows) {
    DirEntry found;
    std::string reason;
    EXPECT_EQ(find_path(v.image, v.disk, v.volume, row.names, found, reason), row.expected)
        << row.names.size();
    if (row.expected == Lookup::found) {
      EXPECT_EQ(found.first_cluster(), row.cluster);
    }
  }
}

TEST(FatVolumeTest, ReadsAFileThroughItsRuns) {
  Opened v;
  open_volume(tree(), v);
  DirEntry found;
  std::string reason;
  ASSERT_EQ(find_path(v.image, v.disk, v.volume, {"hvq", "hvq.cfg"}, found, reason), Lookup::found);
  std::vector<ImageRun> runs;
  ASSERT_TRUE(file_runs(v.disk, v.volume, found, runs, reason)) << reason;
  ASSERT_EQ(runs.size(), 1u);  // Two clusters side by side: one run of the file's 600 bytes.
  EXPECT_EQ(runs[0].length, 600u);
  std::string bytes(600, '\0');
  ASSERT_TRUE(read_runs(v.image, runs.data(), runs.size(), 0, bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, std::string(512, 'a') + std::string(88, 'b'));
  // 590 + 11 is 601, one byte past the file, though cluster 6 goes on to byte 1024: the run was
  // cut to the file's size.
  EXPECT_FALSE(read_runs(v.image, runs.data(), runs.size(), 590, bytes.data(), 11));
}

// Chains an image may hold: each a read failure with its reason, never a
// hang or a read outside the volume.
TEST(FatVolumeTest, MalformedChainsAreReadFailures) {
  struct Row {
    const char* what;
    void (*damage)(TestVolume&);
    const char* reason;
  };
  const Row rows[] = {
      {"a loop", [](TestVolume& v) { v.set_fat(6, 5); }, "loops"},
      {"a loop of its own", [](TestVolume& v) { v.set_fat(5, 5); }, "loops"},
      {"another chain runs into it",
       [](TestVolume& v) {
         // Cluster 6 now follows both 5 and 20. No directory entry names 20, so the crossing shows
         // only in the FAT.
         v.chain({20, 6});
       },
       "crosses"},
      {"it runs into another chain",
       [](TestVolume& v) {
         v.chain({30, 31});
         v.entry(0, 5, "OTHER      ", 0x20, 30, 10);
         // Cluster 31 now follows both 30 and 5, so the two files would share it.
         v.set_fat(5, 31);
       },
       "crosses"},
      {"a cluster past the volume", [](TestVolume& v) { v.set_fat(5, 62); }, "leaves the partition"},
      {"cluster 1", [](TestVolume& v) { v.set_fat(5, 1); }, "leaves the partition"},
      {"a first cluster past the volume",
       [](TestVolume& v) { v.entry(2, 2, "HVQ     CFG", 0x20, 4000, 600); }, "leaves the partition"},
      {"a free cluster in the chain", [](TestVolume& v) { v.set_fat(5, 7); }, "free cluster"},
      {"a bad cluster mark", [](TestVolume& v) { v.set_fat(5, 0xFF7); }, "bad cluster"},
      {"a size past the chain", [](TestVolume& v) { v.entry(2, 2, "HVQ     CFG", 0x20, 5, 1025); },
       "larger than its cluster chain"},
      {"a size with no cluster", [](TestVolume& v) { v.entry(2, 2, "HVQ     CFG", 0x20, 0, 1); },
       "larger than its cluster chain"},
  };
  for (const Row& row : rows) {
    TestVolume built = tree();
    // The damage comes before open_volume, which copies the bytes and loads the FAT from that
    // copy.
    row.damage(built);
    Opened v;
    open_volume(built, v);
    DirEntry found;
    std::string reason;
    // The lookup still succeeds, because the directory's own cluster 2 is intact; the fault
    // surfaces only when the file's chain is followed.
    ASSERT_EQ(find_path(v.image, v.disk, v.volume, {"hvq", "hvq.cfg"}, found, reason), Lookup::found)
        << row.what;
    std::vector<ImageRun> runs;
    EXPECT_FALSE(file_runs(v.disk, v.volume, found, runs, reason)) << row.what;
    EXPECT_NE(reason.find(row.reason), std::string::npos) << row.what << ": " << reason;
  }
}

TEST(FatVolumeTest, ALoopingDirectoryIsAFailure) {
  TestVolume built = tree();
  // Cluster 2 holds the HVQ directory and now links to itself. HVQ.CFG lies in that very cluster,
  // yet the lookup must report failed rather than found or missing.
  built.set_fat(2, 2);
  Opened v;
  open_volume(built, v);
  DirEntry found;
  std::string reason;
  EXPECT_EQ(find_path(v.image, v.disk, v.volume, {"hvq", "hvq.cfg"}, found, reason), Lookup::failed);
  EXPECT_NE(reason.find("loops"), std::string::npos) << reason;
}

}  // namespace
