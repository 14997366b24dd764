#!/usr/bin/env bash
# CPU time of one command-line run against /bin/true.
#
#   bench/cli_cpu.sh [program]        RUNS=300 by default
#
# The program (default $BUILD_DIR/vusk, BUILD_DIR=build) is copied into a
# scratch directory and runs `vusk -C smpl` there: VUSK.CFG and the example
# settings file smpl.mac in the current directory, no HVQ.CFG anywhere, so
# the search walks PATH=/usr/bin:/bin, as a fresh install's first run does.
# Runs of the program and of /bin/true alternate; each one's user + system
# CPU comes from wait4. Prints both medians and their ratio (goal: at most
# 2.2). Not a test: the figures depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-${BUILD_DIR:-build}/vusk}
runs=${RUNS:-300}
[ -x "$program" ] || { echo "cli_cpu: no program $program (build it first)" >&2; exit 1; }
cache=$(dirname "$program")/CMakeCache.txt
build_type=$( { grep '^CMAKE_BUILD_TYPE:' "$cache" 2>/dev/null || true; } | cut -d= -f2)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"
cp "$program" "$work/bin/vusk"
cp examples/c/hvq/VUSK.CFG examples/c/hvq/mac/smpl.mac "$work/run/"

python=/usr/bin/python3
[ -x "$python" ] || python=python3
echo "program: $program${build_type:+ (build type $build_type)}, $runs runs each"
"$python" - "$runs" "$work" <<'PY'
import os, statistics, sys

runs, work = int(sys.argv[1]), sys.argv[2]
env = {"PATH": "/usr/bin:/bin", "HOME": work, "LC_ALL": "C"}
vusk = [os.path.join(work, "bin", "vusk"), "-C", "smpl"]
true = ["/bin/true"]
null = os.open(os.devnull, os.O_RDWR)
os.chdir(os.path.join(work, "run"))

def cpu_seconds(argv):
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[
        (os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("cli_cpu: %s ended with %d" % (" ".join(argv), os.waitstatus_to_exitcode(status)))
    return usage.ru_utime + usage.ru_stime

cpu_seconds(vusk)  # Page cache and the first VUSK.CFG read.
times = {"vusk": [], "true": []}
for _ in range(runs):
    times["vusk"].append(cpu_seconds(vusk))
    times["true"].append(cpu_seconds(true))
median = {name: statistics.median(values) for name, values in times.items()}
for name, argv in (("vusk", "vusk -C smpl"), ("true", "/bin/true")):
    values = sorted(times[name])
    print("%-13s median %.3f ms   (best %.3f ms, 90th percentile %.3f ms)"
          % (argv, median[name] * 1e3, values[0] * 1e3, values[int(len(values) * 0.9)] * 1e3))
print("ratio %.2f (goal: at most 2.2)" % (median["vusk"] / median["true"]))
PY
