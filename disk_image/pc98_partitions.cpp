/*
 * Turns the partition table in sector 1 of a disk into byte ranges and picks the one to use.
 * read_partition_table passes each used entry to entry_range, which converts cylinder, head and
 * sector by the disk's geometry and drops entries that do not fit it. choose_partition then works
 * on the surviving list alone. An empty list counts as failure, which lets a caller that guesses
 * geometries go on to the next guess.
 */
#include "disk_image/pc98_partitions.h"

namespace {

constexpr std::size_t entry_bytes = 32;

bool entry_range(const char* e, const Disk& disk, std::uint64_t& offset, std::uint64_t& size) {
  std::uint64_t heads = disk.heads, sectors = disk.sectors_per_track;
  auto byte = [e](int i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(e[i])); };
  std::uint64_t start_s = byte(8), start_h = byte(9), start_c = le16(e + 10);
  std::uint64_t end_s = byte(12), end_h = byte(13), end_c = le16(e + 14);
  // Heads and sectors count from 0, so a value equal to the limit is already outside.
  if (start_s >= sectors || start_h >= heads || end_s >= sectors || end_h >= heads) return false;
  std::uint64_t start = (start_c * heads + start_h) * sectors + start_s;
  // The end is exclusive. With 4 heads of 32 sectors, start cylinder 16 gives sector 2048, and end
  // cylinder 319 with head and sector 0 gives 320 * 128 = 40960.
  std::uint64_t end = (end_s == 0 && end_h == 0) ? (end_c + 1) * heads * sectors
                                                 : (end_c * heads + end_h) * sectors + end_s + 1;
  std::uint64_t disk_sectors = disk.size / disk.sector_size;
  // Sector 0 and 1 hold the IPL and this table.
  if (start < 2 || end <= start || start >= disk_sectors) return false;
  if (end > disk_sectors) end = disk_sectors;
  offset = start * disk.sector_size;
  size = (end - start) * disk.sector_size;
  return true;
}

}  // namespace

bool Partition::fat() const {
  // Bit 7 only marks the partition active: 0x91 and 0x11 are the same kind.
  std::uint8_t kind = sid & 0x7F;
  return kind == 0x01 || kind == 0x11 || kind == 0x21 || kind == 0x61;
}

bool Partition::fat32() const { return (sid & 0x7F) == 0x61; }

bool read_partition_table(const ImageFile& image, const Disk& disk, std::vector<Partition>& partitions) {
  partitions.clear();
  // Zero heads or sectors mean an unknown geometry, under which no entry can be converted.
  if (disk.heads == 0 || disk.sectors_per_track == 0 || disk.size < 2 * std::uint64_t{disk.sector_size})
    return false;
  // Eight entries fill a 256-byte sector, sixteen fill 512 bytes.
  std::size_t count = disk.sector_size < 512 ? 8 : 16;
  std::string table(count * entry_bytes, '\0');
  if (!read_disk(image, disk, disk.sector_size, table.data(), table.size())) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const char* e = table.data() + i * entry_bytes;
    Partition p;
    // The number comes from the slot, so empty or dropped entries before it do not shift it.
    p.number = static_cast<int>(i) + 1;
    p.mid = static_cast<std::uint8_t>(e[0]);
    p.sid = static_cast<std::uint8_t>(e[1]);
    if ((p.mid & 0x7F) == 0 && p.sid == 0) continue;
    if (!entry_range(e, disk, p.offset, p.size)) continue;
    partitions.push_back(p);
  }
  return !partitions.empty();
}

bool choose_partition(const std::vector<Partition>& partitions, int number, Partition& chosen,
                      std::string& reason) {
  const Partition* first_fat = nullptr;
  for (const Partition& p : partitions) {
    if (number > 0 && p.number == number) {
      chosen = p;
      if (!p.fat())
        return (reason = "partition " + std::to_string(number) + " is not a FAT partition"), false;
      return true;
    }
    // An active partition wins even after an inactive FAT one, so the first FAT entry is only
    // remembered until the loop ends.
    if (number == 0 && p.fat() && p.active()) {
      chosen = p;
      return true;
    }
    if (p.fat() && first_fat == nullptr) first_fat = &p;
  }
  if (number > 0) return (reason = "the partition table has no partition " + std::to_string(number)), false;
  if (first_fat == nullptr) return (reason = "the partition table holds no FAT partition"), false;
  chosen = *first_fat;
  return true;
}
