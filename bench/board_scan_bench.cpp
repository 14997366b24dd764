// board_scan_bench [MEGABYTES]: times the board line search against the
// plainest line loop there is, memchr from CR to CR, on the same bytes in
// memory (typical log lines of 38 to 118 bytes, 3 % of them board lines,
// and lines of 0 to 6 bytes), and prints their ratio. Figures are only
// relative: it also runs under qemu (scripts/cross-test.sh).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "import/board_scan.h"

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string make_log(std::size_t size, std::size_t shortest, std::size_t longest) {
  std::mt19937 random(27);
  std::string bytes = "\r\n";
  while (bytes.size() < size) {
    std::size_t length = shortest + random() % (longest - shortest + 1);
    std::string line;
    if (length >= 15 && random() % 100 < 3) line = "  12: 00000012 ";
    while (line.size() < length) line += static_cast<char>('a' + random() % 26);
    bytes += line + "\r\n";
  }
  return bytes + std::string(board_scan_reach, '\0');
}

std::size_t memchr_lines(const std::string& bytes, std::size_t size) {
  std::size_t lines = 0;
  for (const char* at = bytes.data() + 2;
       (at = static_cast<const char*>(std::memchr(at, '\r', size - (at - bytes.data())))); ++at)
    ++lines;
  return lines;
}

std::size_t scanned(const std::string& bytes, std::size_t size) {
  static std::uint32_t flagged[4096 + board_scan_spare];
  std::size_t count = 0;
  BoardScan scan = board_scan();
  for (std::size_t from = 2; from < size; from += 4096)
    count += scan(bytes.data(), from, std::min(size, from + 4096), flagged);
  return count;
}

// The best of five runs, in seconds.
template <class Run>
double best_of(Run run, std::size_t& result) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    double start = now();
    result = run();
    best = std::min(best, now() - start);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
  struct Shape {
    const char* name;
    std::size_t shortest, longest;
  };
  for (Shape shape : {Shape{"typical", 38, 118}, Shape{"short", 0, 6}}) {
    std::string bytes = make_log(megabytes << 20, shape.shortest, shape.longest);
    std::size_t size = bytes.size() - board_scan_reach;
    std::size_t lines = 0, flags = 0;
    double line_loop = best_of([&] { return memchr_lines(bytes, size); }, lines);
    double search = best_of([&] { return scanned(bytes, size); }, flags);
    std::printf(
        "%-8s %zu MB: memchr line loop %.4f s (%zu lines), board search %.4f s (%zu flagged): "
        "search/loop %.2f\n",
        shape.name, megabytes, line_loop, lines, search, flags, search / line_loop);
  }
}
