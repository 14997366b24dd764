// run_timed RUNS BYTES COMMAND...: runs COMMAND once to warm the page cache,
// then RUNS times, its output thrown away, and prints
//   median_seconds best_seconds median_MB_per_s best_MB_per_s peak_rss_kB
// where peak_rss_kB is the largest maximum resident set size of the timed
// runs, as wait4 reports it for the command alone. Status 1 when a run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Seconds of one run; its peak RSS in kB goes to rss.
double run_once(char** command, long& rss) {
  double start = now();
  pid_t child = fork();
  if (child == 0) {
    int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    dup2(sink, STDERR_FILENO);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  double elapsed = now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", command[0], status);
    std::exit(1);
  }
  rss = usage.ru_maxrss;
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: run_timed RUNS BYTES COMMAND...\n", stderr);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  double bytes = std::atof(argv[2]);
  long rss = 0;
  run_once(argv + 3, rss);
  std::vector<double> seconds;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    seconds.push_back(run_once(argv + 3, rss));
    peak = std::max(peak, rss);
  }
  std::sort(seconds.begin(), seconds.end());
  double median = seconds[seconds.size() / 2];
  if (seconds.size() % 2 == 0) median = (median + seconds[seconds.size() / 2 - 1]) / 2;
  std::printf("%.4f %.4f %.1f %.1f %ld\n", median, seconds[0], bytes / median / 1e6, bytes / seconds[0] / 1e6,
              peak);
}
