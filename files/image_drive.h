#pragma once
// Drives that are disk images: a VUSK_DRIVE_X that names a regular file
// maps drive X: to the FAT12/16 volume inside it (disk_image/), and
// VUSK_PARTITION_X=N picks the table's entry N. The layers above see the
// same DOS paths as on a host drive. The image is opened once, by one
// descriptor through which everything is read and written, so that the
// lease of a save (image_save.cpp) sees no other opener of ours.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "disk_image/fat_volume.h"
#include "files/dos_view.h"

struct ImageDrive {
  char letter = 0;
  std::string mapping;   // The variable's value when the image was opened.
  std::string name;      // The image's own name in its directory, links followed.
  int partition = 0;     // 0: the first active FAT partition.
  Descriptor directory;  // The checked directory that holds the image (O_PATH), for its journal.
  struct stat directory_info = {};
  Descriptor file;  // Read and write when the user may, else read only.
  bool writable = false;
  struct stat info = {};
  ImageFile image;
  Disk disk;
  FatVolume volume;
  bool usable = false;
  std::string failure;  // Why the image cannot be used.
};

// The image drive letter maps, opened at its first use; nullptr when the
// drive is unmapped or a host directory.
ImageDrive* image_drive(char letter);
// The image drives are opened again at their next use.
void forget_image_drives();

// A DOS path on an image drive: its drive and the names from the volume's
// root, "." and ".." resolved (".." at the root stays there); a path
// without a drive, or «c:x», is relative to the drive's current directory.
// False when the path is not on an image drive.
bool image_path(std::string_view dos_path, ImageDrive*& drive, std::vector<std::string>& names);
// Looks up a path of an image drive; failed sets image_failure.
Lookup find_image_entry(ImageDrive& drive, const std::vector<std::string>& names, DirEntry& found);
// The reason line of the last image read or save that failed; empty: none.
extern std::string image_failure;

// The current directory when an image drive is the current drive: its
// drive letter (0 when a host drive is current) and names.
char image_current_drive();
bool image_current_directory(LineText& out);
// Makes dos_path, a directory of an image drive, the current directory.
// False when it is none (image_failure may say why).
bool set_image_current_directory(ImageDrive& drive, const std::vector<std::string>& names);

// The line after a failure on a path of an image drive: the reason line
// when there is one, then a line that names the image's host path and the
// DOS path inside it. False when the path is not on an image drive.
bool describe_image_path(std::string_view dos_path);

// The undo journal's name for the image's name: ".NAME.vusk-undo".
std::string undo_journal_name(const ImageDrive& drive);
