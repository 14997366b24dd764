#!/usr/bin/env bash
# Times the board list import against `wc -l` on the same generated log and
# compares the peak memory of a large and a tiny import.
#
#   bench/import_bench.sh            SIZE=500M RUNS=5 by default
#   SIZE=2000M RUNS=3 bench/import_bench.sh
#   MODE=direct bench/import_bench.sh   always time the stand-alone driver
#
# The import is timed as `vusk -C -L<log> <settings>` in a scratch directory
# holding VUSK.CFG, HVQ.CFG and a settings file. Where the program cannot do
# that run yet, it falls back to bench/import_bench_main.cpp, which calls the
# import on its own (MODE=direct forces that). Everything, the build and the
# logs included, lives in one scratch directory under /tmp that is removed at
# the end; BUILD_DIR reuses a build directory instead.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$bench")
size=${SIZE:-500M}
runs=${RUNS:-5}
mode=${MODE:-auto}
# Lower case: the program lower-cases the paths it is given.
work=/tmp/vusk-import-bench-$$
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
build=${BUILD_DIR:-$work/build}

echo "== building (Release) in $build"
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVUSK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vusk >/dev/null
g++ -std=c++20 -O2 -I"$source" -I"$build/generated" "$bench/import_bench_main.cpp" \
  "$source"/platform/*_posix.cpp "$build/libvusk_core.a" -o "$work/import_bench"

echo "== generating logs ($size and 1K)"
big=$work/big.log
tiny=$work/tiny.log
python3 "$bench/make_log.py" "$big" "$size"
python3 "$bench/make_log.py" "$tiny" 1K
bytes=$(stat -c %s "$big")
echo "   $big: $bytes bytes, $(wc -l <"$big") lines"

# The scratch directory as a run of the program sees it.
dos_work="z:${work//\//\\}\\"
printf '; Vusk.exe version 2.7\r\n\r\nmachine\t\tPC98\r\nkey_left\t8\r\nkey_right\t12\r\nkey_up\t\t11\r\nkey_down\t10\r\n' \
  >"$work/VUSK.CFG"
printf 'senddirectory %s\r\nmacrodirectory %s\r\n' "$dos_work" "$dos_work" >"$work/HVQ.CFG"
{
  printf '; Vusk.exe version 2.7\r\n    $x = "BNCH"\r\n; // Start of brd //\r\n'
  for n in $(seq 2 2 40); do printf ';o%4d: 00000000 previous board\r\n' "$n"; done
  printf '; // End of brd //\r\n'
} >"$work/prior.mac"

cd "$work"
if [ "$mode" = auto ]; then
  mode=direct
  if "$build/vusk" -C "-L$tiny" "$work/prior.mac" 2>/dev/null | grep -aq 'tiny.log" ... Wait.*Completed'; then
    mode=program
  fi
fi
import_command() {
  if [ "$mode" = program ]; then
    echo "$build/vusk" -C "-L$1" "$work/prior.mac"
  else
    echo "$work/import_bench" "$1" 20
  fi
}
echo "== import timed through: $mode ($(import_command LOG))"

read -r imp_median imp_best imp_rate imp_rss < <(python3 "$bench/time_runs.py" "$runs" "$bytes" $(import_command "$big"))
read -r wc_median wc_best wc_rate wc_rss < <(LC_ALL=C python3 "$bench/time_runs.py" "$runs" "$bytes" wc -l "$big")
read -r _ _ _ tiny_rss < <(python3 "$bench/time_runs.py" "$runs" "$(stat -c %s "$tiny")" $(import_command "$tiny"))

echo "== results ($runs runs each after one warm-up, page cache warm; median, best)"
printf '   import : %8.1f MB/s   median %.3f s  best %.3f s\n' "$imp_rate" "$imp_median" "$imp_best"
printf '   wc -l  : %8.1f MB/s   median %.3f s  best %.3f s\n' "$wc_rate" "$wc_median" "$wc_best"
python3 -c "import sys; print('   ratio import/wc -l: %.2f (goal >= 0.5)' % (float(sys.argv[1]) / float(sys.argv[2])))" \
  "$imp_rate" "$wc_rate"
echo "   peak RSS: import of $size log ${imp_rss} kB, import of 1K log ${tiny_rss} kB"
