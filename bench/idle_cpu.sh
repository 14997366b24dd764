#!/usr/bin/env bash
# Idle CPU of the program while it waits for a key on a pseudo-terminal.
#
#   bench/idle_cpu.sh [program [arguments...]]
#
# Without arguments: $BUILD_DIR/vusk (default build/vusk) on its first run (copied into a fresh
# directory, so no VUSK.CFG is found), waiting at the machine question.
# IDLE_SECONDS (default 5) is how long it is left waiting. Prints the CPU
# time it used while idle and the share of one core; the goal is < 1 %.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${IDLE_SECONDS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  cp "${BUILD_DIR:-build}/vusk" "$work/vusk"
  set -- "$work/vusk"
fi

python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" - "$seconds" "$work" "$@" <<'PY'
import os, pty, select, sys, time

seconds, work, argv = float(sys.argv[1]), sys.argv[2], sys.argv[3:]
ticks = os.sysconf("SC_CLK_TCK")
env = dict(os.environ, LC_ALL="C.UTF-8", HOME=work, PATH="/usr/bin:/bin")
pid, master = pty.fork()
if pid == 0:
    os.chdir(work)
    os.execve(argv[0], argv, env)

def drain(wait):
    end = time.monotonic() + wait
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], max(0.0, end - time.monotonic()))
        if ready:
            try:
                os.read(master, 65536)
            except OSError:
                return

def cpu():
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks

drain(0.5)  # Start-up and the first screen.
start = cpu()
drain(seconds)
used = cpu() - start
if os.waitpid(pid, os.WNOHANG)[0] != 0:
    sys.exit("the program ended instead of waiting for a key")
os.kill(pid, 15)
os.waitpid(pid, 0)
print("idle %.1f s: CPU %.3f s (%.2f %% of one core)" % (seconds, used, 100.0 * used / seconds))
PY
