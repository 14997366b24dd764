// Any image file: the container, the partition table, the BPB and the
// directory chains are checked before use. Every file found is read
// through its runs, which never leave the volume; a save planned into the
// image writes only inside the volume, reads back, and its undo journal
// gives back the old bytes exactly. The first byte picks the partition.
#include <cstring>
#include <string>
#include <vector>

#include "disk_image/fat_transaction.h"
#include "disk_image/undo_journal.h"
#include "disk_image/volume_location.h"
#include "fuzz/fuzz_support.h"

namespace {

// One opening of an image, filled in a fixed order: image first, then locate_volume sets disk and
// volume, then load_fat makes the FAT ready for the directory and file calls. runs stays empty
// until volume_runs fills it.
struct Opened {
  ImageFile image;
  Disk disk;
  FatVolume volume;
  std::vector<ImageRun> runs;  // Of the volume.
};

// Reads every file below directory (depth-limited: a directory may name
// itself or an ancestor) and remembers the directories' names.
void walk(const Opened& o, std::uint32_t directory, std::vector<std::string>& path, int depth,
          std::vector<std::vector<std::string>>& directories) {
  std::vector<DirEntry> slots;
  std::string reason;
  // The root is depth 0, so at most five levels are read and a directory that names itself ends
  // there. A directory that can't be read is passed over, not counted as a broken invariant.
  if (depth > 4 || !read_directory(o.image, o.disk, o.volume, directory, slots, reason)) return;
  // Recorded only once it has been read, so check_save is given the path of a directory that
  // opens.
  directories.push_back(path);
  for (const DirEntry& slot : slots) {
    if (is_end_of_directory(slot)) break;
    if (slot.name.empty()) continue;
    path.push_back(slot.name);
    if (slot.is_directory()) {
      // Cluster 0 stands for the root in this walk, so a subdirectory entry holding 0 would start
      // the whole walk again.
      if (slot.first_cluster() != 0) walk(o, slot.first_cluster(), path, depth + 1, directories);
    } else {
      std::vector<ImageRun> runs;
      // A damaged chain may be refused; only the runs of an accepted one must lie inside the
      // volume and add up to the size.
      if (file_runs(o.disk, o.volume, slot, runs, reason)) {
        std::uint64_t total = 0;
        for (const ImageRun& run : runs) {
          require(runs_hold(o.runs, run.offset, run.length), "a file's run lies inside its volume");
          total += run.length;
        }
        require(total == slot.size(), "a file's runs hold its size");
        // The runs are checked for the full size, but at most 64 KB is read, so that a huge size
        // in an entry costs no huge buffer.
        std::string bytes(slot.size() < 65536 ? slot.size() : 65536, '\0');
        require(read_runs(o.image, runs.data(), runs.size(), 0, bytes.data(), bytes.size()), "a file reads");
      }
    }
    path.pop_back();
  }
}

// Works on its own copy of the image: plans a save of two files, writes it, opens the volume anew
// to find the first file, then rolls back. An image or plan that is refused ends the check
// quietly.
void check_save(const std::string& original, int partition, const std::vector<std::string>& directory) {
  std::string bytes = original;
  Opened o;
  o.image = string_image(bytes);
  std::string reason;
  if (!locate_volume(o.image, partition, o.disk, o.volume, reason) ||
      !load_fat(o.image, o.disk, o.volume, reason) || !volume_runs(o.disk, o.volume, o.runs))
    return;
  std::vector<SavedFile> files = {{directory, "fz.MAC", std::string(700, 'm')}, {directory, "fz.MBC", "b"}};
  SavePlan plan;
  if (!plan_save(o.image, o.disk, o.volume, files, dos_stamp(2027, 1, 3, 9, 0, 0), plan, reason)) return;
  std::vector<UndoRecord> records;
  for (const DiskWrite& undo : plan.undo)
    require(undo_records(o.disk, undo.offset, undo.bytes, records), "undo ranges lie in the disk");
  // Encoded before the first write, from the old bytes that the plan kept.
  std::string journal = encode_undo_journal(records);
  // Data goes first, so metadata never points to clusters that are still unwritten.
  for (const std::vector<DiskWrite>* writes : {&plan.data, &plan.metadata}) {
    for (const DiskWrite& write : *writes) {
      std::vector<ImageRun> runs;
      require(disk_runs(o.disk, write.offset, write.bytes.size(), runs), "a write lies in the disk");
      for (const ImageRun& run : runs)
        require(runs_hold(o.runs, run.offset, run.length), "a write lies in the volume");
      require(write_disk(o.image, o.disk, write.offset, write.bytes), "a write is made");
    }
  }
  Opened after;
  after.image = string_image(bytes);
  require(locate_volume(after.image, partition, after.disk, after.volume, reason) &&
              load_fat(after.image, after.disk, after.volume, reason),
          "the volume opens after a save");
  std::vector<std::string> names = directory;
  // Saved as fz.MAC and looked up as fz.mac: the search must not depend on case.
  names.push_back("fz.mac");
  DirEntry found;
  std::vector<ImageRun> runs;
  require(find_path(after.image, after.disk, after.volume, names, found, reason) == Lookup::found,
          "the saved file is found");
  require(file_runs(after.disk, after.volume, found, runs, reason) && found.size() == 700, "it reads whole");
  std::string read(700, '\0');
  require(read_runs(after.image, runs.data(), runs.size(), 0, read.data(), read.size()) &&
              read == std::string(700, 'm'),
          "it reads back");
  // Takes the runs of o, because those of after were never filled.
  require(roll_back(after.image, o.runs, journal, reason) == Rollback::done, "the journal rolls back");
  // The data went into clusters that were free; the metadata is the old.
  for (const DiskWrite& undo : plan.undo) {
    // Just the ranges named by the undo list are compared; the clusters that took the new data may
    // keep it.
    std::string now(undo.bytes.size(), '\0');
    require(read_disk(after.image, after.disk, undo.offset, now.data(), now.size()) && now == undo.bytes,
            "the rollback gives back the old metadata");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Gives 0 to 3: a first byte of 6 picks partition 2. The image starts at the second byte.
  int partition = data[0] % 4;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<UndoRecord> records;
  // The same bytes are also tried as an undo journal. The result doesn't matter, the decoder only
  // has to return.
  decode_undo_journal(bytes, records);
  Opened o;
  o.image = string_image(bytes);
  std::string reason;
  if (!locate_volume(o.image, partition, o.disk, o.volume, reason)) return 0;
  require(volume_runs(o.disk, o.volume, o.runs), "the volume lies in the disk");
  if (!load_fat(o.image, o.disk, o.volume, reason)) return 0;
  std::vector<std::string> path;
  std::vector<std::vector<std::string>> directories;
  walk(o, 0, path, 0, directories);
  require(bytes.size() == size - 1, "reading never grows the image");
  // The last directory the walk read, which is the root (an empty path) when no other could be
  // read.
  if (!directories.empty()) check_save(bytes, partition, directories.back());
  return 0;
}
