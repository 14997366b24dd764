#include "files/image_save.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#if defined(__linux__) || defined(__EMSCRIPTEN__)
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include "disk_image/undo_journal.h"
#include "disk_image/volume_location.h"
#include "terminal/process.h"

namespace {

constexpr std::string_view in_use = "the image is in use: close the emulator or eject the disk";
constexpr std::size_t largest_journal = std::size_t{64} << 20;

bool fail(std::string why) {
  image_failure = std::move(why);
  return false;
}

// A lease held is broken by another process's open with SIGIO to us,
// whose default ends the program: ignored while the image is held, as the
// save ends long before the kernel's grace period.
struct sigaction sigio_before;

// The directory that holds the image, for the journal.
struct JournalPlace {
  Descriptor directory;
  std::string name;
};

// Through the image's checked directory, never its name again.
bool open_journal_place(const ImageDrive& drive, JournalPlace& place) {
  place.directory = Descriptor(::openat(drive.directory.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  place.name = undo_journal_name(drive);
  return place.directory.fd >= 0 || fail("the image's directory cannot be opened");
}

bool sync_descriptor(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

bool sync_image(const ImageDrive& drive) {
  return sync_descriptor(drive.file.fd) || fail("the image could not be synced");
}

// The journal's bytes, when one is there; false with image_failure when
// one stands there that is not the user's own regular file.
bool read_journal(const JournalPlace& place, bool& present, std::string& journal) {
  present = false;
  Descriptor fd(
      ::openat(place.directory.fd, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.fd < 0 && errno == ENOENT) return true;
  struct stat info;
  if (fd.fd < 0 || ::fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != user_id() ||
      info.st_nlink != 1 || static_cast<std::size_t>(info.st_size) > largest_journal)
    return fail("the undo journal beside the image is not the user's own file: remove it to use the image");
  present = true;
  journal.assign(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < journal.size()) {
    ssize_t n = ::read(fd.fd, journal.data() + got, journal.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  journal.resize(got);
  return true;
}

bool remove_journal(const JournalPlace& place) {
  if (::unlinkat(place.directory.fd, place.name.c_str(), 0) != 0 && errno != ENOENT)
    return fail("the undo journal beside the image cannot be removed");
  return sync_descriptor(place.directory.fd) || fail("the image's directory could not be synced");
}

bool write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The journal, durable with its directory entry before the first
// metadata write.
bool write_journal(const JournalPlace& place, const std::string& journal) {
  Descriptor fd(::openat(place.directory.fd, place.name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.fd < 0) return fail("the undo journal beside the image cannot be created");
  if (!write_whole(fd.fd, journal) || ::fsync(fd.fd) != 0 || !sync_descriptor(place.directory.fd)) {
    ::unlinkat(place.directory.fd, place.name.c_str(), 0);
    return fail("the undo journal beside the image cannot be written");
  }
  return true;
}

bool undo_held(ImageDrive& drive, const JournalPlace& place) {
  bool present = false;
  std::string journal, reason;
  if (!read_journal(place, present, journal)) return false;
  if (!present) return true;
  std::vector<ImageRun> runs;
  if (!volume_runs(drive.disk, drive.volume, runs)) return fail("the image's volume lies outside its disk");
  if (roll_back(drive.image, runs, journal, reason) == Rollback::refused) return fail(reason);
  return sync_image(drive) && remove_journal(place);
}

bool write_all(ImageDrive& drive, const std::vector<DiskWrite>& writes) {
  for (const DiskWrite& write : writes) {
    if (!write_disk(drive.image, drive.disk, write.offset, write.bytes))
      return fail("the image cannot be written");
  }
  return true;
}

// The image as it is now that it is held: an emulator may have written it
// since the run read it.
bool read_held_volume(ImageDrive& drive) {
  struct stat now;
  if (::fstat(drive.file.fd, &now) != 0) return fail("the image cannot be read");
  drive.image.size = static_cast<std::uint64_t>(now.st_size);
  std::string reason;
  drive.usable = locate_volume(drive.image, drive.partition, drive.disk, drive.volume, reason) &&
                 load_fat(drive.image, drive.disk, drive.volume, reason);
  return drive.usable || fail(reason);
}

bool save_held(ImageDrive& drive, const std::vector<SavedFile>& files) {
  JournalPlace place;
  if (!open_journal_place(drive, place) || !undo_held(drive, place) || !read_held_volume(drive)) return false;
  ClockReading now = read_clock();
  SavePlan plan;
  if (!plan_save(drive.image, drive.disk, drive.volume, files,
                 dos_stamp(now.year, now.month, now.day, now.hour, now.minute, now.second), plan,
                 image_failure))
    return false;
  std::vector<UndoRecord> records;
  for (const DiskWrite& undo : plan.undo) {
    if (!undo_records(drive.disk, undo.offset, undo.bytes, records))
      return fail("the image's FAT lies outside its disk");
  }
  if (!write_all(drive, plan.data) || !sync_image(drive) ||
      !write_journal(place, encode_undo_journal(records)))
    return false;
  if (!write_all(drive, plan.metadata) || !sync_image(drive)) {
    std::string why = image_failure;
    undo_held(drive, place);  // What was written goes back now, not at the next open.
    return fail(why);
  }
  return remove_journal(place);
}

}  // namespace

// File systems on which a lease sees only the openers of this machine's
// view of the file: FUSE (sshfs, bindfs, virtiofs) and network file
// systems, where the same file may be open underneath or elsewhere.
bool lease_covers_every_opener(int fd) {
  // The browser page's host answers for its image itself (hosts/web/files.cpp).
#if defined(__linux__) || defined(__EMSCRIPTEN__)
  struct statfs where;
  if (::fstatfs(fd, &where) != 0) return false;
  constexpr unsigned long remote[] = {
      0x65735546,  // FUSE
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x01021997,  // 9P
      0x00C36400,  // Ceph
      0x5346414F,  // AFS
      0x73757245,  // Coda
  };
  for (unsigned long type : remote) {
    if (static_cast<unsigned long>(where.f_type) == type) return false;
  }
  return true;
#else
  (void)fd;
  return false;
#endif
}

constexpr std::string_view no_lease =
    "the image's file system gives no lease, so an emulator using it cannot be ruled out: "
    "copy the image to a local disk of your own";

bool hold_image(ImageDrive& drive) {
  if (!drive.writable) return fail("the image file is read-only");
  if (!lease_covers_every_opener(drive.file.fd)) return fail(std::string(no_lease));
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGIO, &ignore, &sigio_before);
#if defined(F_SETLEASE)
  if (::fcntl(drive.file.fd, F_SETLEASE, F_WRLCK) != 0) {
    int error = errno;
    ::sigaction(SIGIO, &sigio_before, nullptr);
    return fail(std::string(error == EAGAIN || error == EBUSY ? in_use : no_lease));
  }
#else
  ::sigaction(SIGIO, &sigio_before, nullptr);
  return fail(std::string(no_lease));
#endif
  if (::flock(drive.file.fd, LOCK_EX | LOCK_NB) != 0) {
    release_image(drive);
    return fail(std::string(in_use));
  }
  return true;
}

void release_image(ImageDrive& drive) {
  ::flock(drive.file.fd, LOCK_UN);
#if defined(F_SETLEASE)
  ::fcntl(drive.file.fd, F_SETLEASE, F_UNLCK);
#endif
  ::sigaction(SIGIO, &sigio_before, nullptr);
}

bool undo_interrupted_save(ImageDrive& drive) {
  JournalPlace place;
  bool present = false;
  std::string journal;
  image_failure.clear();
  if (!open_journal_place(drive, place) || !read_journal(place, present, journal)) return false;
  if (!present) return true;
  if (!hold_image(drive)) return false;
  bool undone = undo_held(drive, place);
  release_image(drive);
  return undone;
}

bool save_into_image(ImageDrive& drive, const std::vector<SavedFile>& files) {
  image_failure.clear();
  if (!drive.usable) return fail(drive.failure);
  bool own = drive.info.st_uid == user_id() || (user_id() == 0 && !is_shared_directory(drive.directory_info));
  if (!own) return fail("the image belongs to another user");
  if (!hold_image(drive)) return false;
  bool saved = save_held(drive, files);
  std::string reason = image_failure;
  // Read again: what later reads see is what the image now holds.
  read_held_volume(drive);
  release_image(drive);
  image_failure = reason;
  return saved;
}
