// The arguments of the command line the host kept (terminal/process.h), in
// DOS form.
#include "files/dos_view.h"
#include "files/files.h"
#include "terminal/process.h"

int argument_count() {
  int words = command_line_count();
  return words > 0 ? words - 1 : 0;
}

bool argument_text(int index, LineText& out) {
  out.clear();
  if (index < 1 || index >= command_line_count()) return true;
  return dos_argument(command_line_word(index), out);
}
