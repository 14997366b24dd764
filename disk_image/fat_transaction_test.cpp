/*
 * Exercises save planning on small FAT volumes built in memory, from single names and time stamps
 * up to whole saves. A test opens a volume's bytes as an Image, asks plan_save for a plan and then
 * plays the host's part by writing the plan's data before its metadata. Results are judged by
 * opening the changed bytes afresh, so the FAT and directories are parsed again and not taken from
 * what was loaded before the save. A refused save must leave the image as it was, and a save cut
 * off part way must roll back to the old files.
 */
#include "disk_image/fat_transaction.h"

#include <gtest/gtest.h>

#include <string>

#include "disk_image/fat_test_support.h"
#include "disk_image/undo_journal.h"
#include "disk_image/volume_location.h"

namespace {

// \MAC\OLD.MAC (two clusters, with a long-name piece before its entry)
// and a root with room.
TestVolume macro_volume() {
  // Cluster 2 holds the directory MAC, and clusters 3 and 4 hold the 700 bytes of OLD.MAC as 512
  // and 188. Clusters from 5 on stay free, which the tests below count on when they name the
  // clusters a save takes.
  TestVolume v;
  v.entry(0, 0, "MAC        ", 0x10, 2, 0);
  v.chain({2});
  v.entry(2, 0, ".          ", 0x10, 2, 0);
  v.entry(2, 1, "..         ", 0x10, 0, 0);
  v.entry(2, 2, "Bold.mac\0\0\0", 0x0F, 0, 0);
  v.entry(2, 3, "OLD     MAC", 0x20, 3, 700);
  v.chain({3, 4});
  v.fill(3, std::string(512, 'o'));
  v.fill(4, std::string(188, 'p'));
  return v;
}

// An opened volume together with the bytes it lies in. The tests write through image and then
// reopen bytes, so image works on that string in place and the string must stay where it is while
// image is in use.
struct Image {
  std::string bytes;
  ImageFile image;
  Disk disk;
  FatVolume volume;
};

// Copies the bytes first, so writes through out leave the caller's string alone and one volume can
// be opened many times. load_fat must come second, as it needs the FAT's place and size from
// locate_volume. The function returns void because ASSERT_TRUE returns without a value.
void open_image(const std::string& bytes, Image& out) {
  out.bytes = bytes;
  out.image = string_image(out.bytes);
  std::string reason;
  ASSERT_TRUE(locate_volume(out.image, 0, out.disk, out.volume, reason)) << reason;
  ASSERT_TRUE(load_fat(out.image, out.disk, out.volume, reason)) << reason;
}

// Goes by path, cluster chain and runs, as a later open would. A missing or malformed file gives a
// text beginning "(unreadable", so a failed comparison prints the reason.
std::string read_file(Image& image, const std::vector<std::string>& names) {
  DirEntry found;
  std::string reason;
  std::vector<ImageRun> runs;
  if (find_path(image.image, image.disk, image.volume, names, found, reason) != Lookup::found ||
      !file_runs(image.disk, image.volume, found, runs, reason))
    return "(unreadable: " + reason + ")";
  std::string bytes(found.size(), '\0');
  read_runs(image.image, runs.data(), runs.size(), 0, bytes.data(), bytes.size());
  return bytes;
}

void write_plan(Image& image, const std::vector<DiskWrite>& writes) {
  for (const DiskWrite& write : writes)
    ASSERT_TRUE(write_disk(image.image, image.disk, write.offset, write.bytes));
}

// DOS time counts seconds in steps of two, so 42 is stored as 21, and years count from 1980, so
// 2027 is stored as 47.
const DosStamp stamp = dos_stamp(2027, 1, 3, 9, 30, 42);

TEST(FatTransactionTest, DosStampFields) {
  EXPECT_EQ(stamp.date, (47 << 9) | (1 << 5) | 3);
  EXPECT_EQ(stamp.time, (9 << 11) | (30 << 5) | 21);
}

TEST(FatTransactionTest, ShortEntryNames) {
  struct Row {
    std::string name;
    std::string entry;  // "" when it does not fit.
  };
  // The refused rows fail in turn by a base over 8 characters, an extension over 3, an empty base,
  // a space, a plus sign and a control character.
  const Row rows[] = {
      {"smpl.MAC", "SMPL    MAC"},
      {"a", "A          "},
      {"\x92\xCA\x90\x4D.log", "\x92\xCA\x90\x4D    LOG"},  // Trail byte 0x4D stays.
      {"\xE5\x9F.txt", "\x05\x9F      TXT"},                // A first byte 0xE5 is stored as 0x05.
      {"toolongname.mac", ""},
      {"a.html", ""},
      {".mac", ""},
      {"a b.mac", ""},
      {"a+b.mac", ""},
      {"a\x01.mac", ""},
  };
  for (const Row& row : rows) {
    char entry[11];
    bool fits = short_entry_name(row.name, entry);
    EXPECT_EQ(fits, !row.entry.empty()) << row.name;
    if (fits) {
      // The entry has no terminating zero, so its length is given.
      EXPECT_EQ(std::string(entry, 11), row.entry) << row.name;
    }
  }
}

TEST(FatTransactionTest, SavesAPairIntoFreeClustersOnly) {
  Image image;
  open_image(macro_volume().bytes, image);
  std::vector<SavedFile> files = {{{"mac"}, "old.mac", std::string(1000, 'N')},
                                  {{"mac"}, "smpl.MBC", "binary"}};
  SavePlan plan;
  std::string reason;
  ASSERT_TRUE(plan_save(image.image, image.disk, image.volume, files, stamp, plan, reason)) << reason;
  for (const DiskWrite& data : plan.data) {
    // Data begins with cluster 2, so an offset 1536 bytes past data_offset is 1536 / 512 + 2 =
    // cluster 5. The FAT looked at is the one loaded before the save.
    std::uint32_t cluster = static_cast<std::uint32_t>((data.offset - image.volume.data_offset) / 512 + 2);
    EXPECT_EQ(image.volume.fat[cluster], 0) << "cluster " << cluster << " was not free";
  }
  ASSERT_EQ(plan.undo.size(), plan.metadata.size());
  write_plan(image, plan.data);
  write_plan(image, plan.metadata);

  Image after;
  open_image(image.bytes, after);
  EXPECT_EQ(read_file(after, {"mac", "old.mac"}), std::string(1000, 'N'));
  EXPECT_EQ(read_file(after, {"mac", "smpl.mbc"}), "binary");
  EXPECT_EQ(after.volume.fat[3], 0);  // The old chain is free again.
  EXPECT_EQ(after.volume.fat[4], 0);
  // Both FAT copies agree.
  EXPECT_EQ(after.bytes.substr(TestVolume::fat_at, 512), after.bytes.substr(TestVolume::fat_at + 512, 512));
  // The replaced file keeps its slot (the long-name piece before it stays
  // its own); the new file takes the next free one. Compared whole.
  std::string old_entry("OLD     MAC\x20\0\0\0\0\0\0\0\0\0\0\xD5\x4B\x23\x5E\x05\0\xE8\x03\0\0", 32);
  // Time 0x4BD5 and date 0x5E23 lie low byte first from byte 22. The first cluster is 5 because
  // the old data still held 3 and 4 during planning, and 0x03E8 is the size 1000.
  EXPECT_EQ(after.bytes.substr(TestVolume::cluster_at(2) + 3 * 32, 32), old_entry);
  std::string new_entry("SMPL    MBC\x20\0\0\xD5\x4B\x23\x5E\x23\x5E\0\0\xD5\x4B\x23\x5E\x07\0\x06\0\0\0",
                        32);
  // The 1000 bytes took clusters 5 and 6, so this file begins at 7. A new entry also gets its
  // creation stamp and access date, which the replaced entry keeps as they were, here zero.
  EXPECT_EQ(after.bytes.substr(TestVolume::cluster_at(2) + 4 * 32, 32), new_entry);
}

TEST(FatTransactionTest, RefusedSavesPlanNothing) {
  struct Row {
    const char* what;
    void (*prepare)(TestVolume&);
    SavedFile file;
    const char* reason;
  };
  const Row rows[] = {
      {"a full disk",
       [](TestVolume& v) {
         // Marks clusters 5 to 61 as used, so the four clusters that 2048 bytes need cannot be
         // found.
         for (std::uint16_t c = 5; c < 62; ++c) v.set_fat(c, 0xFFF);
       },
       {{}, "big.mac", std::string(2048, 'x')},
       "disk is full"},
      {"a full root directory",
       [](TestVolume& v) {
         // MAC is in slot 0, so these fill the root's 16 slots. The root is a fixed area and
         // cannot grow by a cluster as a subdirectory can.
         for (std::uint32_t slot = 1; slot < 16; ++slot) v.entry(0, slot, "FILLER  TXT", 0x20, 0, 0);
       },
       {{}, "new.mac", "x"},
       "root directory is full"},
      {"a missing directory", [](TestVolume&) {}, {{"nope"}, "new.mac", "x"}, "does not exist"},
      {"a directory of the name", [](TestVolume&) {}, {{}, "mac", "x"}, "directory holds"},
      {"a read-only file",
       [](TestVolume& v) { v.entry(2, 3, "OLD     MAC", 0x21, 3, 700); },
       {{"mac"}, "old.mac", "x"},
       "read-only"},
      {"a replaced file with a broken chain",
       [](TestVolume& v) { v.set_fat(4, 3); },
       {{"mac"}, "old.mac", "x"},
       "loops"},
      {"a name beyond 8.3", [](TestVolume&) {}, {{"mac"}, "settings.mac1", "x"}, "8.3"},
  };
  for (const Row& row : rows) {
    TestVolume built = macro_volume();
    row.prepare(built);
    Image image;
    open_image(built.bytes, image);
    SavePlan plan;
    std::string reason;
    EXPECT_FALSE(plan_save(image.image, image.disk, image.volume, {row.file}, stamp, plan, reason))
        << row.what;
    EXPECT_NE(reason.find(row.reason), std::string::npos) << row.what << ": " << reason;
    EXPECT_TRUE(plan.data.empty() && plan.metadata.empty()) << row.what;
    EXPECT_EQ(image.bytes, built.bytes) << row.what;
  }
}

// Both files of a pair new in a full directory: one added cluster holds
// both entries.
TEST(FatTransactionTest, AFullSubdirectoryGrowsByACluster) {
  TestVolume built = macro_volume();
  // A 512-byte cluster holds 16 entries and macro_volume uses slots 0 to 3, so no slot is left in
  // cluster 2.
  for (std::uint32_t slot = 4; slot < 16; ++slot) built.entry(2, slot, "FILLER  TXT", 0x20, 0, 0);
  Image image;
  open_image(built.bytes, image);
  SavePlan plan;
  std::string reason;
  std::vector<SavedFile> pair = {{{"mac"}, "new.mac", "fresh"}, {{"mac"}, "new.mbc", "binary"}};
  ASSERT_TRUE(plan_save(image.image, image.disk, image.volume, pair, stamp, plan, reason)) << reason;
  EXPECT_EQ(plan.data.size(), 3u);  // The directory's new cluster and one for each file.
  write_plan(image, plan.data);
  write_plan(image, plan.metadata);
  Image after;
  open_image(image.bytes, after);
  EXPECT_EQ(read_file(after, {"mac", "new.mac"}), "fresh");
  EXPECT_EQ(read_file(after, {"mac", "new.mbc"}), "binary");
  EXPECT_EQ(read_file(after, {"mac", "old.mac"}), std::string(512, 'o') + std::string(188, 'p'));
}

// A kill after any write of the save: the next open rolls the journal
// back, and the image is the old state; after the last write it is the
// new one. The journal itself cut short means no metadata was written.
TEST(FatTransactionTest, EveryCutOfTheSaveRollsBackToTheOldState) {
  Image before;
  open_image(macro_volume().bytes, before);
  std::vector<SavedFile> files = {{{"mac"}, "old.mac", std::string(900, 'N')}, {{}, "smpl.mbc", "binary"}};
  SavePlan plan;
  std::string reason;
  ASSERT_TRUE(plan_save(before.image, before.disk, before.volume, files, stamp, plan, reason)) << reason;
  // The journal is encoded before anything is written, from the bytes that the metadata will
  // replace.
  std::vector<UndoRecord> records;
  for (const DiskWrite& undo : plan.undo)
    ASSERT_TRUE(undo_records(before.disk, undo.offset, undo.bytes, records));
  std::string journal = encode_undo_journal(records);
  std::vector<ImageRun> volume;
  ASSERT_TRUE(volume_runs(before.disk, before.volume, volume));

  // cut is the number of metadata writes that got through. At 0 only the data are on the disk; at
  // metadata.size() the save is complete but its journal is still rolled back.
  for (std::size_t cut = 0; cut <= plan.metadata.size(); ++cut) {
    Image image;
    open_image(before.bytes, image);
    write_plan(image, plan.data);
    std::vector<DiskWrite> written(plan.metadata.begin(), plan.metadata.begin() + static_cast<long>(cut));
    write_plan(image, written);
    ASSERT_EQ(roll_back(image.image, volume, journal, reason), Rollback::done) << reason;
    Image reopened;
    open_image(image.bytes, reopened);
    EXPECT_EQ(read_file(reopened, {"mac", "old.mac"}), std::string(512, 'o') + std::string(188, 'p')) << cut;
    // A search from position 0 matches only at the start of the text, so this asks that the new
    // file cannot be read.
    EXPECT_EQ(read_file(reopened, {"smpl.mbc"}).rfind("(unreadable", 0), 0u) << cut;
    // With the old FAT back, the clusters written as data count as free again, whatever bytes they
    // now hold.
    EXPECT_EQ(reopened.volume.fat, before.volume.fat) << cut;
  }
}

}  // namespace
