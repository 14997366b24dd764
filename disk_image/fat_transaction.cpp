#include "disk_image/fat_transaction.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "base/ascii.h"
#include "base/sjis.h"

namespace {

bool fail(std::string& reason, std::string why) {
  reason = std::move(why);
  return false;
}

bool is_forbidden_in_name(unsigned char c) {
  return c < 0x20 ||
         std::string_view("\"*+,./:;<=>?[\\]| ").find(static_cast<char>(c)) != std::string_view::npos;
}

// Fills part (8 or 3 bytes) from text; false when it does not fit.
bool fill_name_part(std::string_view text, char* part, std::size_t room) {
  if (text.size() > room) return false;
  std::memset(part, ' ', room);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (is_sjis_lead(c) && i + 1 < text.size()) {
      part[i] = text[i];
      part[i + 1] = text[i + 1];
      ++i;
      continue;
    }
    if (is_forbidden_in_name(c)) return false;
    part[i] = ascii_upper(text[i]);
  }
  return true;
}

// The state of one save being planned.
struct Planner {
  const ImageFile& image;
  const Disk& disk;
  const FatVolume& volume;
  std::vector<std::uint16_t> fat;                // The new FAT.
  std::map<std::uint64_t, std::string> entries;  // Directory slots changed: disk offset, 32 new bytes.
  std::uint32_t next_free = 2;
  std::map<std::uint32_t, std::vector<std::uint32_t>> grown;  // Clusters this save adds to each directory.
  SavePlan& plan;
  std::string& reason;
};

// Free before the save and not yet taken by it. A free cluster that some
// chain still names as its next one is not free: taking it would join
// that chain to the new file.
bool is_takeable(const Planner& p, std::uint32_t cluster) {
  return p.volume.fat[cluster] == 0 && p.fat[cluster] == 0 && p.volume.referenced[cluster] == 0;
}

// The next takeable cluster; 0 when none is left.
std::uint32_t take_free_cluster(Planner& p) {
  for (; p.next_free < p.volume.cluster_count + 2; ++p.next_free) {
    if (is_takeable(p, p.next_free)) return p.next_free++;
  }
  return 0;
}

std::uint32_t free_clusters(const Planner& p) {
  std::uint32_t count = 0;
  for (std::uint32_t c = p.next_free; c < p.volume.cluster_count + 2; ++c) count += is_takeable(p, c);
  return count;
}

// Puts bytes into new clusters, chained; first 0 for no bytes.
bool store_data(Planner& p, const std::string& bytes, std::uint32_t& first) {
  first = 0;
  std::uint64_t needed = (bytes.size() + p.volume.cluster_bytes - 1) / p.volume.cluster_bytes;
  if (needed > free_clusters(p))
    return fail(p.reason, "the disk is full: the save needs " +
                              std::to_string(needed * p.volume.cluster_bytes) + " bytes, " +
                              std::to_string(std::uint64_t{free_clusters(p)} * p.volume.cluster_bytes) +
                              " are free");
  std::uint32_t previous = 0;
  for (std::uint64_t i = 0; i < needed; ++i) {
    std::uint32_t cluster = take_free_cluster(p);
    std::string piece =
        bytes.substr(static_cast<std::size_t>(i * p.volume.cluster_bytes), p.volume.cluster_bytes);
    piece.resize(p.volume.cluster_bytes, '\0');  // No stale bytes of a free cluster behind the file.
    p.plan.data.push_back({cluster_offset(p.volume, cluster), std::move(piece)});
    p.fat[cluster] = static_cast<std::uint16_t>(chain_end_mark(p.volume));
    if (previous != 0)
      p.fat[previous] = static_cast<std::uint16_t>(cluster);
    else
      first = cluster;
    previous = cluster;
  }
  return true;
}

// The slot's bytes as this save leaves them.
std::string slot_bytes(const Planner& p, const DirEntry& slot) {
  auto changed = p.entries.find(slot.disk_offset);
  return changed != p.entries.end() ? changed->second : std::string(slot.bytes, 32);
}

bool is_live_long_name(const std::string& bytes) {
  return bytes[11] == 0x0F && static_cast<unsigned char>(bytes[0]) != 0xE5 && bytes[0] != 0;
}

