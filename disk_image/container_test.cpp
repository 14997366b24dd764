/*
 * Builds small disk images in memory, has read_container recognise them, and checks the geometry
 * it reports or the reason it gives for refusing. Header images start as zeros with a few fields
 * set, so a field not set reads as 0. The d88 tests share small_d88, which one reads and writes
 * through the sector map and the other damages one field at a time. The last test covers both ends
 * of an image: bytes past the file and bytes past the disk.
 */
#include "disk_image/container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// fill is a plain function pointer, so the lambdas passed here cannot capture anything. file_size
// must cover every offset that fill writes to.
std::string header_image(std::size_t file_size, void (*fill)(char*)) {
  std::string bytes(file_size, '\0');
  fill(bytes.data());
  return bytes;
}

// An hdi of 100 cylinders of 8 x 33 sectors of 256 bytes, of which the
// file holds only the first few (a grown image).
void grown_hdi_header(char* h) {
  // The data size at 0x0C stays 0, which try_hdi takes as not given. The geometry alone makes the
  // disk 100 * 8 * 33 * 256 = 6758400 bytes, while a file of 8192 bytes has room for 4096 of them.
  put_le32(h + 0x08, 4096);
  put_le32(h + 0x10, 256);
  put_le32(h + 0x14, 33);
  put_le32(h + 0x18, 8);
  put_le32(h + 0x1C, 100);
}

// One image and the Disk fields expected from it. heads and sectors are 0 where the container does
// not tell its geometry.
struct ContainerRow {
  const char* what;
  std::string bytes;
  Container container;
  std::uint64_t data_offset, size;
  std::uint32_t sector_size, heads, sectors;
};

// The raw rows use filler other than 0 so that they cannot pass for an hdi, whose first word is 0.
// The 0xCB row also shows the thd size test at work: 0xCBCB reads as 52171 cylinders, but 40960
// bytes are fewer than the 67840 a thd needs for its header and one cylinder.
TEST(ContainerTest, RecognisesEachHeaderAndRawSize) {
  const ContainerRow rows[] = {
      {"hdi",
       header_image(4096 + 8 * 17 * 512 * 4,
                    [](char* h) {
                      put_le32(h + 0x08, 4096);
                      // A data size that is given must equal the geometry's product, here 4 * 8 *
                      // 17 * 512 = 278528.
                      put_le32(h + 0x0C, 8 * 17 * 512 * 4);
                      put_le32(h + 0x10, 512);
                      put_le32(h + 0x14, 17);
                      put_le32(h + 0x18, 8);
                      put_le32(h + 0x1C, 4);
                    }),
       Container::hdi, 4096, 8 * 17 * 512 * 4, 512, 8, 17},
      {"grown hdi: the file is shorter than its disk", header_image(8192, grown_hdi_header), Container::hdi,
       4096, 8 * 33 * 256 * 100, 256, 8, 33},
      {"grown hdi whose last written bytes read like a VHD footer: its header decides",
       header_image(8192,
                    [](char* h) {
                      grown_hdi_header(h);
                      std::memcpy(h + 8192 - 512, "conectix", 8);
                      std::memcpy(h + 8192 - 512 + 0x3C, "\0\0\0\3", 4);
                    }),
       Container::hdi, 4096, 8 * 33 * 256 * 100, 256, 8, 33},
      {"nhd",
       header_image(0x200 + 4 * 32 * 512,
                    [](char* h) {
                      // 15 bytes, so that the closing NUL, which try_nhd compares too, is written
                      // with the name.
                      std::memcpy(h, "T98HDDIMAGE.R0", 15);
                      put_le32(h + 0x110, 0x200);
                      put_le32(h + 0x114, 1);
                      put_le16(h + 0x118, 4);
                      put_le16(h + 0x11A, 32);
                      put_le16(h + 0x11C, 512);
                    }),
       Container::nhd, 0x200, 4 * 32 * 512, 512, 4, 32},
      {"Virtual98",
       header_image(220 + 8 * 17 * 512 * 2,
                    [](char* h) {
                      std::memcpy(h, "VHD1.00", 7);
                      put_le16(h + 0x8E, 512);
                      h[0x90] = 17;
                      h[0x91] = 8;
                      put_le16(h + 0x92, 2);
                    }),
       Container::vhd98, 220, 8 * 17 * 512 * 2, 512, 8, 17},
      {"2HD raw", std::string(1261568, '\xE5'), Container::raw_floppy, 0, 1261568, 1024, 2, 8},
      {"1.44 MB raw", std::string(1474560, '\xF6'), Container::raw_floppy, 0, 1474560, 512, 2, 18},
      {"raw disk of another size", std::string(40960, '\xCB'), Container::raw_disk, 0, 40960, 512, 0, 0},
  };
  for (const ContainerRow& row : rows) {
    std::string bytes = row.bytes;
    ImageFile image = string_image(bytes);
    Disk disk;
    std::string reason;
    // Stops at the first image not recognised, since the fields of disk would mean nothing then;
    // the checks below go on after a mismatch.
    ASSERT_TRUE(read_container(image, disk, reason)) << row.what << ": " << reason;
    EXPECT_EQ(disk.container, row.container) << row.what;
    EXPECT_EQ(disk.data_offset, row.data_offset) << row.what;
    EXPECT_EQ(disk.size, row.size) << row.what;
    EXPECT_EQ(disk.sector_size, row.sector_size) << row.what;
    EXPECT_EQ(disk.heads, row.heads) << row.what;
    EXPECT_EQ(disk.sectors_per_track, row.sectors) << row.what;
  }
}

