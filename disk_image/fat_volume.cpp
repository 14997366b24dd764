/*
 * Turns the raw bytes of a FAT12 or FAT16 volume into a checked layout, cluster chains, directory
 * slots and file runs. read_fat_boot_sector must come first, since it fills the layout that
 * load_fat uses to read the FAT; chains can be followed only after both. Directories and files
 * then share one path through cluster_chain, which refuses malformed chains before any of their
 * clusters is read. Failures come back as false, or Lookup::failed, with a reason. Nothing here
 * writes to the disk: encode_fat only changes bytes in memory.
 */
#include "disk_image/fat_volume.h"

#include <cstring>

#include "base/ascii.h"
#include "base/sjis.h"

namespace {

bool is_power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool fail(std::string& reason, std::string why) {
  reason = std::move(why);
  return false;
}

// Fields of the BPB that give the layout, checked one by one.
bool layout(const char* b, std::uint64_t start, std::uint64_t room, FatVolume& v, std::string& reason) {
  std::uint32_t bps = le16(b + 11), spc = static_cast<unsigned char>(b[13]), reserved = le16(b + 14);
  std::uint32_t fats = static_cast<unsigned char>(b[16]), roots = le16(b + 17);
  // The 16-bit sector count is 0 when the volume needs the 32-bit one at byte 32.
  std::uint64_t total = le16(b + 19) != 0 ? le16(b + 19) : le32(b + 32);
  std::uint32_t fat_sectors = le16(b + 22);
  if (bps < 128 || bps > 4096 || !is_power_of_two(bps))
    return fail(reason, "the boot sector's sector size is invalid");
  // The power-of-two test also refuses 0, which would otherwise be a divisor below.
  if (!is_power_of_two(spc) || spc * bps > 65536)
    return fail(reason, "the boot sector's cluster size is invalid");
  // FAT32 leaves the 16-bit FAT size 0 and keeps its own at byte 36. This must come before the
  // next check, which would refuse the same volume with a less helpful reason.
  if (fat_sectors == 0 && le32(b + 36) != 0)
    return fail(reason, "a FAT32 file system (only FAT12 and FAT16 can be used)");
  if (reserved == 0 || fats == 0 || fats > 4 || roots == 0 || fat_sectors == 0 || total == 0)
    return fail(reason, "no FAT file system: the boot sector's fields are invalid");
  // Rounded up to whole sectors: 200 entries are 6400 bytes, which take 7 sectors of 1024.
  std::uint64_t root_sectors = (std::uint64_t{roots} * 32 + bps - 1) / bps;
  std::uint64_t meta = reserved + std::uint64_t{fats} * fat_sectors + root_sectors;
  // Also keeps the unsigned subtraction for clusters from wrapping.
  if (meta >= total) return fail(reason, "the boot sector's areas do not fit its sector count");
  if (total * bps > room) return fail(reason, "the file system is larger than its partition");
  // Sectors at the end that do not fill a cluster are left out.
  std::uint64_t clusters = (total - meta) / spc;
  if (clusters >= 65525) return fail(reason, "a FAT32 file system (only FAT12 and FAT16 can be used)");
  if (clusters == 0) return fail(reason, "the file system has no cluster");
  v.start = start;
  v.size = total * bps;
  v.sector_bytes = bps;
  v.cluster_bytes = spc * bps;
  v.fat_offset = start + std::uint64_t{reserved} * bps;
  v.fat_bytes = fat_sectors * bps;
  v.fat_count = fats;
  v.root_offset = v.fat_offset + std::uint64_t{fats} * v.fat_bytes;
  v.root_entries = roots;
  v.data_offset = v.root_offset + root_sectors * bps;
  v.cluster_count = static_cast<std::uint32_t>(clusters);
  // The cluster count alone decides the FAT type: 4084 clusters are FAT12, 4085 are FAT16.
  v.fat_bits = clusters < 4085 ? 12 : 16;
  // The FAT needs two entries more than there are clusters. One of 512 bytes has 4096 bits, enough
  // for 339 clusters (341 * 12 = 4092) but not for 340 (4104). load_fat relies on this, as it
  // reads the entries without a bounds check.
  if (std::uint64_t{v.fat_bytes} * 8 < (clusters + 2) * static_cast<std::uint64_t>(v.fat_bits))
    return fail(reason, "the FAT is too small for the clusters of its file system");
  return true;
}

}  // namespace

bool read_fat_boot_sector(const ImageFile& image, const Disk& disk, std::uint64_t start, std::uint64_t room,
                          FatVolume& volume, std::string& reason) {
  char boot[64];
  // Clears what an earlier volume left, its loaded FAT included.
  volume = FatVolume{};
  if (!read_disk(image, disk, start, boot, sizeof boot))
    return fail(reason, "the boot sector cannot be read");
  return layout(boot, start, room, volume, reason);
}