// A slot for a new entry: a deleted one not right after a long-name piece
// that would then claim it, else the end of the directory (slots after
// it are never looked at); the directory grows by a cluster when it has
// none (the root cannot).
bool new_slot(Planner& p, std::uint32_t directory, const std::vector<DirEntry>& slots,
              std::uint64_t& offset) {
  std::string before(32, '\0');
  for (const DirEntry& slot : slots) {
    std::string now = slot_bytes(p, slot);
    auto first = static_cast<unsigned char>(now[0]);
    if (first == 0 || (first == 0xE5 && !is_live_long_name(before))) {
      offset = slot.disk_offset;
      return true;
    }
    before = now;
  }
  if (directory == 0) return fail(p.reason, "the root directory is full");
  std::vector<std::uint32_t>& added = p.grown[directory];
  for (std::uint32_t cluster : added) {
    for (std::uint32_t at = 0; at < p.volume.cluster_bytes; at += 32) {
      offset = cluster_offset(p.volume, cluster) + at;
      if (p.entries.count(offset) == 0) return true;  // Still the zeros the cluster was given.
    }
  }
  std::vector<std::uint32_t> chain;
  if (!cluster_chain(p.volume, directory, chain, p.reason)) return false;
  std::uint32_t cluster = 0;
  if (!store_data(p, std::string(p.volume.cluster_bytes, '\0'), cluster)) return false;
  p.fat[added.empty() ? chain.back() : added.back()] = static_cast<std::uint16_t>(cluster);
  added.push_back(cluster);
  offset = cluster_offset(p.volume, cluster);
  return true;
}

void stamp_entry(std::string& entry, DosStamp stamp, std::uint32_t first, std::uint32_t size) {
  entry[11] =
      static_cast<char>(static_cast<unsigned char>(entry[11]) | 0x20);  // Archive: changed since backed up.
  put_le16(entry.data() + 20, 0);
  put_le16(entry.data() + 22, stamp.time);
  put_le16(entry.data() + 24, stamp.date);
  put_le16(entry.data() + 26, static_cast<std::uint16_t>(first));
  put_le32(entry.data() + 28, size);
}

// The replaced file's clusters must not hold a directory on its path: in
// a damaged image two entries may name one cluster, and freeing it would
// lose the directory.
bool shares_a_directory(Planner& p, const std::vector<std::string>& directory,
                        const std::vector<std::uint32_t>& old) {
  std::vector<std::string> path;
  for (std::size_t depth = 0; depth <= directory.size(); ++depth) {
    DirEntry entry;
    std::vector<std::uint32_t> chain;
    if (find_path(p.image, p.disk, p.volume, path, entry, p.reason) != Lookup::found ||
        !cluster_chain(p.volume, entry.first_cluster(), chain, p.reason))
      return true;
    for (std::uint32_t c : chain) {
      if (std::find(old.begin(), old.end(), c) != old.end())
        return fail(p.reason, "the file to replace shares a cluster with its directory"), true;
    }
    if (depth < directory.size()) path.push_back(directory[depth]);
  }
  return false;
}

bool plan_file(Planner& p, const SavedFile& file, DosStamp stamp) {
  char short_name[11];
  if (!short_entry_name(file.name, short_name)) return fail(p.reason, "the name does not fit a FAT 8.3 name");
  DirEntry directory;
  Lookup found = find_path(p.image, p.disk, p.volume, file.directory, directory, p.reason);
  if (found == Lookup::failed) return false;
  if (found == Lookup::missing || !directory.is_directory())
    return fail(p.reason, "the directory does not exist");
  std::vector<DirEntry> slots;
  if (!read_directory(p.image, p.disk, p.volume, directory.first_cluster(), slots, p.reason)) return false;
  const DirEntry* old = nullptr;
  for (const DirEntry& slot : slots) {
    if (is_end_of_directory(slot)) break;
    if (!slot.name.empty() && same_dos_name(slot.name, file.name)) {
      old = &slot;
      break;
    }
  }
  if (old != nullptr && old->is_directory()) return fail(p.reason, "a directory holds the file's name");
  if (old != nullptr && (old->attributes() & 0x05) != 0)
    return fail(p.reason, "the file is read-only in the image");
  if (old != nullptr) {
    std::vector<std::uint32_t> chain;
    if (!cluster_chain(p.volume, old->first_cluster(), chain, p.reason) ||
        shares_a_directory(p, file.directory, chain))
      return false;
    for (std::uint32_t c : chain) p.fat[c] = 0;
  }
  std::uint32_t first = 0;
  if (!store_data(p, file.bytes, first)) return false;
  std::uint64_t offset = 0;
  std::string entry;
  if (old != nullptr) {
    offset = old->disk_offset;
    entry = slot_bytes(p, *old);
  } else {
    if (!new_slot(p, directory.first_cluster(), slots, offset)) return false;
    entry.assign(32, '\0');
    std::memcpy(entry.data(), short_name, 11);
    put_le16(entry.data() + 14, stamp.time);
    put_le16(entry.data() + 16, stamp.date);
    put_le16(entry.data() + 18, stamp.date);
  }
  stamp_entry(entry, stamp, first, static_cast<std::uint32_t>(file.bytes.size()));
  p.entries[offset] = entry;
  return true;
}

