// read_loop FILE: reads the file to its end with read() into a 1 MB buffer
// and does nothing else, the least any reader of the file pays (the
// kernel's copy), for bench/import_bench.sh to set the import beside.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {
char buffer[1 << 20];
}

int main(int argc, char** argv) {
  int fd = argc == 2 ? open(argv[1], O_RDONLY) : -1;
  if (fd < 0) {
    std::fputs("usage: read_loop FILE\n", stderr);
    return 2;
  }
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
  }
  return n < 0 ? 1 : 0;
}
