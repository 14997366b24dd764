#include "disk_image/volume_location.h"

#include "disk_image/pc98_partitions.h"

#include <string_view>

namespace {

// Geometries of raw hard disks, whose container does not say: an
// emulator's own 8 x 17, parted's 4 x 32 for an image file, and others
// seen on PC-98 disks.
struct Geometry {
  std::uint32_t heads, sectors;
};
constexpr Geometry raw_geometries[] = {{8, 17},  {4, 32},  {8, 32}, {16, 63},
                                       {16, 17}, {15, 17}, {6, 17}, {16, 32}};

bool volume_in_partition(const ImageFile& image, const Disk& disk, int number, FatVolume& volume,
                         std::string& reason) {
  std::vector<Partition> partitions;
  if (!read_partition_table(image, disk, partitions)) return false;
  Partition chosen;
  if (!choose_partition(partitions, number, chosen, reason)) return false;
  if (chosen.fat32()) return (reason = "a FAT32 partition (only FAT12 and FAT16 can be used)"), false;
  return read_fat_boot_sector(image, disk, chosen.offset, chosen.size, volume, reason);
}

// A raw disk's geometry is the one under which the chosen partition holds
// a boot sector.
bool volume_in_raw_disk(const ImageFile& image, Disk& disk, int number, FatVolume& volume,
                        std::string& reason) {
  std::string first_reason;
  for (const Geometry& g : raw_geometries) {
    disk.heads = g.heads;
    disk.sectors_per_track = g.sectors;
    reason.clear();
    if (volume_in_partition(image, disk, number, volume, reason)) return true;
    if (first_reason.empty()) first_reason = reason;
  }
  disk.heads = disk.sectors_per_track = 0;
  reason = first_reason;
  return false;
}

// A floppy, or a disk formatted whole, has its boot sector at byte 0; a
// hard disk's IPL there says "IPL1".
bool whole_disk_volume(const ImageFile& image, const Disk& disk, FatVolume& volume, std::string& reason) {
  char ipl[8];
  if (!read_disk(image, disk, 0, ipl, sizeof ipl) || std::string_view(ipl + 4, 4) == "IPL1") return false;
  return read_fat_boot_sector(image, disk, 0, disk.size, volume, reason);
}

// The volume in a disk whose container is known.
bool volume_in_disk(const ImageFile& image, int partition_number, Disk& disk, FatVolume& volume,
                    std::string& reason) {
  std::string whole_reason;
  if (partition_number == 0 && whole_disk_volume(image, disk, volume, whole_reason)) return true;
  bool raw = disk.container == Container::raw_disk || disk.container == Container::vhd_fixed;
  if (raw ? volume_in_raw_disk(image, disk, partition_number, volume, reason)
          : volume_in_partition(image, disk, partition_number, volume, reason))
    return true;
  if (reason.empty() && whole_reason.find("FAT32") != std::string::npos) reason = whole_reason;
  if (reason.empty())
    reason = raw ? "not a known disk image: no partition table or FAT boot sector (" +
                       std::to_string(image.size) + " bytes)"
                 : "no partition table or FAT boot sector";
  reason = std::string(container_name(disk.container)) + " image: " + reason;
  return false;
}

}  // namespace

bool locate_volume(const ImageFile& image, int partition_number, Disk& disk, FatVolume& volume,
                   std::string& reason) {
  if (!read_container(image, disk, reason)) return false;
  if (disk.container != Container::thd) return volume_in_disk(image, partition_number, disk, volume, reason);
  // A .thd has no mark: only its size and first word suggest one, which a
  // raw disk's IPL may give too. The raw reading is tried first.
  Disk raw{Container::raw_disk, 0, image.size, 512, 0, 0, {}};
  std::string raw_reason;
  if (volume_in_disk(image, partition_number, raw, volume, raw_reason)) {
    disk = raw;
    return true;
  }
  return volume_in_disk(image, partition_number, disk, volume, reason);
}

bool volume_runs(const Disk& disk, const FatVolume& volume, std::vector<ImageRun>& runs) {
  runs.clear();
  return disk_runs(disk, volume.start, volume.size, runs);
}
