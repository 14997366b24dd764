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
if ! { cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVUSK_TESTS=OFF &&
        cmake --build "$build" -j "$(getconf _NPROCESSORS_ONLN)" --target vusk; } >"$work/build.log" 2>&1; then
  tail -n 30 "$work/build.log"
  exit 1
fi
g++ -std=c++20 -O2 -I"$source" -I"$build/generated" "$bench/import_bench_main.cpp" \
  "$source"/hosts/posix/*.cpp \
  "$build"/libvusk_{driver,editor,import,settings,console,files,terminal,base}.a \
  -o "$work/import_bench"
g++ -std=c++20 -O2 "$bench/run_timed.cpp" -o "$work/run_timed"

echo "== generating logs ($size and 1K)"
big=$work/big.log
tiny=$work/tiny.log
python3 "$bench/make_log.py" "$big" "$size"
python3 "$bench/make_log.py" "$tiny" 1K
bytes=$(($(wc -c <"$big")))
echo "   $big: $bytes bytes, $(wc -l <"$big") lines"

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

case $mode in
  auto | program | direct) ;;
  *) echo "MODE is auto, program or direct" >&2; exit 2 ;;
esac
cd "$work"
if [ "$mode" = auto ]; then
  mode=direct
  trial=$("$build/vusk" -C "-L$tiny" "$work/prior.mac" 2>/dev/null) && status=0 || status=$?
  if [ "$status" = 0 ] && grep -aq 'tiny.log" ... Wait.*Completed' <<<"$trial"; then
    mode=program
  fi
fi
# The import of the log $1, as the words of the command line in "command".
import_command() {
  if [ "$mode" = program ]; then
    command=("$build/vusk" -C "-L$1" "$work/prior.mac")
  else
    command=("$work/import_bench" "$1" 20)
  fi
}
import_command LOG
echo "== import timed through: $mode (${command[*]})"
import_command "$big"
if [ "$mode" = direct ]; then
  echo "   check: $("${command[@]}" 2>&1 >/dev/null)"
else
  echo "   check: $(LC_ALL=C "${command[@]}" | grep -a 'big.log' | tr -d '\r' | tr '\b' '.' | iconv -c -f CP932 -t UTF-8)"
fi
import_times=$("$work/run_timed" "$runs" "$bytes" "${command[@]}")
wc_times=$(LC_ALL=C "$work/run_timed" "$runs" "$bytes" wc -l "$big")
import_command "$tiny"
tiny_times=$("$work/run_timed" "$runs" "$(($(wc -c <"$tiny")))" "${command[@]}")
read -r imp_median imp_best imp_rate imp_best_rate imp_rss <<<"$import_times"
read -r wc_median wc_best wc_rate wc_best_rate _ <<<"$wc_times"
read -r _ _ _ _ tiny_rss <<<"$tiny_times"

echo "== results: $runs runs each after a warm-up (page cache warm)"
printf '   import : median %7.1f MB/s (%.3f s)   best %7.1f MB/s (%.3f s)\n' \
  "$imp_rate" "$imp_median" "$imp_best_rate" "$imp_best"
printf '   wc -l  : median %7.1f MB/s (%.3f s)   best %7.1f MB/s (%.3f s)\n' \
  "$wc_rate" "$wc_median" "$wc_best_rate" "$wc_best"
awk -v a="$imp_rate" -v b="$wc_rate" -v c="$imp_best_rate" -v d="$wc_best_rate" \
  'BEGIN { printf "   ratio import / wc -l: %.2f by medians, %.2f by best runs (goal >= 0.9)\n", a / b, c / d }'
echo "   peak RSS: import of the $size log ${imp_rss} kB, import of the 1K log ${tiny_rss} kB"
