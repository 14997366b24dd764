#pragma once
// A FAT12/16 file system inside a disk: its boot sector's BPB, the first
// FAT copy, directories and the clusters of files, every field checked
// before it is used. Everything is counted in bytes, since the BPB's
// sector size is often larger than the disk's (1024 on 512) and its heads
// and sectors per track may be 0. Names are 8.3 Shift-JIS; a first byte
// 0x05 stands for 0xE5.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk_image/container.h"

struct FatVolume {
  std::uint64_t start = 0;  // Disk byte of the boot sector.
  std::uint64_t size = 0;   // The volume's bytes (inside its partition).
  std::uint32_t sector_bytes = 0, cluster_bytes = 0;
  std::uint64_t fat_offset = 0;  // Disk byte of the first FAT copy.
  std::uint32_t fat_bytes = 0;   // One copy.
  std::uint32_t fat_count = 0;
  std::uint64_t root_offset = 0;
  std::uint32_t root_entries = 0;
  std::uint64_t data_offset = 0;    // Disk byte of cluster 2.
  std::uint32_t cluster_count = 0;  // Clusters 2 to cluster_count + 1.
  int fat_bits = 12;
  std::vector<std::uint16_t> fat;        // Entries 0 to cluster_count + 1, of the first copy.
  std::string fat_image;                 // The first copy's bytes as load_fat read them.
  std::vector<std::uint8_t> referenced;  // How often the FAT names each cluster as a next one (at most 2).
};

// Reads the BPB at disk byte start of a volume that must fit in room
// bytes, then its first FAT. False with reason (FAT32, a field out of
// range, a volume larger than its partition).
bool read_fat_boot_sector(const ImageFile& image, const Disk& disk, std::uint64_t start, std::uint64_t room,
                          FatVolume& volume, std::string& reason);
bool load_fat(const ImageFile& image, const Disk& disk, FatVolume& volume, std::string& reason);
// The FAT entry values that end a chain.
bool is_chain_end(const FatVolume& volume, std::uint32_t value);
std::uint32_t chain_end_mark(const FatVolume& volume);
// The bytes of a FAT copy holding entries (as FatVolume::fat).
void encode_fat(const FatVolume& volume, const std::vector<std::uint16_t>& entries, std::string& bytes);
std::uint64_t cluster_offset(const FatVolume& volume, std::uint32_t cluster);

// The clusters of the chain that begins at first. False with reason when
// it loops, crosses another chain, leaves the volume or meets a free or
// bad cluster. first 0 is the empty chain.
bool cluster_chain(const FatVolume& volume, std::uint32_t first, std::vector<std::uint32_t>& chain,
                   std::string& reason);

// One 32-byte directory entry.
struct DirEntry {
  std::uint64_t disk_offset = 0;  // Where its 32 bytes lie.
  char bytes[32] = {};
  std::string name;  // "HVQ.CFG": the DOS form, 0x05 given back as 0xE5.
  std::uint8_t attributes() const { return static_cast<std::uint8_t>(bytes[11]); }
  bool is_directory() const { return (attributes() & 0x10) != 0; }
  std::uint32_t first_cluster() const { return le16(bytes + 26); }
  std::uint32_t size() const { return le32(bytes + 28); }
};

// Every slot of a directory (cluster 0: the root), in order, used or not,
// with its disk offset. False with reason when its chain is malformed.
bool read_directory(const ImageFile& image, const Disk& disk, const FatVolume& volume, std::uint32_t cluster,
                    std::vector<DirEntry>& slots, std::string& reason);
// The slot is a file or directory in use (not free, deleted, a long-name
// piece or the volume label, nor "." or "..").
bool is_named_entry(const DirEntry& slot);
// The slot and every one after it were never used.
bool is_end_of_directory(const DirEntry& slot);
// The DOS name of an entry, or "" for one that is none.
void entry_name(DirEntry& slot);
// Names equal by the program's rule: ASCII letters in either case, the
// bytes of a double-byte character exactly.
bool same_dos_name(std::string_view a, std::string_view b);

enum class Lookup { found, missing, failed };
// Follows names (no "." or "..") from the root: found gives the entry of
// the last name; an empty list is the root itself (a directory with
// cluster 0). failed has a reason.
Lookup find_path(const ImageFile& image, const Disk& disk, const FatVolume& volume,
                 const std::vector<std::string>& names, DirEntry& found, std::string& reason);

// The image file's runs that hold a file's bytes, in order; false with
// reason when its chain is malformed or shorter than its size.
bool file_runs(const Disk& disk, const FatVolume& volume, const DirEntry& file, std::vector<ImageRun>& runs,
               std::string& reason);
