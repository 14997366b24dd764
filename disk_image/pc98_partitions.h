#pragma once
// The PC-98 partition table: sector 1 of a hard disk (sector 0 holds the
// IPL, "IPL1" at offset 4) holds up to 16 entries of 32 bytes, 8 when
// sectors are 256 bytes:
//   0 mid (0x20 data, 0x21-0x2F system; bit 7 bootable)
//   1 sid (bit 7 active; 0x01 FAT12, 0x11 FAT16 < 32 MB, 0x21 FAT16,
//     0x61 FAT32)
//   8 start sector, 9 start head, 10 u16 start cylinder
//   12 end sector, 13 end head, 14 u16 end cylinder (the partition runs
//      to the end of that cylinder when end head and sector are 0)
//   16-31 name
// Sectors count from 0 in the disk's own geometry:
// (C * heads + H) * sectors + S.
#include <cstdint>
#include <string>
#include <vector>

#include "disk_image/container.h"

struct Partition {
  int number = 0;  // The entry's place in the table, from 1.
  std::uint8_t mid = 0, sid = 0;
  std::uint64_t offset = 0, size = 0;  // Bytes of the disk.
  bool active() const { return (sid & 0x80) != 0; }
  bool fat() const;  // A FAT12/16 or FAT32 system id.
  bool fat32() const;
};

// The used entries of the table, with their byte ranges in the disk's
// geometry (the disk's heads and sectors per track must be known). False
// when sector 1 holds no plausible table.
bool read_partition_table(const ImageFile& image, const Disk& disk, std::vector<Partition>& partitions);
// The partition a drive uses: number (from 1) when given, else the first
// active FAT partition, else the first FAT partition. False, with reason,
// when there is none.
bool choose_partition(const std::vector<Partition>& partitions, int number, Partition& chosen,
                      std::string& reason);
