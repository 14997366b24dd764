#pragma once
// Saves into an image drive, and the undo of one that was interrupted.
// A save holds the image for its whole length: a write lease
// (F_SETLEASE), which the kernel grants only while no other process has
// the file open, and a non-blocking flock, which an emulator takes on
// images it mounts for writing. Then, in this order, each step durable
// before the next: the files' data into clusters that were free; the
// undo journal beside the image (".NAME.vusk-undo", the user's own, with
// its directory); the FAT copies and directory sectors; the journal
// removed. A kill at any point leaves the old or the new state once the
// next open has rolled the journal back.
#include <vector>

#include "disk_image/fat_transaction.h"
#include "files/image_drive.h"

// Holds the image for a write; false, with image_failure saying why
// (another process has it open, or its file system gives no lease).
bool hold_image(ImageDrive& drive);
void release_image(ImageDrive& drive);
// At the image's opening: a journal left by an interrupted save is rolled
// back (the image held meanwhile) and removed. False, with image_failure,
// when that cannot be done.
bool undo_interrupted_save(ImageDrive& drive);
// Saves the files in one transaction; false, with image_failure, when
// nothing was changed (refused) or the save could not be completed.
bool save_into_image(ImageDrive& drive, const std::vector<SavedFile>& files);
