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
# Each round runs the five commands (the save and the mcopy into each image,
# the save into the host directory) once each, in turn (hot page cache);
# each ratio is the median of the rounds' own ratios to the save into the
# 40 MB image (bench/run_timed.cpp), so the load of a shared machine falls
# out of them. The program is built from SOURCE_TREE (default: this one);
# BUILD_DIR reuses a build directory. Everything lives in one scratch
# directory under /tmp, removed at the end. Needs parted, dosfstools,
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

# The images: drive D: the 40 MB one, E: the 2 GB one; C: the host copy.
cyl_bytes=$((8 * 17 * 512))
declare -A img off
for item in 40M:600:4 2G:30000:32; do
  IFS=: read -r label cylinders per_cluster <<<"$item"
  img[$label]=$work/$label.hdi
  off[$label]=$(hard_disk "${img[$label]}" 4096 512 8 17 $((cylinders + 1)) "a0:91:1:$cylinders:BENCH")
  format "${img[$label]}" "${off[$label]}" 1024 "$cylinders" "$cyl_bytes" 16 "$per_cluster"
  populate "${img[$label]}" "${off[$label]}"
  bytes header hdi "${img[$label]}" 512 17 8 $((cylinders + 1))
done
export VUSK_DRIVE_C=$work/c VUSK_DRIVE_D=${img[40M]} VUSK_DRIVE_E=${img[2G]}
save() { # DRIVE: the command-line import into that drive, as words
  words+=("$vusk" --cd "$1:\\hvq" -C -L"$1:\\hvq\\log\\today.log" smpl)
}
mcopy_pair() { # IMAGE
  words+=(mcopy -o -i "${img[$1]}@@${off[$1]}" "$work/pair/SMPL.MAC" "$work/pair/SMPL.MBC" ::/HVQ/MAC/)
}
# One save first into each, so that every timed one replaces the pair, as
# mcopy -o does.
for drive in c d e; do
  words=()
  save "$drive"
  (cd "$work" && "${words[@]}" >/dev/null) || fail "the save into drive $drive: failed"
done
# Every round runs all five in turn: the ratios are paired, so the load of
# a shared machine falls out of them.
words=()
save d
words+=(--)
mcopy_pair 40M
words+=(--)
save e
words+=(--)
mcopy_pair 2G
words+=(--)
save c
mapfile -t rows < <(cd "$work" && "$work/run_timed" "$runs" "${words[@]}")
echo "== $runs rounds, page cache hot; times are medians, ratios medians of each round's own"
printf '%-22s %10s %10s %16s\n' "" "file MB" "ms" "vs 40M save"
names=("save into 40M image" "mcopy -o into 40M" "save into 2G image" "mcopy -o into 2G" "save into host dir")
sizes=("$(stat -c %s "${img[40M]}")" "" "$(stat -c %s "${img[2G]}")" "" "")
declare -a secs ratios
for i in 0 1 2 3 4; do
  read -r secs[i] _ _ ratios[i] <<<"${rows[i]}"
  awk -v n="${names[i]}" -v z="${sizes[i]}" -v s="${secs[i]}" -v r="${ratios[i]}" \
    'BEGIN { printf "%-22s %10s %10.2f %16.2f\n", n, z == "" ? "" : sprintf("%.0f", z / 1e6), s * 1e3, r }'
done
awk -v a="${ratios[1]}" -v b="${ratios[2]}" -v c="${ratios[3]}" \
  'BEGIN { printf "save/mcopy: 40M %.2f, 2G %.2f\n", 1 / a, b / c }'
echo "goal: the 2G save within noise of the 40M one (only the changed sectors are written)"
img=${img[2G]}
off=${off[2G]}

# The log's reader: the same import of a large log read from inside the 2G
# image and from a host directory, both saving into the image.
log_size=${LOG_SIZE:-100M}
python3 "$bench/make_log.py" "$work/c/hvq/log/big.log" "$log_size"
mcopy -i "$img@@$off" "$work/c/hvq/log/big.log" ::/HVQ/LOG/BIG.LOG
for drive in e c; do
  (cd "$work" && "$vusk" --cd 'e:\hvq' -C -L"$drive:\\hvq\\log\\big.log" smpl >/dev/null) ||
    fail "the import of big.log from drive $drive: failed"
done
mapfile -t rows < <(cd "$work" && "$work/run_timed" "$runs" \
  "$vusk" --cd 'e:\hvq' -C -L'e:\hvq\log\big.log' smpl -- \
  "$vusk" --cd 'e:\hvq' -C -L'c:\hvq\log\big.log' smpl)
read -r image_s _ _ _ <<<"${rows[0]}"
read -r dir_s _ _ dir_ratio <<<"${rows[1]}"
awk -v n="$log_size" -v i="$image_s" -v d="$dir_s" -v r="$dir_ratio" \
  'BEGIN { printf "import of a %s log: from the image %.3f s, from a host directory %.3f s, image/host %.2f\n",
           n, i, d, 1 / r }'
