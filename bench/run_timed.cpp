// run_timed RUNS COMMAND... [-- COMMAND...]...: runs each command once to
// warm the page cache, then RUNS rounds in which every command runs once,
// in turn, its output thrown away. Prints a line per command:
//   median_seconds best_seconds peak_rss_kB ratio median_cpu_seconds
// where ratio is the median over the rounds of this command's time divided
// by the first command's time in the same round (1 for the first),
// peak_rss_kB the largest maximum resident set size of its timed runs and
// cpu its user and system time, as wait4 reports them for the command
// alone. Status 1 when a run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Seconds of one run; its peak RSS in kB goes to rss, its CPU seconds to cpu.
double run_once(char** command, long& rss, double& cpu) {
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
  cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Command {
  char** argv;
  std::vector<double> seconds;
  std::vector<double> ratios;
  std::vector<double> cpu_seconds;
  long peak_rss = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: run_timed RUNS COMMAND... [-- COMMAND...]...\n", stderr);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::vector<Command> commands;
  commands.push_back({argv + 2, {}, {}, {}});
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") != 0) continue;
    argv[i] = nullptr;  // Ends the command before it.
    commands.push_back({argv + i + 1, {}, {}, {}});
  }
  long rss = 0;
  double cpu = 0;
  for (Command& command : commands) run_once(command.argv, rss, cpu);
  for (int round = 0; round < runs; ++round) {
    for (Command& command : commands) {
      command.seconds.push_back(run_once(command.argv, rss, cpu));
      command.cpu_seconds.push_back(cpu);
      command.peak_rss = std::max(command.peak_rss, rss);
      command.ratios.push_back(command.seconds.back() / commands[0].seconds.back());
    }
  }
  for (const Command& command : commands) {
    std::printf("%.4f %.4f %ld %.3f %.4f\n", median(command.seconds),
                *std::min_element(command.seconds.begin(), command.seconds.end()), command.peak_rss,
                median(command.ratios), median(command.cpu_seconds));
  }
}
