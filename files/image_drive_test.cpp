/*
 * Exercises image drives mostly through the general file functions, on a small FAT12 volume
 * written to a scratch file and mapped as C:. The fixture writes a fresh image and sets the
 * variable for each test. reset_scripted_host drops the opened drive, so a reset in the middle of
 * a test makes the next access read the image file again. Several tests compare the raw image
 * bytes or look for the journal beside it, to check what a save or a refusal left on the host.
 */
#include "files/image_drive.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "disk_image/fat_test_support.h"
#include "disk_image/undo_journal.h"
#include "files/files.h"
#include "hosts/scripted/scripted_host.h"
#include "tests/unit_support.h"
#include "texts.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// \HVQ\HVQ.CFG and \HVQ\MAC\ on a small FAT12 image mapped as drive C:.
TestVolume hvq_volume() {
  // Cluster 2 holds the directory HVQ, 3 its HVQ.CFG and 4 the directory MAC. The first argument
  // of entry is the directory's cluster, with 0 for the root, which is also why the ".." of HVQ
  // points to 0.
  TestVolume v;
  v.entry(0, 0, "HVQ", 0x10, 2, 0);
  v.chain({2});
  v.entry(2, 0, ".", 0x10, 2, 0);
  v.entry(2, 1, "..", 0x10, 0, 0);
  // Names on the volume are padded to 8 and 3 characters without a dot. The size of 40 counts the
  // whole text below, including the 0x1A byte and "gone" after it.
  v.entry(2, 2, "HVQ     CFG", 0x20, 3, 40);
  v.entry(2, 3, "MAC", 0x10, 4, 0);
  v.chain({3});
  v.chain({4});
  v.entry(4, 0, ".", 0x10, 4, 0);
  v.entry(4, 1, "..", 0x10, 2, 0);
  v.fill(3, "macrodirectory c:\\hvq\\mac\r\nsend x\r\n\x1Agone");
  return v;
}

class ImageDriveTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_host();
    put_file(image, hvq_volume().bytes);
    ::setenv("VUSK_DRIVE_C", image.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VUSK_DRIVE_C");
    ::unsetenv("VUSK_PARTITION_C");
    // Run after the variables are gone, so that no drive stays open for the next test.
    reset_scripted_host();
  }
  std::string lines_of(std::string_view dos_path) {
    // Each line read is followed by "|", so "a|b|" is two lines. A file that cannot be opened
    // gives a text no file here contains.
    InputFile* file = open_text_file(dos_path);
    if (file == nullptr) return "(not opened)";
    std::string all;
    LineText line;
    while (read_text_line(file, line) == LineRead::line) all += std::string(line.view()) + "|";
    close_text_file(file);
    return all;
  }
  bool save_pair(std::string_view mac, std::string_view mbc) {
    OutputFile first, second;
    begin_file_pair();
    // The chain stops at the first step that fails, and the files after it are not created.
    bool ok = create_file(first, "c:\\hvq\\mac\\smpl.MAC", FilePrivacy::password) && write_file(first, mac) &&
              finish_file(first) && create_file(second, "c:\\hvq\\mac\\smpl.MBC", FilePrivacy::password) &&
              write_file(second, mbc) && finish_file(second);
    LineText failed;
    // place_file_pair stands before ok so that it runs even after a failed step and ends the pair
    // begun above.
    return place_file_pair(failed) && ok;
  }

  // Must stay above image, whose initializer calls scratch.host.
  ScratchDirectory scratch;
  std::string image = scratch.host("hdd.hdm");
};

TEST_F(ImageDriveTest, ReadsFilesInsideTheImage) {
  // The text ends at the 0x1A byte, so "gone" does not appear although the file's size covers it.
  EXPECT_EQ(lines_of("c:\\hvq\\hvq.cfg"), "macrodirectory c:\\hvq\\mac|send x|");
  // "MAC\.." cancels out to HVQ, and names match in either case.
  EXPECT_EQ(lines_of("C:\\HVQ\\MAC\\..\\Hvq.Cfg"), "macrodirectory c:\\hvq\\mac|send x|");
  EXPECT_TRUE(is_existing_file("c:\\hvq\\hvq.cfg"));
  EXPECT_FALSE(is_existing_file("c:\\hvq\\mac"));  // A directory.
  EXPECT_FALSE(is_existing_file("c:\\hvq\\none.cfg"));
  EXPECT_EQ(lines_of("c:\\hvq\\none.cfg"), "(not opened)");
}

