// Preloaded into the real program by the fault tests: writes to regular
// files fail like a full disk once VUSK_FAULT_SPACE bytes have gone out
// (counted over the whole run), and with VUSK_FAULT_SLOW_US each write to
// a regular file first sleeps that long, so that a signal can be sent
// while a save is under way. With VUSK_FAULT_NO_TMPFILE the file system
// has no unnamed files (as on many network and older file systems), so a
// save takes its named temporary. The console (a pipe or a terminal) is
// never touched.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

long long space_left = -1;  // -1: no limit.
useconds_t slow_us = 0;
bool directory_sync_fails = false;
bool no_unnamed_files = false;
bool configured = false;

void configure() {
  if (configured) return;
  configured = true;
  if (const char* space = getenv("VUSK_FAULT_SPACE")) space_left = atoll(space);
  if (const char* slow = getenv("VUSK_FAULT_SLOW_US")) slow_us = static_cast<useconds_t>(atol(slow));
  directory_sync_fails = getenv("VUSK_FAULT_DIRECTORY_SYNC") != nullptr;
  no_unnamed_files = getenv("VUSK_FAULT_NO_TMPFILE") != nullptr;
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
  return real_openat(directory, path, flags, mode);
}
