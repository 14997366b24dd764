// The files part of a POSIX host: the program's own file in DOS form.
#include "files/dos_view.h"
#include "files/files.h"
#include "hosts/posix/program_file.h"

void program_path(LineText& out) {
  const char* host_path = program_host_path();
  if (host_path[0] == '/')
    dos_path_of(host_path, out);
  else
    out.clear();
}