bool load_fat(const ImageFile& image, const Disk& disk, FatVolume& volume, std::string& reason) {
  std::string& bytes = volume.fat_image;
  bytes.assign(volume.fat_bytes, '\0');
  if (!read_disk(image, disk, volume.fat_offset, bytes.data(), bytes.size()))
    return fail(reason, "the FAT cannot be read");
  std::uint32_t entries = volume.cluster_count + 2;
  volume.fat.assign(entries, 0);
  volume.referenced.assign(entries, 0);
  for (std::uint32_t n = 0; n < entries; ++n) {
    if (volume.fat_bits == 16) {
      volume.fat[n] = le16(bytes.data() + 2 * n);
    } else {
      // Two FAT12 entries share three bytes. In FF 4F 00 at byte 3, entry 2 is the low 12 bits of
      // 0x4FFF, 0xFFF, and entry 3 starts at byte 4 and is 0x004F >> 4 = 4.
      std::uint16_t pair = le16(bytes.data() + n * 3 / 2);
      volume.fat[n] = static_cast<std::uint16_t>(n % 2 == 0 ? pair & 0xFFF : pair >> 4);
    }
  }
  // Entries 0 and 1 are reserved and stand for no cluster, so they name no next one.
  for (std::uint32_t n = 2; n < entries; ++n) {
    std::uint32_t next = volume.fat[n];
    // Counting stops at 2, which keeps the byte from wrapping; cluster_chain needs to tell only
    // none, one and more.
    if (next >= 2 && next < entries && volume.referenced[next] < 2) ++volume.referenced[next];
  }
  return true;
}

bool is_chain_end(const FatVolume& volume, std::uint32_t value) {
  return value >= (volume.fat_bits == 12 ? 0xFF8u : 0xFFF8u);
}

std::uint32_t chain_end_mark(const FatVolume& volume) { return volume.fat_bits == 12 ? 0xFFF : 0xFFFF; }

// bytes must already have the size of a FAT copy. What lies past the last entry keeps its value,
// so starting from fat_image preserves it.
void encode_fat(const FatVolume& volume, const std::vector<std::uint16_t>& entries, std::string& bytes) {
  for (std::uint32_t n = 0; n < entries.size(); ++n) {
    if (volume.fat_bits == 16) {
      put_le16(bytes.data() + 2 * n, entries[n]);
      continue;
    }
    char* at = bytes.data() + n * 3 / 2;
    // The pair is read back because four of its bits belong to the neighbouring entry. Setting
    // entry 3 to 5 in FF 4F 00 gives FF 5F 00. A FAT12 value must fit 12 bits, or it would spill
    // into the neighbour.
    std::uint16_t pair = le16(at);
    pair = n % 2 == 0 ? static_cast<std::uint16_t>((pair & 0xF000) | entries[n])
                      : static_cast<std::uint16_t>((pair & 0x000F) | entries[n] << 4);
    put_le16(at, pair);
  }
}

// cluster must be at least 2, or the unsigned subtraction wraps.
std::uint64_t cluster_offset(const FatVolume& volume, std::uint32_t cluster) {
  return volume.data_offset + std::uint64_t{cluster - 2} * volume.cluster_bytes;
}

bool cluster_chain(const FatVolume& volume, std::uint32_t first, std::vector<std::uint32_t>& chain,
                   std::string& reason) {
  chain.clear();
  if (first == 0) return true;
  // Numbers start at 2, so the last cluster is one above the count.
  std::uint32_t last_cluster = volume.cluster_count + 1;
  std::vector<bool> visited(last_cluster + 1, false);
  for (std::uint32_t at = first;;) {
    if (at < 2 || at > last_cluster)
      return fail(reason, "a cluster chain leaves the partition (cluster " + std::to_string(at) + ")");
    // A cluster can be visited once, so even a damaged FAT ends the walk. The range check above
    // must come first, as it guards this index.
    if (visited[at]) return fail(reason, "a cluster chain loops (cluster " + std::to_string(at) + ")");
    visited[at] = true;
    chain.push_back(at);
    std::uint32_t next = volume.fat[at];
    // Tested before the bad-cluster range, whose lower bound takes in the end marks too. A next
    // value of 1 passes all three tests and is refused by the range check of the next round.
    if (is_chain_end(volume, next)) break;
    if (next == 0)
      return fail(reason, "a cluster chain runs into a free cluster (" + std::to_string(at) + ")");
    if (next >= (volume.fat_bits == 12 ? 0xFF0u : 0xFFF0u))
      return fail(reason, "a cluster chain runs into a bad cluster (" + std::to_string(at) + ")");
    at = next;
  }
  // Another chain that runs into this one names one of its clusters too.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // The first cluster is named by a directory entry and by no FAT entry, the others by their
    // predecessor alone. If 3 and 9 both lead to 4, referenced[4] is 2 and both chains are
    // refused.
    if (volume.referenced[chain[i]] > (i == 0 ? 0 : 1))
      return fail(reason, "a cluster chain crosses another one (cluster " + std::to_string(chain[i]) + ")");
  }
  return true;
}