TEST_F(ImageDriveTest, CurrentDirectoryInsideTheImage) {
  ImageDrive* drive = image_drive('c');
  ASSERT_NE(drive, nullptr);
  ASSERT_TRUE(set_image_current_directory(*drive, {"HVQ"}));
  LineText here;
  ASSERT_TRUE(current_directory(here));
  EXPECT_EQ(here.view(), "C:\\HVQ");
  // The first two paths are relative to C:\HVQ and the third starts at the root; all three lead to
  // the same file.
  EXPECT_TRUE(is_existing_file("hvq.cfg"));
  EXPECT_TRUE(is_existing_file("c:hvq.cfg"));
  EXPECT_TRUE(is_existing_file("\\hvq\\hvq.cfg"));
  // A rooted path ignores the current directory, and the root holds no HVQ.CFG.
  EXPECT_FALSE(is_existing_file("c:\\hvq.cfg"));
  LineText absolute;
  ASSERT_TRUE(absolute_path("mac\\smpl.mac", absolute));
  // The current directory appears in the volume's spelling and the rest as typed. The file need
  // not exist: nothing has saved smpl.mac here.
  EXPECT_EQ(absolute.view(), "C:\\HVQ\\mac\\smpl.mac");
  // The last name is a file, so it cannot become the current directory.
  EXPECT_FALSE(set_image_current_directory(*drive, {"HVQ", "HVQ.CFG"}));
}

TEST_F(ImageDriveTest, SavesThePairAndReadsItBack) {
  ASSERT_TRUE(save_pair("settings\r\n", "binary"));
  using Told = std::vector<std::pair<std::string, std::string>>;
  // The host is told the names without the drive, along with the full contents.
  EXPECT_EQ(files_told_saved_into_image(),
            (Told{{"hvq\\mac\\smpl.MAC", "settings\r\n"}, {"hvq\\mac\\smpl.MBC", "binary"}}));
  EXPECT_EQ(lines_of("c:\\hvq\\mac\\smpl.mac"), "settings|");
  EXPECT_EQ(lines_of("c:\\hvq\\mac\\SMPL.MBC"), "binary|");
  // Both names exist by now, so this save has to replace files, not just add them.
  ASSERT_TRUE(save_pair("second\r\n", "again"));
  reset_scripted_host();  // Opened afresh from the file.
  EXPECT_EQ(lines_of("c:\\hvq\\mac\\smpl.mac"), "second|");
  // A completed save removes its journal as its last step.
  EXPECT_FALSE(std::filesystem::exists(scratch.host(".hdd.hdm.vusk-undo")));
}

// The emulator ran between the reads of this run and its save: the save
// goes by the image as it is then, not as it was read.
TEST_F(ImageDriveTest, ASaveSeesWhatWasWrittenSinceTheRead) {
  // This read opens the image and loads its FAT, in which cluster 5 is still free.
  EXPECT_EQ(lines_of("c:\\hvq\\hvq.cfg"), "macrodirectory c:\\hvq\\mac|send x|");
  TestVolume written;
  written.bytes = read_file(image);
  // Cluster 5 now belongs to EMU.TXT. A save that trusted the FAT loaded earlier could hand it out
  // again and overwrite "emu"; read_held_volume prevents that by loading the FAT again once the
  // image is held.
  written.chain({5});
  written.entry(0, 1, "EMU     TXT", 0x20, 5, 3);
  written.fill(5, "emu");
  put_file(image, written.bytes);
  ASSERT_TRUE(save_pair("settings\r\n", "binary"));
  reset_scripted_host();
  EXPECT_EQ(lines_of("c:\\emu.txt"), "emu|");
  EXPECT_EQ(lines_of("c:\\hvq\\mac\\smpl.mbc"), "binary|");
}