// The fixed image is 8192 bytes of data and a 512-byte footer, and only the data may count as
// disk.
TEST(ContainerTest, FixedVhdIsItsDataAndDynamicIsRefused) {
  std::string fixed(8192 + 512, '\x11');
  std::memcpy(fixed.data() + 8192, "conectix", 8);
  // The type field is big-endian, unlike the other containers' fields, so the 2 for a fixed disk
  // goes in its last byte.
  std::memcpy(fixed.data() + 8192 + 0x3C, "\0\0\0\2", 4);
  ImageFile image = string_image(fixed);
  Disk disk;
  std::string reason;
  ASSERT_TRUE(read_container(image, disk, reason)) << reason;
  EXPECT_EQ(disk.container, Container::vhd_fixed);
  EXPECT_EQ(disk.size, 8192u);

  struct Refused {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string dynamic(4096, '\0');
  std::memcpy(dynamic.data(), "conectix", 8);
  std::string differencing = fixed;
  // 0x3F is the low byte of the type at 0x3C, so this turns type 2 into 4 and leaves the rest of
  // the footer as it was.
  differencing[8192 + 0x3F] = 4;
  const Refused refused[] = {
      {"dynamic VHD", dynamic, "dynamic VHD"},
      {"differencing VHD", differencing, "differencing VHD"},
      {"too small", std::string(512, '\0'), "too small"},
  };
  for (const Refused& row : refused) {
    std::string bytes = row.bytes;
    ImageFile refused_image = string_image(bytes);
    // disk and reason are reused from row to row; read_container clears reason first, so an
    // earlier row's text cannot satisfy the next check.
    EXPECT_FALSE(read_container(refused_image, disk, reason)) << row.what;
    EXPECT_NE(reason.find(row.reason), std::string::npos) << row.what << ": " << reason;
  }
}

// A d88 floppy of two tracks of three 256-byte sectors, stored out of
// order (R 1, 3, 2): sectors are found by their headers.
std::string small_d88() {
  std::string bytes(0x2B0, '\0');
  bytes[0x1B] = 0x20;
  for (int track = 0; track < 2; ++track) {
    // The track starts where the bytes end so far: 688 for the first, and 688 + 3 * (16 + 256) =
    // 1504 for the second. data() is fetched anew each time because append may move the string.
    put_le32(bytes.data() + 0x20 + 4 * track, static_cast<std::uint32_t>(bytes.size()));
    for (int record : {1, 3, 2}) {
      char header[16] = {};
      header[0] = 0;
      // The track number serves as the head, so both tracks belong to cylinder 0 and the disk has
      // one cylinder.
      header[1] = static_cast<char>(track);
      header[2] = static_cast<char>(record);
      header[3] = 1;  // 256 bytes.
      put_le16(header + 4, 3);
      put_le16(header + 0x0E, 256);
      bytes.append(header, 16);
      // The letter follows the sector's place on the disk, not in the file: track 1, record 2
      // gives 'a' + 3 + 2 - 1 = 'e'. Read in disk order, the sectors spell "abcdef".
      bytes.append(256, static_cast<char>('a' + track * 3 + record - 1));
    }
  }
  // Must come last: try_d88 takes the file for a d88 only when this size equals the file's
  // exactly.
  put_le32(bytes.data() + 0x1C, static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

TEST(ContainerTest, D88SectorsByTheirHeaders) {
  std::string bytes = small_d88();
  ImageFile image = string_image(bytes);
  Disk disk;
  std::string reason;
  ASSERT_TRUE(read_container(image, disk, reason)) << reason;
  EXPECT_EQ(disk.container, Container::d88);
  EXPECT_EQ(disk.size, 6u * 256);
  std::string all(disk.size, '\0');
  ASSERT_TRUE(read_disk(image, disk, 0, all.data(), all.size()));
  std::string expected;
  for (char c : std::string("abcdef")) expected.append(256, c);
  EXPECT_EQ(all, expected);
  // A write across two sectors lands in both, wherever they are stored.
  ASSERT_TRUE(write_disk(image, disk, 256 + 250, "0123456789AB"));
  ASSERT_TRUE(read_disk(image, disk, 0, all.data(), all.size()));
  // The 12 bytes cross from record 2 into record 3, which is stored before it. The first 6 land at
  // file offset 1248 + 250, the other 6 at 976.
  EXPECT_EQ(all.substr(256 + 250, 12), "0123456789AB");
  // The rest of the first sector must keep its old bytes.
  EXPECT_EQ(all.substr(256, 250), std::string(250, 'b'));
}

TEST(ContainerTest, MalformedD88IsRefused) {
  struct Row {
    const char* what;
    void (*damage)(std::string&);
  };
  // Offsets from 0x2B0 lie in the first sector's header, and 0x24 is the second track's offset.
  // The last row turns the second stored header's record 3 into 1: each header is still valid by
  // itself, so only the slot check in try_d88 can notice.
  const Row rows[] = {
      {"a track offset past the end", [](std::string& b) { put_le32(b.data() + 0x24, 0x7FFFFFF0); }},
      {"a data length that is not 128 << N", [](std::string& b) { put_le16(b.data() + 0x2B0 + 0x0E, 300); }},
      {"a sector count of 0", [](std::string& b) { put_le16(b.data() + 0x2B0 + 4, 0); }},
      {"R 0", [](std::string& b) { b[0x2B0 + 2] = 0; }},
      {"two sectors with one address", [](std::string& b) { b[0x2B0 + 16 + 256 + 2] = 1; }},
  };
  for (const Row& row : rows) {
    std::string bytes = small_d88();
    // The damage keeps the length, so the size field still matches and the image is still taken
    // for a d88.
    row.damage(bytes);
    ImageFile image = string_image(bytes);
    Disk disk;
    std::string reason;
    EXPECT_FALSE(read_container(image, disk, reason)) << row.what;
    // The reason must name d88, which shows that the image was recognised and refused as one.
    EXPECT_NE(reason.find("d88"), std::string::npos) << row.what << ": " << reason;
  }
}

TEST(ContainerTest, BytesPastTheFileReadAsZeros) {
  std::string bytes(1024, 'x');
  ImageFile image = string_image(bytes);
  char got[8];
  ASSERT_TRUE(read_image(image, 1020, got, sizeof got));
  // The explicit length keeps the zeros, where a plain literal would end at the first. Bytes 1020
  // to 1023 come from the file, the other 4 lie past its end.
  EXPECT_EQ(std::string(got, 8), std::string("xxxx\0\0\0\0", 8));
  Disk disk{Container::raw_disk, 0, 1024, 512, 0, 0, {}};
  std::vector<ImageRun> runs;
  // 1000 + 25 is one byte more than the disk's 1024. Reading as zeros is for a file shorter than
  // its disk, not for addresses outside the disk.
  EXPECT_FALSE(disk_runs(disk, 1000, 25, runs));  // Past the disk: never reached.
}

}  // namespace