bool read_directory(const ImageFile& image, const Disk& disk, const FatVolume& volume, std::uint32_t cluster,
                    std::vector<DirEntry>& slots, std::string& reason) {
  slots.clear();
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pieces;  // Disk offset and bytes.
  // The root of FAT12 and FAT16 is a fixed area with no chain in the FAT.
  if (cluster == 0) {
    pieces.emplace_back(volume.root_offset, volume.root_entries * 32);
  } else {
    std::vector<std::uint32_t> chain;
    if (!cluster_chain(volume, cluster, chain, reason)) return false;
    for (std::uint32_t c : chain) pieces.emplace_back(cluster_offset(volume, c), volume.cluster_bytes);
  }
  std::string bytes;
  for (const auto& [offset, length] : pieces) {
    bytes.resize(length);
    if (!read_disk(image, disk, offset, bytes.data(), length))
      return fail(reason, "a directory cannot be read");
    for (std::uint32_t at = 0; at + 32 <= length; at += 32) {
      DirEntry& slot = slots.emplace_back();
      // Lets a caller change this entry in place on the disk.
      slot.disk_offset = offset + at;
      std::memcpy(slot.bytes, bytes.data() + at, 32);
      entry_name(slot);
    }
  }
  return true;
}

bool is_end_of_directory(const DirEntry& slot) { return slot.bytes[0] == 0; }

// A first byte 0x05 counts as in use: it stands for a name that begins with 0xE5, which by itself
// marks a deleted entry.
bool is_named_entry(const DirEntry& slot) {
  auto first = static_cast<unsigned char>(slot.bytes[0]);
  if (first == 0 || first == 0xE5 || first == '.') return false;
  return slot.attributes() != 0x0F && (slot.attributes() & 0x08) == 0;
}

void entry_name(DirEntry& slot) {
  slot.name.clear();
  if (!is_named_entry(slot)) return;
  // Both parts are padded with spaces: "OLD     MAC" becomes "OLD.MAC", and a blank extension
  // gives no dot.
  std::string_view base(slot.bytes, 8), extension(slot.bytes + 8, 3);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  while (!extension.empty() && extension.back() == ' ') extension.remove_suffix(1);
  slot.name = base;
  if (!slot.name.empty() && static_cast<unsigned char>(slot.name[0]) == 0x05)
    slot.name[0] = static_cast<char>(0xE5);
  if (!extension.empty()) slot.name.append(".").append(extension);
}

bool same_dos_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // A trail byte can look like a letter: 0x4D is also "M". Folding it would make 0x90 0x4D equal
    // 0x90 0x6D, a different character.
    if (is_sjis_lead(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (ascii_upper(a[i]) != ascii_upper(b[i])) {
      return false;
    }
  }
  return true;
}

Lookup find_path(const ImageFile& image, const Disk& disk, const FatVolume& volume,
                 const std::vector<std::string>& names, DirEntry& found, std::string& reason) {
  found = DirEntry{};
  found.bytes[11] = 0x10;  // The root: a directory at cluster 0.
  std::vector<DirEntry> slots;
  for (const std::string& name : names) {
    // A name that follows a file cannot exist, so this is missing and not failed.
    if (!found.is_directory()) return Lookup::missing;
    if (!read_directory(image, disk, volume, found.first_cluster(), slots, reason)) return Lookup::failed;
    bool matched = false;
    for (const DirEntry& slot : slots) {
      // Slots past the end mark may hold stale bytes, so they must not be matched.
      if (is_end_of_directory(slot)) break;
      if (!slot.name.empty() && same_dos_name(slot.name, name)) {
        found = slot;
        matched = true;
        break;
      }
    }
    if (!matched) return Lookup::missing;
  }
  return Lookup::found;
}

bool file_runs(const Disk& disk, const FatVolume& volume, const DirEntry& file, std::vector<ImageRun>& runs,
               std::string& reason) {
  runs.clear();
  std::vector<std::uint32_t> chain;
  if (!cluster_chain(volume, file.first_cluster(), chain, reason)) return false;
  std::uint64_t left = file.size();
  // Rounds up: 700 bytes need two clusters of 512. A longer chain is accepted and the loop below
  // leaves its rest out.
  if ((left + volume.cluster_bytes - 1) / volume.cluster_bytes > chain.size())
    return fail(reason, "the file is larger than its cluster chain");
  for (std::uint32_t c : chain) {
    if (left == 0) break;
    // The last piece covers only the file's own bytes: 700 gives 512, then 188.
    std::uint64_t piece = left < volume.cluster_bytes ? left : volume.cluster_bytes;
    if (!disk_runs(disk, cluster_offset(volume, c), piece, runs))
      return fail(reason, "a cluster lies outside the disk");
    left -= piece;
  }
  return true;
}
