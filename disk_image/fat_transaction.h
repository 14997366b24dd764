#pragma once
// A save of files into a FAT volume as one transaction, planned without
// writing: the files' data go only into clusters that were free, and the
// metadata (FAT copies, directory sectors) change only afterwards, under
// an undo journal (undo_journal.h). A replaced file keeps its directory
// entry, so long-name entries before it stay valid; a new file gets a
// short entry. The host writes the plan in that order.
#include <cstdint>
#include <string>
#include <vector>

#include "disk_image/fat_volume.h"

struct SavedFile {
  std::vector<std::string> directory;  // DOS names from the root to the file's directory.
  std::string name;                    // Its DOS name, as "smpl.MAC".
  std::string bytes;
};

struct DosStamp {
  std::uint16_t date = 0, time = 0;
};
DosStamp dos_stamp(int year, int month, int day, int hour, int minute, int second);

struct DiskWrite {
  std::uint64_t offset = 0;  // In the disk.
  std::string bytes;
};

struct SavePlan {
  std::vector<DiskWrite> data;      // Into clusters free before the save.
  std::vector<DiskWrite> metadata;  // The new FAT and directory sectors.
  std::vector<DiskWrite> undo;      // The bytes they replace.
};

// False, with reason and nothing planned, when the files cannot go in:
// the disk or the root directory is full, a name does not fit 8.3, a
// directory is missing or malformed, the file to replace is a directory
// or read-only.
bool plan_save(const ImageFile& image, const Disk& disk, const FatVolume& volume,
               const std::vector<SavedFile>& files, DosStamp stamp, SavePlan& plan, std::string& reason);
// The short entry name ("SMPL    MAC") of a DOS name; false when it does
// not fit 8.3 or holds a character FAT names cannot.
bool short_entry_name(std::string_view name, char (&entry)[11]);
