#pragma once
// The disk inside an image file: which container holds it, where its
// sectors lie in the file and its geometry. Little-endian throughout.
//
//   .hdi/.fdi  32-byte header: u32 0 at 0x00, header size 0x08, data bytes
//              0x0C, sector size 0x10, sectors 0x14, heads 0x18,
//              cylinders 0x1C; the disk follows the header.
//   .nhd       "T98HDDIMAGE.R0\0", u32 header size 0x110, u32 cylinders
//              0x114, u16 heads 0x118, u16 sectors 0x11A, u16 sector size
//              0x11C.
//   .thd       256-byte header, u16 cylinders at 0; 8 heads, 33 sectors of
//              256 bytes.
//   .hdd       Virtual98: "VHD1.00", 220-byte header, u16 sector size
//              0x8E, u8 sectors 0x90, u8 heads 0x91, u16 cylinders 0x92.
//   .d88       0x2B0-byte header: type 0x1B, u32 disk size 0x1C, 164 u32
//              track offsets from 0x20; each sector has a 16-byte header
//              (C, H, R, N, u16 sectors in the track at +4, u16 data length
//              at +0x0E) before its data, so sectors are found by their
//              headers, in any order.
//   .vhd       fixed: the raw disk and a 512-byte footer ("conectix");
//              dynamic and differencing ones are refused.
//   raw        floppies by their size; anything else a raw hard disk of
//              512-byte sectors whose geometry the partition table shows.
// A header may promise more bytes than the file holds: the rest reads as
// zeros.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk_image/image_file.h"

enum class Container { raw_floppy, raw_disk, hdi, nhd, thd, vhd98, d88, vhd_fixed };

struct Disk {
  Container container = Container::raw_disk;
  std::uint64_t data_offset = 0;  // Where the disk's first byte lies in the file (linear containers).
  std::uint64_t size = 0;         // The disk's bytes.
  std::uint32_t sector_size = 512;
  std::uint32_t heads = 0;              // 0: the container does not say.
  std::uint32_t sectors_per_track = 0;  // 0: the container does not say.
  // d88: the file offset of each sector's data in disk order (track by
  // track, R from 1); 0 where the image holds no such sector. Empty: the
  // disk lies in the file as one run.
  std::vector<std::uint64_t> sector_at;
};

// Recognises the container by its header, then by the file's size.
// False, with reason saying what was found, for an image it cannot serve.
bool read_container(const ImageFile& image, Disk& disk, std::string& reason);
// A short name of the container, for messages ("hdi", "d88", ...).
std::string_view container_name(Container container);

// The file runs that hold the disk's bytes [offset, offset + length), in
// order, contiguous pieces merged. False when a byte lies outside the disk
// or in a sector the image does not hold.
bool disk_runs(const Disk& disk, std::uint64_t offset, std::uint64_t length, std::vector<ImageRun>& runs);
bool read_disk(const ImageFile& image, const Disk& disk, std::uint64_t offset, char* into, std::size_t count);
bool write_disk(ImageFile& image, const Disk& disk, std::uint64_t offset, std::string_view bytes);
