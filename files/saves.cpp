// Saves, for both hosts. The target's directory is found by descriptor
// (dos_view.h) and held open: each file is written to a temporary file in
// that directory, flushed, synced and renamed over the target in that same
// directory, which is then synced. Where the file system allows, the
// temporary file has no name while it is written (O_TMPFILE), so that a
// killed save leaves no copy of the password behind; it is linked under
// ".<name>.vusk-XXXXXX" only for the rename, and a later save of the same
// target removes such a name left by a killed run of the same user. No
// other name is ever removed.
//
// A save follows only the user's own links (or root's) and replaces only a
// regular file of the user's own (root: anyone's, keeping its owner) that
// its owner may write, as DOS refuses to write a read-only file. In a
// directory others may write, another user's file is never replaced, by
// root neither.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "terminal/console_session.h"
#include "base/ascii.h"
#include "files/dos_view.h"
#include "terminal/process.h"
#include "terminal/console_output.h"
#include "files/files.h"
#include "files/image_save.h"
#include "files/unfinished_file.h"
#include "texts.h"

namespace {

bool refuse(Refusal why) {
  last_refusal = why;
  return false;
}

bool may_replace(const DosEntry& found) {
  const struct stat& target = found.info;
  if (S_ISDIR(target.st_mode)) return false;
  if (!S_ISREG(target.st_mode)) return refuse(Refusal::not_a_file);
  bool shared = is_shared_directory(found.directory_info);
  if (target.st_uid != ::geteuid() && (::geteuid() != 0 || shared)) return refuse(Refusal::foreign_file);
  if ((target.st_mode & S_IWUSR) == 0) return refuse(Refusal::read_only);
  return true;
}

constexpr std::string_view temporary_mark = ".vusk-";
constexpr std::size_t unique_length = 6;  // The "XXXXXX" of a temporary name.

bool is_unique_letter(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// ".<name>.vusk-XXXXXX", as a save of name calls its temporary file.
bool is_temporary_of(std::string_view entry, std::string_view name) {
  std::size_t letters = 1 + name.size() + temporary_mark.size();
  if (entry.size() != letters + unique_length || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry.substr(1 + name.size(), temporary_mark.size()) != temporary_mark) {
    return false;
  }
  for (char c : entry.substr(letters)) {
    if (!is_unique_letter(c)) return false;
  }
  return true;
}

// Temporaries of this target that a killed save of the user's left named:
// the user's own regular files of exactly that pattern, with one link.
void remove_stale_temporaries(int directory, std::string_view name) {
  int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
  if (listing == nullptr) {
    if (listed >= 0) ::close(listed);
    return;
  }
  while (struct dirent* entry = ::readdir(listing)) {
    struct stat info;
    if (is_temporary_of(entry->d_name, name) &&
        ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1) {
      ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

mode_t default_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool flush(OutputFile& file) {
  if (file.to_image) {
    file.image_bytes.append(file.buffer, file.used);
    file.used = 0;
    return true;
  }
  std::size_t done = 0;
  while (!file.failed && done < file.used) {
    ssize_t n = ::write(file.fd, file.buffer + done, file.used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      file.failed = true;
    else
      done += static_cast<std::size_t>(n);
  }
  file.used = 0;
  return !file.failed;
}

// The temporary files not in place yet: the one being written when it has
// a name, and the complete ones of a pair. Kept apart from their
// OutputFile so that a signal handler may remove them (unlinkat and close
// are safe there).
struct Unfinished {
  int directory;
  int unnamed_fd;  // A complete file of a pair, still without a name; -1: named.
  char temporary[sizeof OutputFile::temporary];
  char target[sizeof OutputFile::target];
  LineText dos_path;
};
Unfinished unfinished[2];  // A pair at most: saves are made one at a time.
volatile sig_atomic_t unfinished_count = 0;
volatile sig_atomic_t pair_held = 0;

// Signals are held back while the list changes, so that none comes between
// a temporary file's naming and its recording, or between the pair's two
// renames.
void hold_signals(sigset_t& before) {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
}

void release_signals(const sigset_t& before) { ::sigprocmask(SIG_SETMASK, &before, nullptr); }

void record_unfinished_file(const OutputFile& file, int unnamed_fd) {
  Unfinished& entry = unfinished[unfinished_count];
  entry.directory = file.directory;
  entry.unnamed_fd = unnamed_fd;
  std::memcpy(entry.temporary, file.temporary, sizeof entry.temporary);
  std::memcpy(entry.target, file.target, sizeof entry.target);
  entry.dos_path = file.dos_path;
  unfinished_count = unfinished_count + 1;
}

void fill_unique_letters(char* at) {
  static unsigned long long drawn = 0;
  constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long mix =
      static_cast<unsigned long long>(now.tv_nsec) ^ static_cast<unsigned long long>(now.tv_sec) << 30 ^
      static_cast<unsigned long long>(::getpid()) << 12 ^ ++drawn * 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < unique_length; ++i) {
    at[i] = letters[mix % 62];
    mix /= 62;
  }
}

void proc_fd_path(int fd, char (&path)[32]) { std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd); }

// A free name of the pattern in directory for the temporary file: the
// unnamed file fd linked there, or (fd -1) a new file created there, whose
// descriptor is the answer. -1 when no name is free.
int make_temporary_name(int fd, int directory, char* temporary) {
  char path[32];
  if (fd >= 0) proc_fd_path(fd, path);
  char* letters = temporary + std::strlen(temporary) - unique_length;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fill_unique_letters(letters);
    int made =
        fd >= 0 ? ::linkat(AT_FDCWD, path, directory, temporary, AT_SYMLINK_FOLLOW)
                : ::openat(directory, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0) return fd >= 0 ? fd : made;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// The temporary file gets its name, recorded with no signal in between.
bool name_temporary(OutputFile& file) {
  sigset_t before;
  hold_signals(before);
  int fd = make_temporary_name(file.unnamed ? file.fd : -1, file.directory, file.temporary);
  if (fd >= 0) {
    file.fd = fd;
    record_unfinished_file(file, -1);
  }
  release_signals(before);
  return fd >= 0;
}

// An unnamed file in the directory where the file system has them and
// /proc can name it later; else a named one.
bool open_temporary(OutputFile& file) {
#if defined(O_TMPFILE)
  file.fd = ::openat(file.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (file.fd >= 0) {
    char path[32];
    proc_fd_path(file.fd, path);
    if (::access(path, F_OK) == 0) {
      file.unnamed = true;
      return true;
    }
    ::close(file.fd);
    file.fd = -1;
  }
#endif
  return name_temporary(file);
}

// The new file gets the old one's owner and group. A user outside the old
// group cannot give it that group: its group bits are dropped then, rather
// than granted to the user's own group.
mode_t keep_owner_and_group(int fd, const struct stat& old, mode_t mode) {
  struct stat now;
  if (::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid) return mode;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return mode;
  return mode & ~static_cast<mode_t>(S_IRWXG);
}

mode_t file_mode(const DosEntry& found, FilePrivacy privacy) {
  if (found.entry.fd < 0) return privacy == FilePrivacy::plain ? default_file_mode() : 0600;
  mode_t mode = found.info.st_mode & 07777;
  return privacy == FilePrivacy::password ? mode & ~static_cast<mode_t>(S_IRWXG | S_IRWXO) : mode;
}

// Removes the temporary files from the end of the list down to keep
// entries (an unnamed one is closed, and so gone); closes their
// directories when asked.
void drop_unfinished(sig_atomic_t keep, bool close_directories) {
  while (unfinished_count > keep) {
    Unfinished& entry = unfinished[unfinished_count - 1];
    if (entry.unnamed_fd >= 0)
      ::close(entry.unnamed_fd);
    else
      ::unlinkat(entry.directory, entry.temporary, 0);
    unfinished_count = unfinished_count - 1;
    if (close_directories) ::close(entry.directory);
  }
}

// A complete file of a pair gets its name, just before the renames.
bool name_held_file(Unfinished& entry) {
  int fd = entry.unnamed_fd;
  if (make_temporary_name(fd, entry.directory, entry.temporary) < 0) return false;
  entry.unnamed_fd = -1;
  return ::close(fd) == 0;
}

// The directory's entries are on the disk; a file system that cannot sync
// a directory (EINVAL) has nothing more to give.
bool sync_directory(int directory) {
  int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // A directory the user may not read: the file itself is synced.
  bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return synced || refuse(Refusal::directory_sync);
}

// The pair's two files mostly go into one directory, synced once.
bool is_same_directory(int first, int second) {
  struct stat a, b;
  return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Renames the named temporary files over their targets, one right after
// the other; the answer is how many went in place.
sig_atomic_t rename_unfinished() {
  sig_atomic_t placed = 0;
  for (; placed < unfinished_count; ++placed) {
    const Unfinished& entry = unfinished[placed];
    if (::renameat(entry.directory, entry.temporary, entry.directory, entry.target) != 0) break;
  }
  return placed;
}

// Names the complete files of a pair, then renames the temporary files
// over their targets (all, or none when a name cannot be made), then syncs
// each directory. False, with failed naming the
// first file that did not go in place for sure.
bool place_unfinished(LineText& failed) {
  sigset_t before;
  hold_signals(before);
  sig_atomic_t named = 0;
  while (named < unfinished_count && (unfinished[named].unnamed_fd < 0 || name_held_file(unfinished[named])))
    ++named;
  sig_atomic_t placed = named == unfinished_count ? rename_unfinished() : 0;
  bool ok = placed == unfinished_count;
  if (!ok) failed = unfinished[named < unfinished_count ? named : placed].dos_path;
  drop_unfinished(placed, true);
  release_signals(before);
  for (sig_atomic_t i = 0; ok && i < placed; ++i) {
    bool synced_before = i > 0 && is_same_directory(unfinished[i - 1].directory, unfinished[i].directory);
    if (!synced_before && !sync_directory(unfinished[i].directory)) {
      ok = false;
      failed = unfinished[i].dos_path;
    }
  }
  for (sig_atomic_t i = 0; i < placed; ++i) ::close(unfinished[i].directory);
  unfinished_count = 0;
  return ok;
}

bool copy_name(char* to, std::size_t room, const std::string& from) {
  if (from.size() >= room) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

// The checked directory and target name that a save of dos_path writes,
// when the rules allow it; file.directory then holds the directory.
bool find_save_target(OutputFile& file, std::string_view dos_path, DosEntry& found) {
  if (!find_dos_entry(dos_path, EntryUse::save, found) || found.name.empty()) return false;
  if (last_refusal != Refusal::none) return false;  // Only another user's entry held the name.
  if (found.entry.fd >= 0 && !may_replace(found)) return false;
  std::string temporary = "." + found.name + std::string(temporary_mark) + std::string(unique_length, 'X');
  if (!copy_name(file.target, sizeof file.target, found.name) ||
      !copy_name(file.temporary, sizeof file.temporary, temporary)) {
    return false;
  }
  file.directory = found.directory.fd;
  found.directory.fd = -1;
  return true;
}

// A failed save: its temporary file goes (when it has a name, it is the
// last one recorded), and its directory is closed.
void discard(OutputFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  sig_atomic_t last = unfinished_count - 1;
  if (last >= 0 && unfinished[last].directory == file.directory &&
      std::strcmp(unfinished[last].temporary, file.temporary) == 0) {
    drop_unfinished(last, false);
  }
  if (file.directory >= 0) ::close(file.directory);
  file.directory = -1;
}

// The complete files of a pair that go into disk images, saved together
// when the pair is placed.
struct ImageSave {
  ImageDrive* drive;
  SavedFile file;
  LineText dos_path;
};
std::vector<ImageSave> image_saves;

// A save into an image drive needs its directory there; the file's bytes
// wait in memory for the transaction.
bool create_image_file(OutputFile& file, ImageDrive& drive, std::vector<std::string>& names) {
  char short_name[11];
  DirEntry directory;
  if (names.empty() || !short_entry_name(names.back(), short_name)) {
    image_failure = "the name does not fit a FAT 8.3 name";
    return false;
  }
  std::vector<std::string> above(names.begin(), names.end() - 1);
  if (find_image_entry(drive, above, directory) != Lookup::found || !directory.is_directory()) return false;
  file.to_image = true;
  return true;
}

bool save_image_files(std::vector<ImageSave>& saves, LineText& failed) {
  bool ok = true;
  while (ok && !saves.empty()) {
    ImageDrive* drive = saves.front().drive;
    std::vector<SavedFile> files;
    for (const ImageSave& save : saves)
      if (save.drive == drive) files.push_back(save.file);
    ok = save_into_image(*drive, files);
    if (!ok) failed = saves.front().dos_path;
    std::erase_if(saves, [drive](const ImageSave& save) { return save.drive == drive; });
  }
  saves.clear();
  return ok;
}

// The file's place in its image, for its transaction.
bool finish_image_file(OutputFile& file) {
  ImageSave save{nullptr, {}, file.dos_path};
  std::vector<std::string> names;
  flush(file);
  if (!image_path(file.dos_path.view(), save.drive, names) || names.empty()) return false;
  save.file.name = names.back();
  names.pop_back();
  save.file.directory = std::move(names);
  save.file.bytes = std::move(file.image_bytes);
  image_saves.push_back(std::move(save));
  if (pair_held) return true;
  LineText failed;
  return save_image_files(image_saves, failed);
}

// From now on every ending of the program removes what this save leaves
// unfinished.
void clean_up_at_ending() { set_ending_cleanup(remove_unfinished_file); }

}  // namespace

void remove_unfinished_file() {
  drop_unfinished(0, false);
  pair_held = 0;
}

bool create_file(OutputFile& file, std::string_view dos_path, FilePrivacy privacy) {
  clean_up_at_ending();
  file.fd = file.directory = -1;
  file.failed = file.unnamed = false;
  file.used = 0;
  file.dos_path.assign(dos_path);
  file.to_image = false;
  file.image_bytes.clear();
  ImageDrive* drive = nullptr;
  std::vector<std::string> names;
  if (image_path(dos_path, drive, names)) return create_image_file(file, *drive, names);
  DosEntry found;
  if (!find_save_target(file, dos_path, found)) return false;
  remove_stale_temporaries(file.directory, file.target);
  if (!open_temporary(file)) {
    discard(file);
    return false;
  }
  mode_t mode = file_mode(found, privacy);
  if (found.entry.fd >= 0) mode = keep_owner_and_group(file.fd, found.info, mode);
  if (::fchmod(file.fd, mode) != 0) {
    discard(file);
    return false;
  }
  return true;
}

void describe_file_failure(std::string_view dos_path) {
  // The line of each refusal, in the order of Refusal; none has no line.
  constexpr std::string_view reasons[] = {
      {},
      texts::save_refused_foreign_link,
      texts::save_refused_foreign_file,
      texts::save_refused_foreign_variant,
      texts::read_refused_foreign_file,
      texts::save_refused_read_only,
      texts::save_refused_not_a_file,
      texts::save_failed_directory_sync,
  };
  std::string_view why = reasons[static_cast<int>(last_refusal)];
  if (!why.empty()) {
    console_write(why);
    console_write("\r\n");
  }
  last_refusal = Refusal::none;
  describe_dos_path(dos_path);
}

bool write_file(OutputFile& file, std::string_view bytes) {
  while (!file.failed && !bytes.empty()) {
    std::size_t room = sizeof file.buffer - file.used;
    std::size_t n = bytes.size() < room ? bytes.size() : room;
    std::memcpy(file.buffer + file.used, bytes.data(), n);
    file.used += n;
    bytes.remove_prefix(n);
    if (file.used == sizeof file.buffer) flush(file);
  }
  return !file.failed;
}

bool write_file_line(OutputFile& file, std::string_view line) {
  write_file(file, line);
  return write_file(file, "\r\n");
}

bool finish_file(OutputFile& file) {
  if (file.to_image) return finish_image_file(file);
  bool ok = flush(file) && ::fsync(file.fd) == 0;
  if (ok && file.unnamed && pair_held) {
    // Named only when the pair goes in place: a kill before leaves nothing.
    sigset_t before;
    hold_signals(before);
    record_unfinished_file(file, file.fd);
    release_signals(before);
    file.fd = file.directory = -1;
    return true;
  }
  if (ok && file.unnamed) ok = name_temporary(file);
  if (::close(file.fd) != 0) ok = false;
  file.fd = -1;
  if (!ok) {
    discard(file);
    return false;
  }
  file.directory = -1;  // The list holds it now.
  if (pair_held) return true;
  LineText failed;
  return place_unfinished(failed);
}

void begin_file_pair() {
  clean_up_at_ending();
  pair_held = 1;
  hold_console_failures();
}

bool place_file_pair(LineText& failed) {
  pair_held = 0;
  if (!save_image_files(image_saves, failed)) {
    drop_unfinished(0, true);
    return false;
  }
  if (!place_unfinished(failed)) return false;
  if (release_console_failures()) runtime_error(101);
  return true;
}
