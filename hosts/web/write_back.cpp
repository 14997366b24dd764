// A save in the browser page counts only once it has reached the user's
// folder. The program saves into the page's in-memory copy of the folder:
// a temporary file, complete, renamed over its target in the target's open
// directory. That rename is linked to the function below
// (-Wl,--wrap=renameat), which first has the
// page write the complete file into the real folder, through a writable
// stream of the File System Access API that replaces the file only when it
// is closed. Only when that succeeded is the file renamed in memory too;
// otherwise the rename fails as a disk can (EIO), the temporary file goes,
// and the program reports the failed save with its own messages, the old
// file being left as it was in both places.
#include <emscripten.h>
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// clang-format off
EM_ASYNC_JS(int, page_write_back, (const char* from, const char* to), {
  return await Module.page.writeBack(UTF8ToString(from), UTF8ToString(to)) ? 1 : 0;
});
// clang-format on

// The page's folder is named by paths: the directory's own comes from its
// descriptor, as the in-memory file system keeps it.
std::string path_in(int directory, const char* name) {
  char link[32], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
  ssize_t n = ::readlink(link, path, sizeof path);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof path)) return {};
  return std::string(path, static_cast<std::size_t>(n)) + "/" + name;
}

}  // namespace

extern "C" int __real_renameat(int from_directory, const char* from, int to_directory, const char* to);

extern "C" int __wrap_renameat(int from_directory, const char* from, int to_directory, const char* to) {
  std::string from_path = path_in(from_directory, from), to_path = path_in(to_directory, to);
  if (from_path.empty() || to_path.empty() || page_write_back(from_path.c_str(), to_path.c_str()) == 0) {
    errno = EIO;
    return -1;
  }
  return __real_renameat(from_directory, from, to_directory, to);
}
