#!/usr/bin/env bash
# Times a save into a disk image: README's command-line import
# (`vusk --cd 'c:\hvq' -C -L'c:\hvq\log\today.log' smpl`) into the example
# drive inside a 40 MB and a 2 GB .hdi image (sparse files, FAT16 with
# 1024-byte sectors), against `mcopy -o -i` of the same two files into the
# same image, and against the same save into the example drive as a host
# directory. A save writes only the sectors it changes, so its time should
# not grow with the image.
#
#   bench/image_save_bench.sh [SOURCE_TREE]     RUNS=9 by default
#
# Then the import of a large log (LOG_SIZE=100M by default,
# bench/make_log.py) read from inside the 2 GB image and from a host
# directory, to show that the image's reader keeps the host's speed.
#
# Each round runs the save and the mcopy once each, in turn, on the same
# image (hot page cache); the ratio is the median of the rounds' own ratios
# (bench/run_timed.cpp). The program is built from SOURCE_TREE (default:
# this one); BUILD_DIR reuses a build directory. Everything lives in one
# scratch directory under /tmp, removed at the end. Needs parted, dosfstools,
# mtools and python3, nothing else.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
source=$(cd "${1:-$(dirname "$bench")}" && pwd)
here=$source/tests
runs=${RUNS:-9}
work=$(mktemp -d /tmp/vusk-image-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/image_lib.sh
. "$here/image_lib.sh"
build=${BUILD_DIR:-$work/build}

# shellcheck source=bench/release_build.sh
. "$bench/release_build.sh"
vusk=$build/vusk
export HOME=$work/home
mkdir -p "$HOME"

# The pair a save writes, from a save into a host copy of the example
# drive, for mcopy to copy.
cp -r "$examples" "$work/c"
(cd "$work/c/hvq" && VUSK_DRIVE_C=$work/c "$vusk" -C -L'c:\hvq\log\today.log' smpl >/dev/null)
mkdir "$work/pair"
cp "$work/c/hvq/mac/smpl.mac" "$work/pair/SMPL.MAC"
cp "$work/c/hvq/mac/smpl.MBC" "$work/pair/SMPL.MBC"

host_row=$(cd "$work" && VUSK_DRIVE_C=$work/c "$work/run_timed" "$runs" "$vusk" --cd 'c:\hvq' -C \
  -L'c:\hvq\log\today.log' smpl)
read -r host_s _ _ _ <<<"$host_row"

cyl_bytes=$((8 * 17 * 512))
echo "== $runs rounds each, page cache hot"
printf '%-8s %10s %12s %12s %14s %16s\n' image "file MB" "save ms" "mcopy ms" "save/mcopy" "save/host dir"
for item in 40M:600:4 2G:30000:32; do
  IFS=: read -r label cylinders per_cluster <<<"$item"
  img=$work/$label.hdi
  off=$(hard_disk "$img" 4096 512 8 17 $((cylinders + 1)) "a0:91:1:$cylinders:BENCH")
  format "$img" "$off" 1024 "$cylinders" "$cyl_bytes" 16 "$per_cluster"
  populate "$img" "$off"
  bytes header hdi "$img" 512 17 8 $((cylinders + 1))
  # One save first, so that every timed one replaces the pair, as mcopy -o does.
  VUSK_DRIVE_C=$img "$vusk" --cd 'c:\hvq' -C -L'c:\hvq\log\today.log' smpl >/dev/null ||
    fail "the save into $label.hdi failed"
  mapfile -t rows < <(cd "$work" && VUSK_DRIVE_C=$img "$work/run_timed" "$runs" \
    "$vusk" --cd 'c:\hvq' -C -L'c:\hvq\log\today.log' smpl -- \
    mcopy -o -i "$img@@$off" "$work/pair/SMPL.MAC" "$work/pair/SMPL.MBC" ::/HVQ/MAC/)
  read -r save_s _ _ _ <<<"${rows[0]}"
  read -r mcopy_s _ _ mcopy_ratio <<<"${rows[1]}"
  awk -v name="$label" -v size="$(stat -c %s "$img")" -v s="$save_s" -v m="$mcopy_s" -v r="$mcopy_ratio" \
    -v h="$host_s" \
    'BEGIN { printf "%-8s %10.0f %12.2f %12.2f %14.2f %16.2f\n", name, size / 1e6, s * 1e3, m * 1e3, 1 / r, s / h }'
  [ "$label" = 2G ] || rm -f "$img"
done
awk -v h="$host_s" 'BEGIN { printf "the same save into the host directory: %.2f ms\n", h * 1e3 }'
echo "goal: the 2G save within noise of the 40M one (only the changed sectors are written)"

# The log's reader: the same import of a large log read from inside the 2G
# image and from a host directory (drive D:), both saving into the image.
log_size=${LOG_SIZE:-100M}
python3 "$bench/make_log.py" "$work/c/hvq/log/big.log" "$log_size"
mcopy -i "$img@@$off" "$work/c/hvq/log/big.log" ::/HVQ/LOG/BIG.LOG
for drive in c d; do
  VUSK_DRIVE_C=$img VUSK_DRIVE_D=$work/c "$vusk" --cd 'c:\hvq' -C -L"$drive:\\hvq\\log\\big.log" smpl >/dev/null ||
    fail "the import of big.log from drive $drive: failed"
done
mapfile -t rows < <(cd "$work" && VUSK_DRIVE_C=$img VUSK_DRIVE_D=$work/c "$work/run_timed" "$runs" \
  "$vusk" --cd 'c:\hvq' -C -L'c:\hvq\log\big.log' smpl -- \
  "$vusk" --cd 'c:\hvq' -C -L'd:\hvq\log\big.log' smpl)
read -r image_s _ _ _ <<<"${rows[0]}"
read -r dir_s _ _ dir_ratio <<<"${rows[1]}"
awk -v n="$log_size" -v i="$image_s" -v d="$dir_s" -v r="$dir_ratio" \
  'BEGIN { printf "import of a %s log: from the image %.3f s, from a host directory %.3f s, image/host %.2f\n",
           n, i, d, 1 / r }'
