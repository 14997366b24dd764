#!/usr/bin/env bash
# Times the board list import against `wc -l`, `cat` and a plain read()
# loop on generated logs of every shape, and compares the peak memory of
# each import with that of a tiny one; then a 10 MB log (wall and CPU
# time) and the 500 MB typical log with every command on one processor.
#
#   bench/import_bench.sh [SOURCE_TREE]     RUNS=9 by default (at least 7)
#   LOGS="typical:500M boards:500M" bench/import_bench.sh
#
# The import is timed as `vusk -C -L<log> <settings>` in a scratch directory
# holding VUSK.CFG, HVQ.CFG and a settings file with 20 boards. Each round
# runs the import, `wc -l`, `cat` and the read loop once each, in turn, on
# the same log (hot page cache), and the ratios are medians of the rounds'
# own ratios.
# The program is built from SOURCE_TREE (default: this one), so the same
# bench times an older tree too. Everything, the build and the logs
# included, lives in one scratch directory under /tmp, one big log at a
# time, removed at the end; BUILD_DIR reuses a build directory instead.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
source=$(cd "${1:-$(dirname "$bench")}" && pwd)
runs=${RUNS:-9}
logs=${LOGS:-typical:500M typical:2000M short:500M long:500M empty:500M boards:500M}
# Lower case: the program lower-cases the paths it is given.
work=/tmp/vusk-import-bench-$$
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
build=${BUILD_DIR:-$work/build}

# shellcheck source=bench/release_build.sh
. "$bench/release_build.sh"
g++ -std=c++20 -O2 "$bench/read_loop.cpp" -o "$work/read_loop"

# The scratch directory as a run of the program sees it.
dos_work="z:${work//\//\\}\\"
printf '; Vusk.exe version 2.7\r\n\r\nmachine\t\tPC98\r\nkey_left\t8\r\nkey_right\t12\r\nkey_up\t\t11\r\nkey_down\t10\r\n' \
  >"$work/VUSK.CFG"
printf 'senddirectory %s\r\nmacrodirectory %s\r\n' "$dos_work" "$dos_work" >"$work/HVQ.CFG"
{
  # shellcheck disable=SC2016  # $x is the settings file's own variable.
  printf '; Vusk.exe version 2.7\r\n    $x = "BNCH"\r\n; // Start of brd //\r\n'
  for n in $(seq 2 2 40); do printf ';o%4d: 00000000 previous board\r\n' "$n"; done
  printf '; // End of brd //\r\n'
} >"$work/prior.mac"
cd "$work"

tiny=$work/tiny.log
python3 "$bench/make_log.py" "$tiny" 1K
read -r _ _ tiny_rss _ _ < <("$work/run_timed" "$runs" "$build/vusk" -C "-L$tiny" "$work/prior.mac")

# make_log SHAPE SIZE: the log's path; the import of it must complete (its
# own progress line ends in Completed).
make_log() {
  local log=$work/$1-$2.log
  python3 "$bench/make_log.py" "$log" "$2" "$1"
  LC_ALL=C "$build/vusk" -C "-L$log" "$work/prior.mac" | tr -d '\r' | tr '\b' '.' |
    grep -a -i -F "${log##*/}\" ... Wait....Completed" >/dev/null ||
    { echo "$1 $2: the import did not complete" >&2; exit 1; }
  echo "$log"
}

# timed_rounds LOG [PREFIX...]: one line per command (import, wc -l, cat,
# read loop) from run_timed, each command run as PREFIX COMMAND.
timed_rounds() {
  local log=$1
  shift
  LC_ALL=C "$work/run_timed" "$runs" "$@" "$build/vusk" -C "-L$log" "$work/prior.mac" \
    -- "$@" wc -l "$log" -- "$@" cat "$log" -- "$@" "$work/read_loop" "$log"
}

echo "== $runs rounds each, page cache hot; peak RSS of the import of a 1K log: $tiny_rss kB; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-16s %9s %9s %9s %9s %13s %12s %12s  %s\n' log "import s" "wc -l s" "cat s" "read s" "wc -l/import" \
  "import/cat" "import/read" "peak RSS kB (vs 1K log)"
for item in $logs; do
  shape=${item%%:*}
  size=${item#*:}
  log=$(make_log "$shape" "$size")
  mapfile -t rows < <(timed_rounds "$log")
  read -r imp_s _ imp_rss _ _ <<<"${rows[0]}"
  read -r wc_s _ _ wc_ratio _ <<<"${rows[1]}"
  read -r cat_s _ _ cat_ratio _ <<<"${rows[2]}"
  read -r read_s _ _ read_ratio _ <<<"${rows[3]}"
  awk -v name="$shape $size" -v i="$imp_s" -v w="$wc_s" -v c="$cat_s" -v r="$read_s" -v wr="$wc_ratio" \
    -v cr="$cat_ratio" -v rr="$read_ratio" -v rss="$imp_rss" -v tiny="$tiny_rss" \
    'BEGIN { printf "%-16s %9.4f %9.4f %9.4f %9.4f %13.2f %12.2f %12.2f  %d (%+d)\n",
             name, i, w, c, r, wr, 1 / cr, 1 / rr, rss, rss - tiny }'
  rm -f "$log"
done
echo "goals: wc -l/import >= 0.9 (typical, short), >= 1.0 (long, empty), >= 0.5 (boards); peak RSS within 2048 kB of the 1K log's"

# A log of the size users have: the figures are milliseconds, so CPU time
# beside the wall time.
log=$(make_log typical 10M)
mapfile -t rows < <(timed_rounds "$log")
read -r imp_s _ imp_rss _ imp_cpu <<<"${rows[0]}"
read -r wc_s _ _ wc_ratio wc_cpu <<<"${rows[1]}"
awk -v i="$imp_s" -v w="$wc_s" -v wr="$wc_ratio" -v ic="$imp_cpu" -v wcc="$wc_cpu" -v rss="$imp_rss" \
  -v tiny="$tiny_rss" 'BEGIN { printf "typical 10M: import %.2f ms wall, %.2f ms CPU; wc -l %.2f ms wall, %.2f ms CPU; wc -l/import %.2f; peak RSS %d kB (%+d)\n",
                       i * 1e3, ic * 1e3, w * 1e3, wcc * 1e3, wr, rss, rss - tiny }'
rm -f "$log"

# Every command on one processor, as on a machine busy with other work.
if command -v taskset >/dev/null; then
  log=$(make_log typical 500M)
  mapfile -t rows < <(timed_rounds "$log" taskset -c 0)
  read -r imp_s _ _ _ _ <<<"${rows[0]}"
  read -r wc_s _ _ wc_ratio _ <<<"${rows[1]}"
  awk -v i="$imp_s" -v w="$wc_s" -v wr="$wc_ratio" \
    'BEGIN { printf "typical 500M on one processor (taskset -c 0): import %.4f s, wc -l %.4f s, wc -l/import %.2f\n", i, w, wr }'
  rm -f "$log"
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
