// Saves, for both hosts. Each file is written to a temporary file in the
// target's directory, flushed, synced and renamed over the target, then the
// directory is synced. Where the file system allows, the temporary file has
// no name while it is written (O_TMPFILE), so that a killed save leaves no
// copy of the password behind; it is linked under ".<name>.XXXXXX" only for
// the rename, and the next save of the same target removes such a name left
// by a killed run of the same user.
//
// In a directory that others share, another user could have planted a link
// or a file: a save follows only the user's own links (or root's) and
// replaces only a file of the user's own (root: anyone's, keeping its
// owner) that its owner may write, as DOS refuses to write a read-only file.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos_view.h"
#include "platform/host.h"
#include "platform/unfinished_file.h"
#include "texts.h"

namespace {

enum class Refusal { none, foreign_link, foreign_file, read_only, foreign_variant };
Refusal refusal = Refusal::none;  // Why the last create_file refused its file.

bool refuse(Refusal why) {
  refusal = why;
  return false;
}

bool is_trusted_owner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// "/a/b" gives "/a", "/a" gives "".
std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The file that a save of path replaces: every symlink on the way followed,
// as realpath does, but only a link of the user's or root's. A name that
// does not exist (a new file) is kept as it is.
bool follow_trusted_links(const std::string& path, std::string& resolved) {
  std::string rest = path;
  if (rest.empty() || rest[0] != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return false;
    rest = std::string(here) + "/" + rest;
  }
  resolved.clear();
  int links = 0;
  while (!rest.empty()) {
    std::size_t cut = rest.find('/');
    std::string name = rest.substr(0, cut);
    rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      resolved = parent_of(resolved);
      continue;
    }
    std::string next = resolved + "/" + name;
    struct stat info;
    if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      resolved = next;
      continue;
    }
    if (!is_trusted_owner(info.st_uid)) return refuse(Refusal::foreign_link);
    char target[PATH_MAX];
    ssize_t n = ::readlink(next.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target) || ++links > 40) return false;
    std::string link(target, static_cast<std::size_t>(n));
    if (link[0] == '/') resolved.clear();
    rest = rest.empty() ? link : link + "/" + rest;
  }
  if (resolved.empty()) resolved.push_back('/');  // The root itself.
  return true;
}

bool may_replace(const struct stat& target) {
  if (!S_ISREG(target.st_mode)) return false;
  if (target.st_uid != ::geteuid() && ::geteuid() != 0) return refuse(Refusal::foreign_file);
  if ((target.st_mode & S_IWUSR) == 0) return refuse(Refusal::read_only);
  return true;
}

constexpr std::size_t unique_length = 6;  // The "XXXXXX" of a temporary name.

bool is_unique_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// ".<name>.XXXXXX", as a save of name calls its temporary file.
bool is_temporary_of(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size() + 2 + unique_length || entry[0] != '.' ||
      entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.') {
    return false;
  }
  for (char c : entry.substr(name.size() + 2)) {
    if (!is_unique_letter(c)) return false;
  }
  return true;
}

