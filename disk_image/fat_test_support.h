#pragma once
// A small FAT12 volume built byte by byte for the room's tests: 512-byte
// sectors, one sector a cluster, one reserved sector, two FATs of one
// sector, 16 root entries, 64 sectors (60 clusters), the boot sector at
// byte 0 as on a floppy. Helpers set FAT entries in both copies, put
// directory entries and fill clusters.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "disk_image/image_file.h"

struct TestVolume {
  static constexpr std::uint32_t sector = 512;
  static constexpr std::uint32_t fat_at = 512, root_at = 1536, data_at = 2048;
  std::string bytes = std::string(64 * sector, '\0');

  TestVolume() {
    char* b = bytes.data();
    std::memcpy(b, "\xEB\x3C\x90TESTFAT ", 11);
    put_le16(b + 11, sector);
    b[13] = 1;
    put_le16(b + 14, 1);
    b[16] = 2;
    put_le16(b + 17, 16);
    put_le16(b + 19, 64);
    b[21] = static_cast<char>(0xF8);
    put_le16(b + 22, 1);
    set_fat(0, 0xFF8);
    set_fat(1, 0xFFF);
  }
  // Entry n of both FAT copies.
  void set_fat(std::uint32_t n, std::uint16_t value) {
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
      char* at = bytes.data() + fat_at + copy * sector + n * 3 / 2;
      std::uint16_t pair = le16(at);
      pair = n % 2 == 0 ? static_cast<std::uint16_t>((pair & 0xF000) | value)
                        : static_cast<std::uint16_t>((pair & 0x000F) | value << 4);
      put_le16(at, pair);
    }
  }
  // A chain of clusters, first to last, in the FAT.
  void chain(std::initializer_list<std::uint16_t> clusters) {
    const std::uint16_t* c = clusters.begin();
    for (; c + 1 != clusters.end(); ++c) set_fat(*c, c[1]);
    set_fat(*c, 0xFFF);
  }
  static constexpr std::uint64_t cluster_at(std::uint32_t cluster) {
    return data_at + (cluster - 2) * sector;
  }
  // A directory entry: slot n of the root (directory 0) or of a directory's first cluster.
  void entry(std::uint32_t directory, std::uint32_t slot, std::string_view name11, std::uint8_t attributes,
             std::uint16_t first, std::uint32_t size) {
    char* at = bytes.data() + (directory == 0 ? root_at : cluster_at(directory)) + slot * 32;
    std::memset(at, ' ', 11);
    std::memcpy(at, name11.data(), name11.size() < 11 ? name11.size() : 11);
    at[11] = static_cast<char>(attributes);
    put_le16(at + 26, first);
    put_le32(at + 28, size);
  }
  void fill(std::uint32_t cluster, std::string_view data) {
    std::memcpy(bytes.data() + cluster_at(cluster), data.data(), data.size());
  }
};
