// The files of the user's folder are read from the folder itself, when the
// program reads them: the page gives the program a tree of names whose
// files hold no bytes in memory, each standing for a file of the folder
// (web/page.js). A read of such a file (-Wl,--wrap=read, --wrap=pread)
// awaits that many bytes of it from the browser, so a log of any size
// costs one block of memory at a time, and its close (-Wl,--wrap=close)
// lets the browser's file go. Every other file (the demo's, the page's
// own, a file the program has saved) is read from memory as usual.
//
// A disk image the user gives is such a file too, read in slices; what a
// save writes into it (-Wl,--wrap=pwrite) the page keeps beside the
// image's own bytes and puts into the image, or into a patched copy, when
// the program has ended. No other process of the browser can hold the
// image, but the user's emulator may: the page cannot see it, so the hold
// a save takes on the image (-Wl,--wrap=fcntl, --wrap=flock, --wrap=fstatfs)
// is the user's answer to the page's question. The files a save put into
// the image the page is told of too (saved_into_image).
#include <emscripten.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cstddef>
#include <string_view>

#include "files/files.h"

namespace {

// clang-format off
EM_JS(int, page_reads_on_demand, (int fd), {
  const stream = FS.getStream(fd);
  return stream && stream.node.onDemand ? 1 : 0;
});

// The bytes at the stream's position, at most capacity of them; -1 when the
// browser could not read the file.
EM_ASYNC_JS(int, page_read_block, (int fd, char* buffer, int capacity), {
  const stream = FS.getStream(fd);
  const bytes = await Module.page.readBlock(stream.node.onDemand, stream.position, capacity);
  if (bytes === null) return -1;
  HEAPU8.set(bytes, buffer);
  stream.position += bytes.length;
  return bytes.length;
});

// The same at a position, the stream's own left where it is.
EM_ASYNC_JS(int, page_read_at, (int fd, char* buffer, int capacity, double position), {
  const stream = FS.getStream(fd);
  const bytes = await Module.page.readBlock(stream.node.onDemand, position, capacity);
  if (bytes === null) return -1;
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

// The page keeps the bytes, and the file grows where they reach past it.
EM_JS(int, page_write_at, (int fd, const char* bytes, int count, double position), {
  const stream = FS.getStream(fd);
  Module.page.writeBlock(stream.node.onDemand, position, HEAPU8.slice(bytes, bytes + count));
  stream.node.usedBytes = Math.max(stream.node.usedBytes, position + count);
  return count;
});

// Whether the user answered that no emulator holds the image, asked once
// for each time the program opened it.
EM_JS(int, page_may_hold, (int fd), {
  const stream = FS.getStream(fd);
  if (stream.userAnswer === undefined) stream.userAnswer = Module.page.mayHold(stream.node.onDemand);
  return stream.userAnswer ? 1 : 0;
});

// The file's bytes as the program saved them, and its path in the image.
EM_JS(void, page_saved_into_image, (const char* path, int path_length, const char* bytes, int count), {
  Module.page.savedIntoImage(HEAPU8.slice(path, path + path_length), HEAPU8.slice(bytes, bytes + count));
});

EM_JS(void, page_release, (int fd), {
  const stream = FS.getStream(fd);
  if (stream && stream.node.onDemand) Module.page.release(stream.node.onDemand);
});
// clang-format on

}  // namespace

extern "C" ssize_t __real_read(int fd, void* buffer, std::size_t capacity);
extern "C" ssize_t __real_pread(int fd, void* buffer, std::size_t capacity, off_t position);
extern "C" ssize_t __real_pwrite(int fd, const void* bytes, std::size_t count, off_t position);
extern "C" int __real_fcntl(int fd, int command, ...);
extern "C" int __real_flock(int fd, int operation);
extern "C" int __real_fstatfs(int fd, struct statfs* where);
extern "C" int __real_close(int fd);

extern "C" ssize_t __wrap_read(int fd, void* buffer, std::size_t capacity) {
  if (page_reads_on_demand(fd) == 0) return __real_read(fd, buffer, capacity);
  int n = page_read_block(fd, static_cast<char*>(buffer), static_cast<int>(capacity));
  if (n < 0) {
    errno = EIO;
    return -1;
  }
  return n;
}

extern "C" ssize_t __wrap_pread(int fd, void* buffer, std::size_t capacity, off_t position) {
  if (page_reads_on_demand(fd) == 0) return __real_pread(fd, buffer, capacity, position);
  int n =
      page_read_at(fd, static_cast<char*>(buffer), static_cast<int>(capacity), static_cast<double>(position));
  if (n < 0) {
    errno = EIO;
    return -1;
  }
  return n;
}

extern "C" ssize_t __wrap_pwrite(int fd, const void* bytes, std::size_t count, off_t position) {
  if (page_reads_on_demand(fd) == 0) return __real_pwrite(fd, bytes, count, position);
  return page_write_at(fd, static_cast<const char*>(bytes), static_cast<int>(count),
                       static_cast<double>(position));
}

namespace {

// The hold on an image: the user's answer; let go, nothing to do.
bool user_lets_hold(int fd, bool taking) {
  if (!taking || page_may_hold(fd) != 0) return true;
  errno = EAGAIN;
  return false;
}

}  // namespace

extern "C" int __wrap_fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  unsigned long argument =
      va_arg(arguments, unsigned long);  // An int or a pointer, as the C library reads it.
  va_end(arguments);
  if (command == F_SETLEASE && page_reads_on_demand(fd) != 0)
    return user_lets_hold(fd, argument != F_UNLCK) ? 0 : -1;
  return __real_fcntl(fd, command, argument);
}

extern "C" int __wrap_flock(int fd, int operation) {
  if (page_reads_on_demand(fd) == 0) return __real_flock(fd, operation);
  return user_lets_hold(fd, (operation & LOCK_EX) != 0) ? 0 : -1;
}

// The image is the user's file, wherever it lies: whether the hold covers
// every opener is the user's answer, so its file system is a local one.
extern "C" int __wrap_fstatfs(int fd, struct statfs* where) {
  if (page_reads_on_demand(fd) == 0) return __real_fstatfs(fd, where);
  *where = {};
  where->f_type = 0x01021994;  // tmpfs
  return 0;
}

// Where the page may only offer the patched image for download, it offers
// the saved files alone too: copied into the image by hand, or into a
// folder the emulator shares, they need no whole image to come down.
void saved_into_image(std::string_view dos_path, std::string_view bytes) {
  page_saved_into_image(dos_path.data(), static_cast<int>(dos_path.size()), bytes.data(),
                        static_cast<int>(bytes.size()));
}

extern "C" int __wrap_close(int fd) {
  page_release(fd);
  return __real_close(fd);
}
