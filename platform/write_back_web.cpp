// A save in the browser page counts only once it has reached the user's
// folder. The program saves into the page's in-memory copy of the folder:
// a temporary file, complete, renamed over its target. That rename is
// linked to the function below (-Wl,--wrap=rename), which first has the
// page write the complete file into the real folder, through a writable
// stream of the File System Access API that replaces the file only when it
// is closed. Only when that succeeded is the file renamed in memory too;
// otherwise the rename fails as a disk can (EIO), the temporary file goes,
// and the program reports the failed save with its own messages, the old
// file being left as it was in both places.
#include <emscripten.h>
#include <errno.h>

namespace {

// clang-format off
EM_ASYNC_JS(int, page_write_back, (const char* from, const char* to), {
  return await Module.page.writeBack(UTF8ToString(from), UTF8ToString(to)) ? 1 : 0;
});
// clang-format on

}  // namespace

extern "C" int __real_rename(const char* from, const char* to);

extern "C" int __wrap_rename(const char* from, const char* to) {
  if (page_write_back(from, to) == 0) {
    errno = EIO;
    return -1;
  }
  return __real_rename(from, to);
}
