#!/usr/bin/env python3
"""Times a command several times: time_runs.py RUNS BYTES COMMAND...

Runs COMMAND once to warm the page cache, then RUNS times, with its
standard output thrown away. Prints one line:
  median_seconds best_seconds median_MB_per_s peak_rss_kB
where peak_rss_kB is the largest maximum resident set size of the timed runs
(from wait4). Ends with status 1 when any run fails.
"""
import os
import statistics
import subprocess
import sys
import time


def run_once(command):
    with open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=sink)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{command[0]} ended with status {child.returncode}")
    return elapsed, usage.ru_maxrss


def main():
    runs, size, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    run_once(command)
    results = [run_once(command) for _ in range(runs)]
    seconds = [r[0] for r in results]
    median = statistics.median(seconds)
    print(f"{median:.4f} {min(seconds):.4f} {size / median / 1e6:.1f} {max(r[1] for r in results)}")


if __name__ == "__main__":
    main()