// Temporaries of this target that a killed save of the user's left named.
void remove_stale_temporaries(const std::string& directory, const std::string& name) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  while (struct dirent* entry = ::readdir(listing)) {
    struct stat info;
    if (is_temporary_of(entry->d_name, name) &&
        ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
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

// The temporary file being written once it has a name, kept apart from its
// OutputFile so that a signal handler may remove it. Saves happen one at a
// time.
char unfinished_file[4096];
volatile sig_atomic_t unfinished = 0;

void forget_unfinished_file() { unfinished = 0; }

// Signals are held back from a temporary file's naming until its name is
// recorded, so that none comes between the two.
void hold_signals(sigset_t& before) {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
}

void record_unfinished_file(const char* name) {
  std::memcpy(unfinished_file, name, std::strlen(name) + 1);
  unfinished = 1;
}

int make_named_temporary(char* name) {
  sigset_t before;
  hold_signals(before);
  int fd = ::mkostemp(name, O_CLOEXEC);
  if (fd >= 0) record_unfinished_file(name);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return fd;
}

void proc_fd_path(int fd, char (&path)[32]) { std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd); }

// An unnamed file in directory where the file system has them and /proc
// can name it later; else a named one (mkostemp). file.temporary holds the
// name pattern.
int open_temporary(OutputFile& file, const std::string& directory) {
#if defined(O_TMPFILE)
  int fd = ::open(directory.empty() ? "/" : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    char path[32];
    proc_fd_path(fd, path);
    if (::access(path, F_OK) == 0) {
      file.unnamed = true;
      return fd;
    }
    ::close(fd);
  }
#endif
  return make_named_temporary(file.temporary);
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

// The complete unnamed file gets a free name of the temporary pattern.
bool name_temporary(OutputFile& file) {
  char path[32];
  proc_fd_path(file.fd, path);
  char* letters = file.temporary + std::strlen(file.temporary) - unique_length;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fill_unique_letters(letters);
    sigset_t before;
    hold_signals(before);
    int linked = ::linkat(AT_FDCWD, path, AT_FDCWD, file.temporary, AT_SYMLINK_FOLLOW);
    int error = errno;
    if (linked == 0) record_unfinished_file(file.temporary);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (linked == 0) return true;
    if (error != EEXIST) return false;
  }
  return false;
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

bool copy_text(char (&to)[4096], const std::string& from) {
  if (from.size() >= sizeof to) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

// The real file that a save of dos_path replaces, when the rules allow it.
bool find_save_target(std::string_view dos_path, std::string& target, struct stat& info, bool& exists) {
  std::string host;
  bool foreign_variant = false;
  if (!save_path_of(dos_path, host, foreign_variant)) return false;
  if (foreign_variant) return refuse(Refusal::foreign_variant);
  if (!follow_trusted_links(host, target)) return false;
  exists = ::lstat(target.c_str(), &info) == 0;
  return !exists || may_replace(info);
}

void sync_directory_of(const char* path) {
  std::string directory = parent_of(path);
  int fd = ::open(directory.empty() ? "/" : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // Some file systems cannot; the file itself is synced already.
  ::close(fd);
}

}  // namespace

void remove_unfinished_file() {
  if (unfinished) ::unlink(unfinished_file);
  unfinished = 0;
}

bool create_file(OutputFile& file, std::string_view dos_path, bool private_file) {
  file.fd = -1;
  file.failed = false;
  file.unnamed = false;
  file.used = 0;
  refusal = Refusal::none;
  std::string target;
  struct stat info;
  bool exists = false;
  if (!find_save_target(dos_path, target, info, exists)) return false;
  std::string directory = parent_of(target);
  std::string name = target.substr(directory.size() + 1);
  if (!copy_text(file.target, target) || !copy_text(file.temporary, directory + "/." + name + ".XXXXXX")) {
    return false;
  }
  remove_stale_temporaries(directory.empty() ? "/" : directory, name);
  int fd = open_temporary(file, directory);
  if (fd < 0) return false;
  mode_t mode = exists ? (info.st_mode & 07777) : (private_file ? 0600 : default_file_mode());
  if (exists) mode = keep_owner_and_group(fd, info, mode);
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    remove_unfinished_file();
    return false;
  }
  file.fd = fd;
  return true;
}

void describe_file_failure(std::string_view dos_path) {
  std::string_view why;
  switch (refusal) {
    case Refusal::none:
      break;
    case Refusal::foreign_link:
      why = texts::save_refused_foreign_link;
      break;
    case Refusal::foreign_file:
      why = texts::save_refused_foreign_file;
      break;
    case Refusal::read_only:
      why = texts::save_refused_read_only;
      break;
    case Refusal::foreign_variant:
      why = texts::save_refused_foreign_variant;
      break;
  }
  if (!why.empty()) {
    console_write(why);
    console_write("\r\n");
  }
  refusal = Refusal::none;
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
  bool ok = flush(file) && ::fsync(file.fd) == 0;
  if (ok && file.unnamed) ok = name_temporary(file);
  if (::close(file.fd) != 0) ok = false;
  file.fd = -1;
  if (ok && ::rename(file.temporary, file.target) == 0) {
    forget_unfinished_file();
    sync_directory_of(file.target);
    return true;
  }
  remove_unfinished_file();  // Nothing to remove while it is unnamed.
  return false;
}
