#pragma once
// Where the FAT volume of an image lies: the container, then the PC-98
// partition table (or a floppy's boot sector at byte 0), then the chosen
// partition's boot sector.
#include <string>

#include "disk_image/fat_volume.h"

// partition_number 0: the first active FAT partition, else the first FAT
// partition. Reads the boot sector only (load_fat reads the FAT). False
// with reason: an unknown or unsupported image, no such partition, FAT32.
bool locate_volume(const ImageFile& image, int partition_number, Disk& disk, FatVolume& volume,
                   std::string& reason);
// The image file's runs that hold the volume: nothing outside them is
// ever written.
bool volume_runs(const Disk& disk, const FatVolume& volume, std::vector<ImageRun>& runs);
