// The files of the user's folder are read from the folder itself, when the
// program reads them: the page gives the program a tree of names whose
// files hold no bytes in memory, each standing for a file of the folder
// (web/page.js). A read of such a file (-Wl,--wrap=read) awaits that many
// bytes of it from the browser, so a log of any size costs one block of
// memory at a time, and its close (-Wl,--wrap=close) lets the browser's
// file go. Every other file (the demo's, the page's own, a file the
// program has saved) is read from memory as usual.
#include <emscripten.h>
#include <errno.h>
#include <sys/types.h>

#include <cstddef>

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

EM_JS(void, page_release, (int fd), {
  const stream = FS.getStream(fd);
  if (stream && stream.node.onDemand) Module.page.release(stream.node.onDemand);
});
// clang-format on

}  // namespace

extern "C" ssize_t __real_read(int fd, void* buffer, std::size_t capacity);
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

extern "C" int __wrap_close(int fd) {
  page_release(fd);
  return __real_close(fd);
}
