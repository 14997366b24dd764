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
// The two files of a settings save (NAME.MAC and NAME.MBC) carry one pair
// id in their temporary names and one modification time. A target that
// was absent at the check is placed without replacing anything, before
// any target is replaced, so that a name that appears meanwhile refuses
// the save with nothing of the pair replaced. A kill between the renames
// leaves the partner's complete temporary beside the placed file (it has
// the same modification time): the next run that reads or saves NAME
// renames it into place, and removes a pair of which nothing was placed.
//
// A save follows only the user's own links (or root's) and replaces only a
// regular file of the user's own (root: anyone's, keeping its owner) that
// its owner may write, as DOS refuses to write a read-only file. In a
// directory others may write, another user's file is never replaced, by
// root neither.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <utility>
#include <vector>

#include "terminal/console_session.h"
#include "base/ascii.h"
#include "base/error_name.h"
#include "base/sjis.h"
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

// A failure of the system's, kept for the line that names it.
bool refuse_with_error(int error) {
  last_error = error;
  return refuse(Refusal::system_error);
}

bool may_replace(const DosEntry& found) {
  const struct stat& target = found.info;
  if (S_ISDIR(target.st_mode)) return false;
  if (!S_ISREG(target.st_mode)) return refuse(Refusal::not_a_file);
  bool shared = is_shared_directory(found.directory_info);
  if (target.st_uid != user_id() && (user_id() != 0 || shared)) return refuse(Refusal::foreign_file);
  if ((target.st_mode & S_IWUSR) == 0) return refuse(Refusal::read_only);
  return true;
}

constexpr std::string_view temporary_mark = ".vusk-";
constexpr std::size_t unique_length = 6;  // The "XXXXXX" of a temporary name.

