#pragma once
// The undo journal of a save into an image: the bytes that the save's
// metadata writes (FAT copies, directory sectors) are about to replace,
// kept beside the image until the save is complete. Its layout,
// little-endian:
//   "VUSKUNDO"  8 bytes
//   u32 version (1), u32 record count
//   per record: u64 offset in the image file, u32 length, the bytes
//   u64 FNV-1a hash of every byte before it
// A journal that is cut short or whose hash does not match was never
// complete, so no metadata write had begun: there is nothing to undo.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk_image/container.h"

struct UndoRecord {
  std::uint64_t offset = 0;  // In the image file.
  std::string bytes;
};

// The records of disk ranges (disk offset, present bytes), by file offset.
bool undo_records(const Disk& disk, std::uint64_t disk_offset, std::string_view bytes,
                  std::vector<UndoRecord>& records);
std::string encode_undo_journal(const std::vector<UndoRecord>& records);
// False when the journal is incomplete or malformed.
bool decode_undo_journal(std::string_view journal, std::vector<UndoRecord>& records);

enum class Rollback { done, nothing, refused };
// Writes a journal's bytes back, each record first checked to lie inside
// the volume's runs. nothing: the journal was incomplete. refused (with
// reason): a record outside the volume, or a write that failed.
Rollback roll_back(ImageFile& image, const std::vector<ImageRun>& volume, std::string_view journal,
                   std::string& reason);
