/*
 * Finds the disk inside an image file and translates the disk's byte addresses to file offsets.
 * read_container tries one recogniser after another until one fills in a Disk. Its sector_at stays
 * empty when the disk is a single run of the file, and maps each sector when they are scattered,
 * as in d88. disk_runs turns a disk range into file runs from either form, and read_disk and
 * write_disk both go through it. A recogniser that takes reason sets it only for an image it
 * claims but cannot serve, which is how read_container tells "try the next" from "give up".
 */
#include "disk_image/container.h"

#include <cstring>

namespace {

constexpr std::uint64_t largest_disk = std::uint64_t{1} << 42;  // 4 TiB: no PC-98 disk comes near.

bool is_sector_size(std::uint32_t size) { return size == 256 || size == 512 || size == 1024 || size == 2048; }

// cylinders × heads × sectors × sector_size, false when out of reach.
bool geometry_bytes(std::uint64_t cylinders, std::uint64_t heads, std::uint64_t sectors,
                    std::uint32_t sector_size, std::uint64_t& bytes) {
  if (cylinders == 0 || heads == 0 || sectors == 0 || !is_sector_size(sector_size)) return false;
  // These limits keep the product below 2^43 (16 + 8 + 8 bits of counts, 11 bits of sector size),
  // so the multiplication cannot wrap. It can still exceed largest_disk, hence the last check.
  if (cylinders > 0xFFFF || heads > 0xFF || sectors > 0xFF) return false;
  bytes = cylinders * heads * sectors * sector_size;
  return bytes <= largest_disk;
}

// Fills disk for a container that stores its sectors in order after a header. disk is left
// untouched when the geometry is refused.
bool linear(Disk& disk, Container kind, std::uint64_t header, std::uint64_t cylinders, std::uint64_t heads,
            std::uint64_t sectors, std::uint32_t sector_size) {
  std::uint64_t bytes = 0;
  if (!geometry_bytes(cylinders, heads, sectors, sector_size, bytes)) return false;
  disk = Disk{kind,
              header,
              bytes,
              sector_size,
              static_cast<std::uint32_t>(heads),
              static_cast<std::uint32_t>(sectors),
              {}};
  return true;
}

// The format has no signature, only a zero first word, so the header size and geometry must be
// plausible too. The header may not exceed the file, but the disk may, since a grown image is
// shorter than its disk.
bool try_hdi(const char* h, std::uint64_t file_size, Disk& disk) {
  std::uint32_t header = le32(h + 0x08);
  if (le32(h) != 0 || header < 32 || header > (1u << 20) || header > file_size) return false;
  if (!linear(disk, Container::hdi, header, le32(h + 0x1C), le32(h + 0x18), le32(h + 0x14), le32(h + 0x10)))
    return false;
  std::uint32_t data_bytes = le32(h + 0x0C);
  // A data size of 0 counts as not given; any other must equal the product of the geometry. disk
  // is already filled in here, so only the result tells whether it counts.
  return data_bytes == 0 || data_bytes == disk.size;
}

bool try_nhd(const char* h, std::uint64_t file_size, Disk& disk) {
  std::uint32_t header = le32(h + 0x110);
  // The 15 bytes compared include the literal's closing NUL. The lower bound of 0x120 keeps the
  // geometry fields, which end at 0x11E, inside the header.
  if (std::memcmp(h, "T98HDDIMAGE.R0", 15) != 0 || header < 0x120 || header > file_size) return false;
  return linear(disk, Container::nhd, header, le32(h + 0x114), le16(h + 0x118), le16(h + 0x11A),
                le16(h + 0x11C));
}

bool try_vhd98(const char* h, Disk& disk) {
  if (std::memcmp(h, "VHD1.00", 7) != 0) return false;
  // The casts to unsigned char keep a count of 128 or more from turning negative where char is
  // signed.
  return linear(disk, Container::vhd98, 220, le16(h + 0x92), static_cast<unsigned char>(h[0x91]),
                static_cast<unsigned char>(h[0x90]), le16(h + 0x8E));
}

// With no signature to go by, the cylinder count is tested against the file size. For 100
// cylinders the file must have between 67840 bytes (header and one cylinder) and 6758656 (header
// and all 100).
bool try_thd(const char* h, std::uint64_t file_size, Disk& disk) {
  std::uint64_t bytes = 0;
  std::uint16_t cylinders = le16(h);
  if (!geometry_bytes(cylinders, 8, 33, 256, bytes)) return false;
  // A grown image holds less than its header promises, never more.
  if (file_size < 256 + 8 * 33 * 256 || file_size > 256 + bytes) return false;
  return linear(disk, Container::thd, 256, cylinders, 8, 33, 256);
}

struct FloppySize {
  std::uint64_t bytes;
  std::uint32_t cylinders, sectors, sector_size;
};
constexpr FloppySize floppy_sizes[] = {
    {1261568, 77, 8, 1024}, {1228800, 80, 15, 512}, {1474560, 80, 18, 512},
    {655360, 80, 8, 512},   {737280, 80, 9, 512},
};

// ---- d88 ------------------------------------------------------------------

constexpr std::size_t d88_header = 0x2B0;
constexpr int d88_tracks = 164;
constexpr std::uint32_t d88_most_sectors = 64;

// One sector as its header describes it: cylinder and head count from 0, record from 1, and data
// is the file offset just past the 16-byte header.
struct D88Sector {
  std::uint32_t cylinder, head, record;
  std::uint64_t data;
};

// Every sector header of the tracks, checked against the disk size.
bool d88_sectors(const ImageFile& image, const char* h, std::uint64_t disk_size,
                 std::vector<D88Sector>& found, std::uint32_t& sector_size, std::string& reason) {
  sector_size = 0;
  for (int track = 0; track < d88_tracks; ++track) {
    std::uint64_t at = le32(h + 0x20 + 4 * track);
    if (at == 0) continue;
    if (at < 0x20 + 4 * 160 || at >= disk_size)
      return (reason = "a d88 track offset lies outside the disk"), false;
    // The real count is known only once the first header is read, so the loop starts with the
    // limit and i == 0 replaces it. Every later header of the track must repeat the same count.
    std::uint32_t count = d88_most_sectors;
    for (std::uint32_t i = 0; i < count; ++i) {
      char s[16];
      if (at + 16 > disk_size || !read_image(image, at, s, 16))
        return (reason = "a d88 sector header lies outside the disk"), false;
      if (i == 0) count = le16(s + 4);
      std::uint32_t length = le16(s + 0x0E);
      auto byte = [&](int k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
      if (count == 0 || count > d88_most_sectors || le16(s + 4) != count || byte(3) > 3 ||
          length != (128u << byte(3)) || (sector_size != 0 && length != sector_size) || byte(2) == 0 ||
          byte(2) > d88_most_sectors || byte(1) > 1 || byte(0) >= 84 || at + 16 + length > disk_size)
        return (reason = "a d88 sector header is malformed"), false;
      // Fixed by the first sector found; a different length later, on any track, refuses the
      // image, because Disk has a single sector_size.
      sector_size = length;
      found.push_back({byte(0), byte(1), byte(2), at + 16});
      at += 16 + length;
    }
  }
  if (found.empty()) return (reason = "the d88 image holds no sector"), false;
  return true;
}

// False with an empty reason means the file is no d88: the type byte is unknown or the stored size
// is not exactly the file's. False with a reason means a damaged one.
bool try_d88(const ImageFile& image, const char* h, Disk& disk, std::string& reason) {
  std::uint32_t disk_size = le32(h + 0x1C);
  unsigned char type = static_cast<unsigned char>(h[0x1B]);
  bool known_type = type == 0x00 || type == 0x10 || type == 0x20 || type == 0x30 || type == 0x40;
  if (!known_type || disk_size != image.size || disk_size <= d88_header) return false;
  std::vector<D88Sector> sectors;
  std::uint32_t sector_size = 0;
  if (!d88_sectors(image, h, disk_size, sectors, sector_size, reason)) return false;
  std::uint32_t cylinders = 0, per_track = 0;
  for (const D88Sector& s : sectors) {
    // Cylinders count from 0, so the highest one gives a count of one more; records count from 1,
    // so the highest is the count itself.
    cylinders = s.cylinder + 1 > cylinders ? s.cylinder + 1 : cylinders;
    per_track = s.record > per_track ? s.record : per_track;
  }
  disk = Disk{Container::d88,
              0,
              std::uint64_t{cylinders} * 2 * per_track * sector_size,
              sector_size,
              2,
              per_track,
              std::vector<std::uint64_t>(std::size_t{cylinders} * 2 * per_track, 0)};
  for (const D88Sector& s : sectors) {
    // Disk order is cylinder, head, record. With 3 sectors a track, cylinder 0, head 1, record 2
    // goes to slot (0 * 2 + 1) * 3 + 2 - 1 = 4.
    std::uint64_t& slot = disk.sector_at[(s.cylinder * 2 + s.head) * per_track + s.record - 1];
    // 0 can mark an empty slot because sector data lies behind the file header, never at offset 0.
    if (slot != 0) return (reason = "two d88 sectors have the same address"), false;
    slot = s.data;
  }
  return true;
}

// ---- VHD --------------------------------------------------------------------

std::uint32_t be32(const char* at) {
  auto byte = [at](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// 1: a fixed VHD (disk set), 0: no VHD, -1: one that cannot be served.
int try_vhd(const ImageFile& image, const char* h, Disk& disk, std::string& reason) {
  if (std::memcmp(h, "conectix", 8) == 0)
    return (reason = "a dynamic VHD image (convert it to a fixed VHD)"), -1;
  char footer[512];
  if (image.size < 1024 || !read_image(image, image.size - 512, footer, 512)) return 0;
  if (std::memcmp(footer, "conectix", 8) != 0) return 0;
  if (be32(footer + 0x3C) != 2) return (reason = "a dynamic or differencing VHD image"), -1;
  // The footer is not part of the disk: a file of 8704 bytes holds a disk of 8192. Heads and
  // sectors stay 0, for not known.
  disk = Disk{Container::vhd_fixed, 0, image.size - 512, 512, 0, 0, {}};
  return 1;
}

}  // namespace

std::string_view container_name(Container container) {
  // Indexed by the enum's value, so the order must follow Container, and a new container needs its
  // name at the same position.
  constexpr std::string_view names[] = {"raw floppy", "raw disk",      "hdi/fdi", "nhd",
                                        "thd",        "Virtual98 hdd", "d88",     "fixed VHD"};
  return names[static_cast<int>(container)];
}

bool read_container(const ImageFile& image, Disk& disk, std::string& reason) {
  reason.clear();
  char h[d88_header] = {};
  // The minimum also guarantees that the whole of h comes from the file, so the recognisers can
  // read any header field without a size check.
  if (image.size < 1024) return (reason = "too small for a disk image"), false;
  if (!read_image(image, 0, h, sizeof h)) return (reason = "the image cannot be read"), false;
  int vhd = try_vhd(image, h, disk, reason);
  if (vhd != 0) return vhd > 0;
  if (try_nhd(h, image.size, disk) || try_vhd98(h, disk) || try_hdi(h, image.size, disk)) return true;
  if (try_d88(image, h, disk, reason)) return true;
  // A reason here comes from try_d88: a damaged d88 must not pass for a raw disk.
  if (!reason.empty()) return false;
  // Sizes go before try_thd, whose test is weak. A 1261568-byte floppy filled with 0xE5 would give
  // it 0xE5E5 = 58853 cylinders, nearly 4 GB, and the file size would fit that range.
  for (const FloppySize& floppy : floppy_sizes) {
    if (image.size == floppy.bytes)
      return linear(disk, Container::raw_floppy, 0, floppy.cylinders, 2, floppy.sectors, floppy.sector_size);
  }
  if (try_thd(h, image.size, disk)) return true;
  disk = Disk{Container::raw_disk, 0, image.size, 512, 0, 0, {}};
  return true;
}

bool disk_runs(const Disk& disk, std::uint64_t offset, std::uint64_t length, std::vector<ImageRun>& runs) {
  // Subtracting after the first test avoids the overflow that offset + length could have. A range
  // of length 0 at the very end is accepted.
  if (offset > disk.size || length > disk.size - offset) return false;
  auto add = [&runs](std::uint64_t at, std::uint64_t count) {
    // Only pieces that touch in the file are merged. Sectors of a d88 track have a 16-byte header
    // between them, so each stays a run of its own.
    if (!runs.empty() && runs.back().offset + runs.back().length == at)
      runs.back().length += count;
    else
      runs.push_back({at, count});
  };
  if (disk.sector_at.empty()) {
    if (length > 0) add(disk.data_offset + offset, length);
    return true;
  }
  while (length > 0) {
    // The disk holds sector_at.size() sectors, so the number fits a size_t.
    auto sector = static_cast<std::size_t>(offset / disk.sector_size);
    std::uint64_t within = offset % disk.sector_size;
    // The piece ends at the sector's end or the range's, whichever comes first. With 256-byte
    // sectors, 12 bytes from offset 506 become 6 bytes at 250 in sector 1, then 6 at the start of
    // sector 2.
    std::uint64_t piece = disk.sector_size - within < length ? disk.sector_size - within : length;
    // Pieces found before the missing sector stay in runs, so runs means nothing after false.
    if (disk.sector_at[sector] == 0) return false;
    add(disk.sector_at[sector] + within, piece);
    offset += piece;
    length -= piece;
  }
  return true;
}

bool read_disk(const ImageFile& image, const Disk& disk, std::uint64_t offset, char* into,
               std::size_t count) {
  std::vector<ImageRun> runs;
  return disk_runs(disk, offset, count, runs) && read_runs(image, runs.data(), runs.size(), 0, into, count);
}

bool write_disk(ImageFile& image, const Disk& disk, std::uint64_t offset, std::string_view bytes) {
  std::vector<ImageRun> runs;
  // All runs are found before the first write, so a range with a missing sector changes nothing. A
  // write that fails later leaves the earlier runs written.
  if (!disk_runs(disk, offset, bytes.size(), runs)) return false;
  for (const ImageRun& run : runs) {
    if (!write_image(image, run.offset, bytes.substr(0, static_cast<std::size_t>(run.length)))) return false;
    bytes.remove_prefix(static_cast<std::size_t>(run.length));
  }
  return true;
}