bool is_unique_letter(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// ".<target>.vusk-XXXXXX", as a save of target calls its temporary file:
// the target and the XXXXXX (the pair id of a pair's two files).
bool split_temporary_name(std::string_view entry, std::string_view& target, std::string_view& id) {
  std::size_t tail = temporary_mark.size() + unique_length;
  if (entry.size() <= 1 + tail || entry[0] != '.') return false;
  id = entry.substr(entry.size() - unique_length);
  target = entry.substr(1, entry.size() - 1 - tail);
  if (entry.substr(1 + target.size(), temporary_mark.size()) != temporary_mark) return false;
  for (char c : id) {
    if (!is_unique_letter(c)) return false;
  }
  return true;
}

bool is_temporary_of(std::string_view entry, std::string_view name) {
  std::string_view target, id;
  return split_temporary_name(entry, target, id) && target == name;
}

// Only the user's own regular files of one link are ever removed or
// renamed as temporaries.
bool is_own_single_file(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == user_id() && info.st_nlink == 1;
}

// Calls visit(name, info) for each entry of directory (an open one) whose
// name is wanted: a directory of many files costs no fstatat per file.
template <typename Wanted, typename Visit>
void list_directory(int directory, Wanted wanted, Visit visit) {
  list_entry_names(directory, [&](const char* entry) {
    struct stat info;
    if (wanted(std::string_view(entry)) && ::fstatat(directory, entry, &info, AT_SYMLINK_NOFOLLOW) == 0)
      visit(entry, info);
  });
}

// Temporaries of this target that a killed save of the user's left named:
// the user's own regular files of exactly that pattern, with one link.
void remove_stale_temporaries(int directory, std::string_view name) {
  std::vector<std::string> stale;
  auto wanted = [&](std::string_view entry) { return is_temporary_of(entry, name); };
  list_directory(directory, wanted, [&](const char* entry, const struct stat& info) {
    if (is_own_single_file(info)) stale.emplace_back(entry);
  });
  for (const std::string& entry : stale) ::unlinkat(directory, entry.c_str(), 0);
}

// The settings file and the binary macro of one name: «abcd.mac» and
// «ABCD.MBC» are partners. 0 for another name, else 1 (.MAC) or 2 (.MBC),
// with stem the name without its extension.
int pair_kind(std::string_view name, std::string_view& stem) {
  if (name.size() <= 4 || name[name.size() - 4] != '.') return 0;
  stem = name.substr(0, name.size() - 4);
  std::string_view extension = name.substr(name.size() - 3);
  auto is = [&](std::string_view upper) {
    for (std::size_t i = 0; i < 3; ++i)
      if (ascii_upper(extension[i]) != upper[i]) return false;
    return true;
  };
  return is("MAC") ? 1 : is("MBC") ? 2 : 0;
}

bool same_stem(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Places a file whose target may not be replaced: renameat2 where the file
// system has RENAME_NOREPLACE, else a hard link, which cannot replace
// either. Where the C library has neither call (the browser page, whose
// saves must go through renameat to reach the user's folder), the name is
// tested first. EEXIST: a name is there.
bool rename_without_replacing(int directory, const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  if (::linkat(directory, from, directory, to, 0) == 0) {
    ::unlinkat(directory, from, 0);  // Placed; a temporary name left would be a stale one.
    return true;
  }
  if (errno == EEXIST) return false;
#endif
  struct stat there;
  if (::fstatat(directory, to, &there, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(directory, from, directory, to) == 0;
}

// The id and the modification time that both files of the pair under way
// carry: the id is chosen when the pair's first temporary file gets a
// name, the time at begin_file_pair.
char pair_id[unique_length];
bool pair_id_chosen = false;
struct timespec pair_stamp = {};

struct PairTemporary {
  std::string name;
  std::string target;
  std::string id;
  int kind;
  struct stat info;
};

// Finishes what killed saves of the user left of the pair of target in
// directory: a temporary whose partner was renamed into place (the
// partner's target is the user's and has the pair's modification time) is
// renamed into place too; the temporaries of a pair of which nothing was
// placed are removed. Another user's entries, and the pair under way, are
// left alone; a target that another user holds now is not replaced.
void finish_interrupted_pairs(int directory, std::string_view target) {
  std::string_view stem;
  if (pair_kind(target, stem) == 0) return;
  std::vector<PairTemporary> temporaries;
  std::vector<PairTemporary> placed;  // The pair's own targets.
  // A name of the pair, or a temporary of one: no other entry is looked at.
  auto wanted = [&](std::string_view name) {
    std::string_view of, id, entry_stem;
    if (split_temporary_name(name, of, id)) name = of;
    return pair_kind(name, entry_stem) != 0 && same_stem(entry_stem, stem);
  };
  list_directory(directory, wanted, [&](const char* entry, const struct stat& info) {
    std::string_view name = entry, of, id, entry_stem;
    if (split_temporary_name(name, of, id)) {
      int kind = pair_kind(of, entry_stem);
      bool under_way = pair_id_chosen && id == std::string_view(pair_id, unique_length);
      if (kind != 0 && same_stem(entry_stem, stem) && is_own_single_file(info) && !under_way)
        temporaries.push_back({std::string(name), std::string(of), std::string(id), kind, info});
      return;
    }
    int kind = pair_kind(name, entry_stem);
    if (kind != 0 && same_stem(entry_stem, stem) && S_ISREG(info.st_mode) && info.st_uid == user_id())
      placed.push_back({std::string(name), {}, {}, kind, info});
  });
  bool changed = false;
  for (const PairTemporary& lone : temporaries) {
    bool partner_unplaced = false, partner_placed = false;
    for (const PairTemporary& other : temporaries)
      partner_unplaced = partner_unplaced || (other.id == lone.id && other.kind != lone.kind);
    for (const PairTemporary& other : placed)
      partner_placed =
          partner_placed || (other.kind != lone.kind && same_time(other.info.st_mtim, lone.info.st_mtim));
    const char* from = lone.name.c_str();
    const char* to = lone.target.c_str();
    struct stat there;
    bool target_there = ::fstatat(directory, to, &there, AT_SYMLINK_NOFOLLOW) == 0;
    bool finished = false;
    if (partner_placed && !partner_unplaced) {
      finished = target_there ? S_ISREG(there.st_mode) && there.st_uid == user_id() &&
                                    ::renameat(directory, from, directory, to) == 0
                              : rename_without_replacing(directory, from, to);
    }
    if (!finished) ::unlinkat(directory, from, 0);
    changed = true;
  }
  if (changed) ::fsync(directory);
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
  bool replaces;   // The target was there at the check.
  dev_t device;    // The temporary file, to know it again under the target's name.
  ino_t inode;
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
  entry.replaces = file.replaces;
  struct stat info;
  bool known = ::fstat(file.fd, &info) == 0;
  entry.device = known ? info.st_dev : 0;
  entry.inode = known ? info.st_ino : 0;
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

char* unique_letters_of(char* temporary) { return temporary + std::strlen(temporary) - unique_length; }

// Gives temporary the unnamed file fd in directory, or (fd -1) creates a
// new file of that name, whose descriptor is the answer. -1 when the name
// is taken (EEXIST) or cannot be made.
int make_name(int fd, int directory, const char* temporary) {
  if (fd < 0)
    return ::openat(directory, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  char path[32];
  proc_fd_path(fd, path);
  return ::linkat(AT_FDCWD, path, directory, temporary, AT_SYMLINK_FOLLOW) == 0 ? fd : -1;
}

// A free name of the pattern for a file of a single save; in a pair, the
// pair's id (chosen here for its first file).
int make_temporary_name(int fd, int directory, char* temporary) {
  char* letters = unique_letters_of(temporary);
  bool fixed = pair_held && pair_id_chosen;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (fixed)
      std::memcpy(letters, pair_id, unique_length);
    else
      fill_unique_letters(letters);
    int made = make_name(fd, directory, temporary);
    if (made >= 0) {
      if (pair_held && !fixed) {
        std::memcpy(pair_id, letters, unique_length);
        pair_id_chosen = true;
      }
      return made;
    }
    if (errno != EEXIST || fixed) return -1;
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

mode_t keep_owner(const DosEntry& found, int fd, mode_t mode) {
  return found.entry.fd >= 0 ? keep_owner_and_group(fd, found.info, mode) : mode;
}

mode_t file_mode(const DosEntry& found, FilePrivacy privacy) {
  if (found.entry.fd < 0) return privacy == FilePrivacy::plain ? default_file_mode() : 0600;
  mode_t mode = found.info.st_mode & 07777;
  return privacy == FilePrivacy::password ? mode & ~static_cast<mode_t>(S_IRWXG | S_IRWXO) : mode;
}

// The temporary file of an entry goes (an unnamed one is closed, and so
// gone).
void drop_temporary(const Unfinished& entry) {
  if (entry.unnamed_fd >= 0)
    ::close(entry.unnamed_fd);
  else
    ::unlinkat(entry.directory, entry.temporary, 0);
}

// Removes the temporary files from the end of the list down to keep
// entries; closes their directories when asked.
void drop_unfinished(sig_atomic_t keep, bool close_directories) {
  while (unfinished_count > keep) {
    Unfinished& entry = unfinished[unfinished_count - 1];
    drop_temporary(entry);
    unfinished_count = unfinished_count - 1;
    if (close_directories) ::close(entry.directory);
  }
}

// The complete files of a pair get their names, all of one id, just
// before the renames: when a name is taken, every name made for the try
// goes and another id is tried (unless a file named earlier fixed it).
bool name_held_files() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool fixed = pair_id_chosen;
    if (!fixed) fill_unique_letters(pair_id);
    bool made[2] = {false, false};
    bool all = true;
    for (sig_atomic_t i = 0; all && i < unfinished_count; ++i) {
      Unfinished& entry = unfinished[i];
      if (entry.unnamed_fd < 0) continue;
      std::memcpy(unique_letters_of(entry.temporary), pair_id, unique_length);
      made[i] = make_name(entry.unnamed_fd, entry.directory, entry.temporary) >= 0;
      all = made[i];
    }
    if (all) {
      pair_id_chosen = true;
      for (sig_atomic_t i = 0; i < unfinished_count; ++i) {
        if (!made[i]) continue;
        ::close(unfinished[i].unnamed_fd);
        unfinished[i].unnamed_fd = -1;
      }
      return true;
    }
    int error = errno;
    for (sig_atomic_t i = 0; i < unfinished_count; ++i)
      if (made[i]) ::unlinkat(unfinished[i].directory, unfinished[i].temporary, 0);
    if (error != EEXIST || fixed) return refuse_with_error(error);
  }
  return refuse_with_error(EEXIST);
}

// The directory's entries are on the disk, through the descriptor that was
// checked; a file system that cannot sync a directory (EINVAL) has nothing
// more to give.
bool sync_directory(int directory) {
  return ::fsync(directory) == 0 || errno == EINVAL || refuse(Refusal::directory_sync);
}

// The pair's two files mostly go into one directory, synced once.
bool is_same_directory(int first, int second) {
  struct stat a, b;
  return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One file goes in place: over its target, or, when the target was absent
// at the check, only where no name has appeared since.
bool place_one(const Unfinished& entry) {
  if (entry.replaces) {
    return ::renameat(entry.directory, entry.temporary, entry.directory, entry.target) == 0 ||
           refuse_with_error(errno);
  }
  if (rename_without_replacing(entry.directory, entry.temporary, entry.target)) return true;
  if (errno != EEXIST) return refuse_with_error(errno);
  struct stat there;
  bool foreign =
      ::fstatat(entry.directory, entry.target, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_uid != user_id();
  return refuse(foreign ? Refusal::foreign_file : Refusal::name_appeared);
}

#if defined(RENAME_NOREPLACE)
constexpr bool absent_first = true;
#else
// The browser page: no other user writes its folder, and a file placed
// there cannot be taken back from the user's real folder, so the pair
// keeps its order (the settings file first): a refused first rename leaves
// the folder as it was.
constexpr bool absent_first = false;
#endif

// A file placed under a name that was free goes again when the rest of
// the pair cannot follow: only while that name still holds it unchanged.
void withdraw(const Unfinished& entry) {
  struct stat there;
  if (::fstatat(entry.directory, entry.target, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      is_own_single_file(there) && there.st_dev == entry.device && there.st_ino == entry.inode)
    ::unlinkat(entry.directory, entry.target, 0);
}

// Names the complete files of a pair, then puts the temporary files in
// place, those whose targets were absent first, one right after the
// other; a failure before any target was replaced takes back what was
// placed, so nothing of the pair changes. Then each directory is synced.
// False, with failed naming the first file that did not go in place for
// sure.
bool place_unfinished(LineText& failed) {
  sigset_t before;
  hold_signals(before);
  sig_atomic_t count = unfinished_count;
  Unfinished entries[2];
  bool ok = name_held_files();
  for (sig_atomic_t i = 0; i < count; ++i) entries[i] = unfinished[i];
  sig_atomic_t order[2], ordered = 0;
  for (int pass = absent_first ? 0 : 1; pass < 2; ++pass)  // The absent targets' pass, then the rest.
    for (sig_atomic_t i = 0; i < count; ++i)
      if (!absent_first || entries[i].replaces == (pass == 1)) order[ordered++] = i;
  bool placed[2] = {false, false};
  bool replaced = false;
  sig_atomic_t failed_at = 0;
  for (sig_atomic_t k = 0; ok && k < count; ++k) {
    const Unfinished& entry = entries[order[k]];
    ok = place_one(entry);
    placed[order[k]] = ok;
    replaced = replaced || (ok && entry.replaces);
    if (!ok) failed_at = order[k];
  }
  for (sig_atomic_t i = 0; i < count; ++i) {
    if (!placed[i])
      drop_temporary(entries[i]);
    else if (!ok && !replaced)
      withdraw(entries[i]);
    placed[i] = placed[i] && (ok || replaced);
  }
  unfinished_count = 0;
  pair_id_chosen = false;
  release_signals(before);
  if (!ok) failed = entries[failed_at].dos_path;
  for (sig_atomic_t i = 0; i < count; ++i) {
    bool synced_before = i > 0 && is_same_directory(entries[i - 1].directory, entries[i].directory);
    if (placed[i] && !synced_before && !sync_directory(entries[i].directory) && ok) {
      ok = false;
      failed = entries[i].dos_path;
    }
  }
  for (sig_atomic_t i = 0; i < count; ++i) ::close(entries[i].directory);
  return ok;
}

bool copy_name(char* to, std::size_t room, const std::string& from) {
  if (from.size() >= room) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

// The checked directory and target name that a save of dos_path writes,
// when the rules allow it; file.directory then holds the directory, open
// for the directory's sync (a directory that cannot be opened so cannot
// be synced, and is refused before anything is written).
bool find_save_target(OutputFile& file, std::string_view dos_path, DosEntry& found) {
  if (!find_dos_entry(dos_path, EntryUse::save, found) || found.name.empty()) return false;
  if (last_refusal != Refusal::none) return false;  // Only another user's entry held the name.
  if (found.entry.fd >= 0 && !may_replace(found)) return false;
  std::string temporary = "." + found.name + std::string(temporary_mark) + std::string(unique_length, 'X');
  if (!copy_name(file.target, sizeof file.target, found.name) ||
      !copy_name(file.temporary, sizeof file.temporary, temporary)) {
    return false;
  }
  Descriptor held(::openat(found.directory.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info;
  if (held.fd < 0 || ::fstat(held.fd, &info) != 0) return refuse_with_error(errno);
  if (info.st_dev != found.directory_info.st_dev || info.st_ino != found.directory_info.st_ino)
    return refuse_with_error(ESTALE);
  file.replaces = found.entry.fd >= 0;
  file.directory = std::exchange(held.fd, -1);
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
    for (std::size_t i = 0; ok && i < files.size(); ++i) {
      std::string path;
      for (const std::string& name : files[i].directory) path += name + '\\';
      saved_into_image(path + files[i].name, files[i].bytes);
    }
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
  file.failed = file.unnamed = file.replaces = false;
  file.used = 0;
  file.dos_path.assign(dos_path);
  file.to_image = false;
  file.image_bytes.clear();
  ImageDrive* drive = nullptr;
  std::vector<std::string> names;
  if (image_path(dos_path, drive, names)) return create_image_file(file, *drive, names);
  DosEntry found;
  if (!find_save_target(file, dos_path, found)) return false;
  // What killed saves left: once per pair, before any file of it is named.
  if (!pair_held)
    remove_stale_temporaries(file.directory, file.target);
  else if (unfinished_count == 0 && !pair_id_chosen)
    finish_interrupted_pairs(file.directory, file.target);
  if (!open_temporary(file) ||
      ::fchmod(file.fd, keep_owner(found, file.fd, file_mode(found, privacy))) != 0) {
    refuse_with_error(errno);  // Out of descriptors or space, say: for the reason line.
    discard(file);
    return false;
  }
  return true;
}

void finish_interrupted_pair(std::string_view dos_path) {
  DosEntry found;
  if (!find_dos_entry(dos_path, EntryUse::read, found) || found.name.empty()) return;
  Descriptor directory(::openat(found.directory.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.fd >= 0) finish_interrupted_pairs(directory.fd, found.name);
  last_refusal = Refusal::none;
}

void describe_file_failure(std::string_view dos_path) {
  // On an image drive the image's own reason line says why; what the
  // host's lookups met on the way is not about the file.
  ImageDrive* drive = nullptr;
  std::vector<std::string> names;
  if (image_path(dos_path, drive, names)) last_refusal = Refusal::none;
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
      texts::save_refused_name_appeared,
      texts::name_refused_nul,
      texts::current_directory_unnamed,
      texts::link_refused_hard_links,
      texts::system_error_1,
  };
  std::string why(reasons[static_cast<int>(last_refusal)]);
  if (last_refusal == Refusal::system_error) {
    // The error's own name and its English text, in the program's bytes
    // whatever the locale.
    locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    why += error_name(last_error);
    if (plain != locale_t{}) {
      why += " (";
      why += ::strerror_l(last_error, plain);
      why += ")";
      ::freelocale(plain);
    }
    why += texts::system_error_2;
  }
  if (!why.empty()) {
    make_screen_safe(why);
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
  // Both files of a pair carry its time: the next run knows by it that a
  // partner in place came from the same save.
  struct timespec stamps[2] = {pair_stamp, pair_stamp};
  bool ok = flush(file) && (!pair_held || ::futimens(file.fd, stamps) == 0) && ::fsync(file.fd) == 0;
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
  ::clock_gettime(CLOCK_REALTIME, &pair_stamp);
  pair_id_chosen = false;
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
