// Preloaded into the real program by the fault tests: writes to regular
// files fail like a full disk once VUSK_FAULT_SPACE bytes have gone out
// (counted over the whole run), and with VUSK_FAULT_SLOW_US each write to
// a regular file first sleeps that long, so that a signal can be sent
// while a save is under way. With VUSK_FAULT_NO_TMPFILE the file system
// has no unnamed files (as on many network and older file systems), so a
// save takes its named temporary. A read of a regular file fails like a
// bad disk (EIO) where it would give bytes past byte VUSK_FAULT_READ_FROM
// of the file (so smaller files read as usual), and with
// VUSK_FAULT_SLOW_READ_US each read first sleeps that long. With
// VUSK_FAULT_DIRECTORY_OPEN a directory opened for reading through "."
// (as for its listing or its sync) fails like a process out of
// descriptors (EMFILE). The console (a pipe or a terminal) is never
// touched.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using ReadAtFunction = ssize_t (*)(int, void*, size_t, off_t);

long long space_left = -1;  // -1: no limit.
useconds_t slow_us = 0;
long long readable_bytes = -1;  // -1: no limit.
useconds_t slow_read_us = 0;
bool directory_sync_fails = false;
bool no_unnamed_files = false;
bool directory_open_fails = false;
bool configured = false;

// Set once, before the program's first call of a wrapped function, which
// comes before it starts a thread.
void configure() {
  if (configured) return;
  configured = true;
  if (const char* space = getenv("VUSK_FAULT_SPACE")) space_left = atoll(space);
  if (const char* slow = getenv("VUSK_FAULT_SLOW_US")) slow_us = static_cast<useconds_t>(atol(slow));
  if (const char* from = getenv("VUSK_FAULT_READ_FROM")) readable_bytes = atoll(from);
  if (const char* slow = getenv("VUSK_FAULT_SLOW_READ_US"))
    slow_read_us = static_cast<useconds_t>(atol(slow));
  directory_sync_fails = getenv("VUSK_FAULT_DIRECTORY_SYNC") != nullptr;
  no_unnamed_files = getenv("VUSK_FAULT_NO_TMPFILE") != nullptr;
  directory_open_fails = getenv("VUSK_FAULT_DIRECTORY_OPEN") != nullptr;
}

bool is_regular_file(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool is_directory(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  static WriteFunction real_write = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  configure();
  if (!is_regular_file(fd)) return real_write(fd, bytes, count);
  if (slow_us > 0) usleep(slow_us);
  if (space_left < 0) return real_write(fd, bytes, count);
  if (space_left == 0) {
    errno = ENOSPC;
    return -1;
  }
  size_t allowed =
      static_cast<unsigned long long>(space_left) < count ? static_cast<size_t>(space_left) : count;
  ssize_t written = real_write(fd, bytes, allowed);
  if (written > 0) space_left -= written;
  return written;
}

extern "C" int fsync(int fd) {
  static auto real_fsync = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  configure();
  if (directory_sync_fails && is_directory(fd)) {
    errno = EIO;
    return -1;
  }
  return real_fsync(fd);
}

extern "C" int openat(int directory, const char* path, int flags, ...) {
  static auto real_openat = reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, "openat"));
  configure();
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (no_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (directory_open_fails && (flags & O_TMPFILE) != O_TMPFILE &&
      (flags & (O_DIRECTORY | O_PATH)) == O_DIRECTORY && path[0] == '.' && path[1] == '\0') {
    errno = EMFILE;
    return -1;
  }
  return real_openat(directory, path, flags, mode);
}

namespace {

// Whether a read of count bytes at offset (-1: the file's position) of a
// regular file is to fail, after the sleep of a slow read.
bool read_fails(int fd, off_t offset, size_t count) {
  configure();
  struct stat info;
  if ((readable_bytes < 0 && slow_read_us == 0) || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  if (slow_read_us > 0) usleep(slow_read_us);
  if (offset < 0) offset = lseek(fd, 0, SEEK_CUR);
  long long reach = offset + static_cast<long long>(count);
  if (reach > info.st_size) reach = info.st_size;
  return readable_bytes >= 0 && reach > readable_bytes;
}

}  // namespace

extern "C" ssize_t read(int fd, void* bytes, size_t count) {
  static ReadFunction real_read = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  if (read_fails(fd, -1, count)) {
    errno = EIO;
    return -1;
  }
  return real_read(fd, bytes, count);
}

extern "C" ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  static ReadAtFunction real_pread = reinterpret_cast<ReadAtFunction>(dlsym(RTLD_NEXT, "pread"));
  if (read_fails(fd, offset, count)) {
    errno = EIO;
    return -1;
  }
  return real_pread(fd, bytes, count, offset);
}

extern "C" ssize_t pread64(int fd, void* bytes, size_t count, off_t offset) {
  return pread(fd, bytes, count, offset);
}
