#include "files/arguments.h"

#include "files/dos_view.h"

namespace {

int stored_count = 0;
char** stored_arguments = nullptr;

}  // namespace

void keep_arguments(int argc, char** argv) {
  stored_count = argc;
  stored_arguments = argv;
}

int argument_count() { return stored_count > 0 ? stored_count - 1 : 0; }

bool argument_text(int index, LineText& out) {
  out.clear();
  if (index < 1 || index >= stored_count) return true;
  return dos_argument(stored_arguments[index], out);
}