// Each sector of the range whose bytes change: its new bytes and its old.
void add_changed_sectors(Planner& p, std::uint64_t offset, const std::string& old_bytes,
                         const std::string& new_bytes) {
  std::size_t step = p.volume.sector_bytes;
  for (std::size_t at = 0; at < old_bytes.size(); at += step) {
    std::size_t length = old_bytes.size() - at < step ? old_bytes.size() - at : step;
    if (old_bytes.compare(at, length, new_bytes, at, length) == 0) continue;
    p.plan.metadata.push_back({offset + at, new_bytes.substr(at, length)});
    p.plan.undo.push_back({offset + at, old_bytes.substr(at, length)});
  }
}

// The sectors of the first FAT copy that the save changes are written in
// every copy; only those are read, so a save costs the same on any size
// of volume.
bool plan_fat(Planner& p) {
  const std::string& first_copy = p.volume.fat_image;
  std::string new_bytes = first_copy;
  encode_fat(p.volume, p.fat, new_bytes);
  std::string old_sector;
  for (std::size_t at = 0; at < first_copy.size(); at += p.volume.sector_bytes) {
    std::size_t length = std::min<std::size_t>(p.volume.sector_bytes, first_copy.size() - at);
    if (first_copy.compare(at, length, new_bytes, at, length) == 0) continue;
    for (std::uint32_t copy = 0; copy < p.volume.fat_count; ++copy) {
      std::uint64_t offset = p.volume.fat_offset + std::uint64_t{copy} * p.volume.fat_bytes + at;
      old_sector.assign(length, '\0');
      if (!read_disk(p.image, p.disk, offset, old_sector.data(), length))
        return fail(p.reason, "a FAT copy cannot be read");
      p.plan.metadata.push_back({offset, new_bytes.substr(at, length)});
      p.plan.undo.push_back({offset, old_sector});
    }
  }
  return true;
}

bool plan_metadata(Planner& p) {
  if (!plan_fat(p)) return false;
  // Directory slots of a cluster the save adds go with its data; the
  // others are rewritten sector by sector.
  std::set<std::uint64_t> sectors_done;
  for (const auto& [offset, bytes] : p.entries) {
    bool in_new_data = false;
    for (DiskWrite& data : p.plan.data) {
      if (offset >= data.offset && offset - data.offset < data.bytes.size()) {
        data.bytes.replace(static_cast<std::size_t>(offset - data.offset), 32, bytes);
        in_new_data = true;
      }
    }
    if (in_new_data) continue;
    std::uint64_t sector = offset - (offset - p.volume.start) % p.volume.sector_bytes;
    if (!sectors_done.insert(sector).second) continue;  // Done with an earlier slot.
    std::string old_sector(p.volume.sector_bytes, '\0');
    if (!read_disk(p.image, p.disk, sector, old_sector.data(), old_sector.size()))
      return fail(p.reason, "a directory cannot be read");
    std::string new_sector = old_sector;
    for (auto slot = p.entries.lower_bound(sector);
         slot != p.entries.end() && slot->first < sector + old_sector.size(); ++slot)
      new_sector.replace(static_cast<std::size_t>(slot->first - sector), 32, slot->second);
    add_changed_sectors(p, sector, old_sector, new_sector);
  }
  return true;
}

}  // namespace

DosStamp dos_stamp(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) year = 1980;
  if (year > 2107) year = 2107;
  return {static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day),
          static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2)};
}

bool short_entry_name(std::string_view name, char (&entry)[11]) {
  std::size_t dot = name.rfind('.');
  std::string_view base = name.substr(0, dot), extension;
  if (dot != std::string_view::npos) extension = name.substr(dot + 1);
  if (base.empty() || !fill_name_part(base, entry, 8) || !fill_name_part(extension, entry + 8, 3))
    return false;
  if (static_cast<unsigned char>(entry[0]) == 0xE5) entry[0] = 0x05;
  return true;
}

bool plan_save(const ImageFile& image, const Disk& disk, const FatVolume& volume,
               const std::vector<SavedFile>& files, DosStamp stamp, SavePlan& plan, std::string& reason) {
  plan = SavePlan{};
  Planner p{image, disk, volume, volume.fat, {}, 2, {}, plan, reason};
  for (const SavedFile& file : files) {
    if (!plan_file(p, file, stamp)) {
      plan = SavePlan{};
      return false;
    }
  }
  if (plan_metadata(p)) return true;
  plan = SavePlan{};
  return false;
}
