#!/usr/bin/env bash
# Times the board list import against `wc -l` and `cat` on generated logs of
# every shape, and compares the peak memory of each import with that of a
# tiny one.
#
#   bench/import_bench.sh [SOURCE_TREE]     RUNS=9 by default (at least 7)
#   LOGS="typical:500M boards:500M" bench/import_bench.sh
#
# The import is timed as `vusk -C -L<log> <settings>` in a scratch directory
# holding VUSK.CFG, HVQ.CFG and a settings file with 20 boards. Each round
# runs the import, `wc -l` and `cat` once each, in turn, on the same log
# (hot page cache), and the ratios are medians of the rounds' own ratios.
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
read -r _ _ tiny_rss _ < <("$work/run_timed" "$runs" "$build/vusk" -C "-L$tiny" "$work/prior.mac")
echo "== $runs rounds each, page cache hot; peak RSS of the import of a 1K log: $tiny_rss kB"
printf '%-14s %12s %12s %12s %14s %12s  %s\n' log "import s" "wc -l s" "cat s" "wc -l/import" "import/cat" "peak RSS kB (vs 1K log)"
for item in $logs; do
  shape=${item%%:*}
  size=${item#*:}
  log=$work/$shape-$size.log
  python3 "$bench/make_log.py" "$log" "$size" "$shape"
  # The log's own progress line must end in Completed (every run reads
  # VUSK.CFG and completes that line).
  LC_ALL=C "$build/vusk" -C "-L$log" "$work/prior.mac" | tr -d '\r' | tr '\b' '.' |
    grep -a -i -F "${log##*/}\" ... Wait....Completed" >/dev/null ||
    { echo "$shape $size: the import did not complete" >&2; exit 1; }
  mapfile -t rows < <(LC_ALL=C "$work/run_timed" "$runs" "$build/vusk" -C "-L$log" "$work/prior.mac" \
    -- wc -l "$log" -- cat "$log")
  read -r imp_s _ imp_rss _ <<<"${rows[0]}"
  read -r wc_s _ _ wc_ratio <<<"${rows[1]}"
  read -r cat_s _ _ cat_ratio <<<"${rows[2]}"
  awk -v name="$shape $size" -v i="$imp_s" -v w="$wc_s" -v c="$cat_s" -v wr="$wc_ratio" -v cr="$cat_ratio" \
    -v rss="$imp_rss" -v tiny="$tiny_rss" \
    'BEGIN { printf "%-14s %12.3f %12.3f %12.3f %14.2f %12.2f  %d (%+d)\n", name, i, w, c, wr, 1 / cr, rss, rss - tiny }'
  rm -f "$log"
done
echo "goals: wc -l/import >= 0.9 (typical, short, long, empty), >= 0.6 (boards); peak RSS within 8192 kB of the 1K log's"