// Another descriptor open on the image, as an emulator keeps it: no lease.
TEST_F(ImageDriveTest, AHeldImageIsNotWritten) {
  std::string before = read_file(image);
  for (bool with_flock : {false, true}) {
    // Even a read-only descriptor in this same process is enough for the kernel to refuse a write
    // lease.
    int held = ::open(image.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    if (with_flock) {
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    EXPECT_FALSE(save_pair("settings\r\n", "binary")) << with_flock;
    ::close(held);
    // hold_image asks for the lease before the flock, so both rounds fail at the lease and give
    // the same reason.
    EXPECT_EQ(image_failure, "the image is in use: close the emulator or eject the disk");
    EXPECT_EQ(read_file(image), before);
    EXPECT_TRUE(files_told_saved_into_image().empty());
  }
}

TEST_F(ImageDriveTest, AJournalLeftIsRolledBackAtTheOpening) {
  std::string bytes = read_file(image);
  std::string changed = bytes;
  // The first byte of the root directory is the H of HVQ, so the directory now reads XVQ. The
  // journal below holds the old byte for that offset.
  changed[TestVolume::root_at] = 'X';  // As a save killed half way left it.
  put_file(image, changed);
  put_file(scratch.host(".hdd.hdm.vusk-undo"), encode_undo_journal({{TestVolume::root_at, "H"}}));
  // The lookup opens the image, which rolls the journal back before the FAT is loaded; without
  // that, HVQ would not be found.
  EXPECT_TRUE(is_existing_file("c:\\hvq\\hvq.cfg"));
  EXPECT_EQ(read_file(image), bytes);
  EXPECT_FALSE(std::filesystem::exists(scratch.host(".hdd.hdm.vusk-undo")));
}

TEST_F(ImageDriveTest, RefusedImagesSayWhy) {
  struct Row {
    const char* what;
    std::string bytes;
    const char* partition;
    // Only a part of the expected line, searched for in the console output.
    const char* reason;
  };
  std::string fat32 = hvq_volume().bytes;
  // In the boot sector a 16-bit FAT size of 0 at offset 22, with the size given as 32 bits at
  // offset 36, marks a FAT32 volume.
  put_le16(fat32.data() + 22, 0);
  put_le32(fat32.data() + 36, 1);
  const Row rows[] = {
      {"FAT32", fat32, "", "FAT32"},
      {"unknown", std::string(4096, 'x'), "", "not a known disk image"},
      {"a partition number without a table", hvq_volume().bytes, "2", "partition"},
      {"a partition number out of range", hvq_volume().bytes, "17", "VUSK_PARTITION_C must be"},
  };
  for (const Row& row : rows) {
    // Needed in each round: the mapping stays the same, so image_drive would otherwise return the
    // previous row's drive. An empty partition value counts as unset.
    reset_scripted_host();
    put_file(image, row.bytes);
    ::setenv("VUSK_PARTITION_C", row.partition, 1);
    EXPECT_EQ(open_text_file("c:\\hvq\\hvq.cfg"), nullptr) << row.what;
    describe_file_failure("c:\\hvq\\hvq.cfg");
    std::string console = captured_console();
    EXPECT_NE(console.find(row.reason), std::string::npos) << row.what << ": " << console;
    EXPECT_NE(console.find(std::string(texts::image_file_described_2) + image), std::string::npos)
        << row.what;
    // A refused image must be left byte for byte as it was.
    EXPECT_EQ(read_file(image), row.bytes) << row.what;
  }
}

// --cd and its directory are the host's: never arguments of the program.
TEST_F(ImageDriveTest, TheCurrentDirectoryOption) {
  struct Row {
    std::initializer_list<const char*> words;
    std::vector<std::string> arguments;
    const char* current;  // "": the option names no directory.
  };
  // Of two options the last one counts. A file or a missing name as the directory makes the change
  // fail, yet the option is still taken out of the arguments.
  const Row rows[] = {
      {{"vusk", "--cd", "c:\\hvq", "-C", "smpl"}, {"-C", "smpl"}, "C:\\HVQ"},
      {{"vusk", "-C", "--cd=c:/hvq/mac", "smpl"}, {"-C", "smpl"}, "C:\\HVQ\\MAC"},
      {{"vusk", "--cd", "c:\\hvq", "--cd", "c:\\"}, {}, "C:\\"},
      {{"vusk", "--cd", "c:\\hvq\\hvq.cfg"}, {}, ""},
      {{"vusk", "--cd", "c:\\none"}, {}, ""},
      {{"vusk", "smpl", "--cd"}, {"smpl", "--cd"}, "Z:\\"},  // No directory follows: an argument.
  };
  for (const Row& row : rows) {
    reset_scripted_host();
    set_arguments(row.words);
    std::vector<std::string> arguments;
    for (int i = 1; i <= argument_count(); ++i) {
      LineText text;
      ASSERT_TRUE(argument_text(i, text));
      arguments.emplace_back(text.view());
    }
    // The label is the first word after the program's name, so each row needs at least two words.
    EXPECT_EQ(arguments, row.arguments) << *(row.words.begin() + 1);
    LineText named, here;
    bool changed = change_to_named_directory(named);
    EXPECT_EQ(changed, *row.current != '\0') << named.view();
    // In the Z: row the change must succeed, but the directory itself is not compared.
    if (changed && std::string_view(row.current) != "Z:\\") {
      ASSERT_TRUE(current_directory(here));
      EXPECT_EQ(here.view(), std::string_view(row.current));
    }
  }
}

}  // namespace
