#!/usr/bin/env bash
# Line coverage per room from the unit and end-to-end tests: a build with
# gcov counters in build-coverage, its ctest, then Debian's gcovr. Prints
# one line per room (rooms.cmake, then the hosts); no threshold.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-coverage}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=--coverage >/dev/null
cmake --build "$build" -j "$jobs"
find "$build" -name '*.gcda' -delete
# A failing test is the other phases' business; coverage is counted anyway
# (under a file size limit, the runs of fault_saves cannot write their
# counters, and say so on the standard error, which that test forbids).
ctest --test-dir "$build" -j 4 --output-on-failure >"$build/coverage-ctest.log" || true
# The kill tests end runs with SIGKILL at random points, also while a run
# writes its counters as it exits: those counters can disagree (a branch
# taken a negative number of times), and such lines are skipped, not fatal.
gcovr -r . "$build" --gcov-ignore-parse-errors --json-summary "$build/coverage.json" -e '.*_test\.cpp' \
  -e '.*_test_support\.h' -e 'tests/' -e 'tools/' -e 'fuzz/' -e 'bench/' -e "$build/" >/dev/null
python3 - "$build/coverage.json" <<'PY'
import json, subprocess, sys
rooms = [line.split()[0] for line in subprocess.run(["cmake", "-P", "rooms.cmake"], capture_output=True,
                                                   text=True, check=True).stdout.splitlines()]
# A host's files part, named there file by file, counts with its host.
rooms = [room for room in rooms if not room.endswith(".cpp")]
files = json.load(open(sys.argv[1]))["files"]
print("%-16s %7s %7s %6s" % ("room", "lines", "run", "cover"))
for room in rooms:
    mine = [f for f in files if f["filename"].startswith(room + "/")]
    total = sum(f["line_total"] for f in mine)
    covered = sum(f["line_covered"] for f in mine)
    if not total:
        print("%-16s %7s" % (room, "not built in this build"))
        continue
    print("%-16s %7d %7d %5.1f%%" % (room, total, covered, 100.0 * covered / total))
PY
