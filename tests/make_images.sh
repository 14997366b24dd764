#!/usr/bin/env bash
# Usage: make_images.sh OUTDIR
#
# Makes the PC-98 disk images the image tests run against, and the manifest
# OUTDIR/images.tsv (tab-separated; a first line starting with # names the
# columns):
#   file  container  notes  expected  offset  root
# expected is "ok", "refused:WORD" or "readfail:WORD"; offset is the byte
# offset of the FAT partition inside the file, as mtools takes it
# (mtype -i FILE@@OFFSET), or "-" where the file is not flat (D88) or holds
# no usable partition; root is the DOS directory that holds the example
# drive's tree.
#
# Every "ok" image holds the tree of examples/c, a directory and a log with a
# Shift-JIS name (\通信\通信.LOG) and a log whose name begins with the byte
# 0xE5 (\蕁.LOG, stored as 0x05); both logs are copies of hvq/log/today.log.
# Each image is checked as it is made: its files read back with mtools,
# fsck.fat -n clean on its partition, or for the malformed ones, fsck.fat
# finding the fault that was put in.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/image_lib.sh
. "$here/image_lib.sh"

manifest=$out/images.tsv
printf '# file\tcontainer\tnotes\texpected\toffset\troot\n' >"$manifest"
record() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$manifest"; }

# fsck.fat -n on the partition, cut out of its container; prints fsck's
# report and returns its status.
fsck_partition() { # IMAGE CONTAINER OFFSET
  bytes extract "$1" "$2" "$3" "$work/fsck.part"
  fsck.fat -n "$work/fsck.part"
}

# Reads an image's partition back, cut out of its container as one flat
# file: every file of the example drive through mtype, fsck.fat -n, the
# names mtools cannot write.
check_ok() { # FILE CONTAINER OFFSET ("-": not flat, 0 once cut out)
  local flat=$work/check.part path rel
  bytes extract "$out/$1" "$2" "${3/#-/0}" "$flat"
  while IFS= read -r path; do
    rel=${path#"$examples"/}
    mtype -i "$flat" "::/${rel^^}" | cmp -s - "$path" || fail "$1: ${rel^^} does not read back"
  done < <(find "$examples" -type f)
  fsck.fat -n "$flat" >"$work/fsck.out" 2>&1 || {
    cat "$work/fsck.out" >&2
    fail "$1: fsck.fat finds errors"
  }
  bytes names-in-place "$flat" raw 0 || fail "$1: the Shift-JIS and 0x05 names are not in place"
}

# A bare disk with one active FAT partition from cylinder 1 to the last but
# one (FDISK leaves a spare cylinder), README's example drive in it; the
# partition's offset in $disk_offset.
example_disk() { # BODY SECTOR_SIZE HEADS SECTORS CYLINDERS SYSTEM_ID FAT_SECTOR FAT_BITS PER_CLUSTER NAME
  local last=$(($5 - 2))
  disk_offset=$(hard_disk "$1" 0 "$2" "$3" "$4" "$5" "a0:$6:1:$last:${10}")
  format "$1" "$disk_offset" "$7" "$last" $(($2 * $3 * $4)) "$8" "$9"
  populate "$1" "$disk_offset"
}

# An "ok" image, checked, into the manifest.
publish() { # FILE CONTAINER NOTES OFFSET
  check_ok "$1" "$2" "$4"
  record "$1" "$2" "$3" ok "$4" '\'
}

# --- Hard disks ---------------------------------------------------------------

# The table writer against parted's reading of it, on parted's own 4x32
# geometry: the same partitions, to the byte.
table=$(hard_disk "$work/table.disk" 0 512 4 32 60 "a0:91:1:19:A" "20:81:20:59:B")
read -r t1 t2 <<<"$table"
parted -m -s "$work/table.disk" unit B print >"$work/table.print" 2>&1 || true
awk -F: '$1 ~ /^[0-9]+$/ { print $2, $3 }' "$work/table.print" >"$work/table.parted"
printf '%sB %sB\n%sB %sB\n' "$t1" $((20 * 65536 - 1)) "$t2" $((60 * 65536 - 1)) | cmp -s - "$work/table.parted" || {
  cat "$work/table.print" >&2
  fail "parted reads the partition table otherwise"
}

# 512-byte sectors, 8 heads x 17 sectors (an emulator's own layout), a FAT16
# partition with 1024-byte BPB sectors.
cyl8x17=$((8 * 17 * 512))
body8x17=$work/8x17.disk
example_disk "$body8x17" 512 8 17 153 91 1024 16 2 "MS-DOS 6.20"
off8x17=$disk_offset
bytes wrap hdi "$body8x17" "$out/hd8x17.hdi" 512 17 8 153
publish hd8x17.hdi hdi "512 B sectors, 8x17, FAT16 with 1024 B sectors" $((4096 + off8x17))
bytes wrap vhdfixed "$body8x17" "$out/hd8x17.vhd" 153 8 17
publish hd8x17.vhd vhdfixed "fixed VHD of a 512 B, 8x17 disk, FAT16 with 1024 B sectors" "$off8x17"

# The bare disk as a raw image, no header: the partition table tells.
cp --sparse=always "$body8x17" "$out/hd8x17.img"
publish hd8x17.img raw "raw hard disk, 512 B sectors, 8x17, FAT16 with 1024 B sectors" "$off8x17"

# A grown image: the file ends after its last used byte, its header still
# gives the whole disk; the rest reads as zeros.
python3 - "$out/hd8x17.hdi" "$out/short.hdi" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
end = len(data.rstrip(b"\0"))
end += -end % 512
open(sys.argv[2], "wb").write(data[:end])
assert end < len(data) // 2, "the short image is hardly shorter"
PY
publish short.hdi hdi "grown: the file shorter than its 512 B, 8x17 geometry" $((4096 + off8x17))

# The same disk behind a dynamic VHD's sparse blocks: refused.
bytes wrap vhddyn "$body8x17" "$out/dynamic.vhd" 153 8 17
record dynamic.vhd vhddyn "dynamic VHD" refused:vhddyn - '\'

# parted's own PC-98 label: 4 heads x 32 sectors for an image file, FAT16
# with 512-byte sectors.
body4x32=$work/4x32.disk
truncate -s $((4 * 32 * 512 * 100)) "$body4x32"
parted -s "$body4x32" mklabel pc98 mkpart primary fat16 128s $((4 * 32 * 100 - 1))s 2>/dev/null
off4x32=$(parted -m -s "$body4x32" unit B print | awk -F: '$1 == "1" { sub("B", "", $2); print $2 }')
[ "$off4x32" = 65536 ] || fail "parted put the partition at $off4x32, not at cylinder 1"
format "$body4x32" "$off4x32" 512 99 $((4 * 32 * 512)) 16 2
populate "$body4x32" "$off4x32"
bytes wrap nhd "$body4x32" "$out/hd4x32.nhd" 512 32 4 100
publish hd4x32.nhd nhd "parted pc98 label, 512 B sectors, 4x32, FAT16 with 512 B sectors" $((512 + off4x32))
cp --sparse=always "$body4x32" "$out/hd4x32.img"
publish hd4x32.img raw "raw hard disk as parted makes it: pc98 label, 4x32, FAT16 with 512 B sectors" "$off4x32"

# 256-byte sectors (8 table entries to a sector): .thd's fixed 8 heads x 33
# sectors, a FAT12 partition with 1024-byte BPB sectors.
example_disk "$work/256.disk" 256 8 33 82 81 1024 12 4 "MS-DOS 3.30"
bytes wrap thd "$work/256.disk" "$out/hd256.thd" 82
publish hd256.thd thd "256 B sectors, 8x33, FAT12 with 1024 B sectors" $((256 + disk_offset))

# Virtual98: 512-byte sectors, 8x17, FAT12 with 512-byte BPB sectors.
example_disk "$work/v98.disk" 512 8 17 62 81 512 12 4 "MS-DOS 5.00"
bytes wrap vhd98 "$work/v98.disk" "$out/v98.hdd" 512 17 8 62
publish v98.hdd vhd98 "Virtual98, 512 B sectors, 8x17, FAT12 with 512 B sectors" $((220 + disk_offset))

# Two partitions, the second active: the first (FAT12, not active) holds
# nothing of the example drive, so a program that took it finds no HVQ.CFG.
bodytwo=$work/two.disk
table=$(hard_disk "$bodytwo" 0 512 8 17 181 "20:01:1:30:FIRST" "a0:91:31:180:SECOND")
read -r offone offtwo <<<"$table"
format "$bodytwo" "$offone" 1024 30 $cyl8x17 12 1
mlabel -i "$bodytwo@@$offone" ::FIRST
format "$bodytwo" "$offtwo" 1024 150 $cyl8x17 16 2
populate "$bodytwo" "$offtwo"
bytes wrap hdi "$bodytwo" "$out/two.hdi" 512 17 8 181
publish two.hdi hdi "two partitions, the second active (VUSK_PARTITION_C=2 names it too)" $((4096 + offtwo))
fsck_partition "$out/two.hdi" hdi $((4096 + offone)) >/dev/null || fail "two.hdi: the first partition is not clean"

# A boot sector that claims more sectors than its partition has, reaching
# into the next one: refused, or a save could write into the neighbour.
bodybig=$work/big.disk
table=$(hard_disk "$bodybig" 0 512 8 17 62 "a0:81:1:30:FIRST" "20:81:31:60:SECOND")
read -r offa offb <<<"$table"
format "$bodybig" "$offa" 1024 30 $cyl8x17 12 1
populate "$bodybig" "$offa"
format "$bodybig" "$offb" 1024 30 $cyl8x17 12 1
python3 - "$bodybig" "$offa" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as f:
    f.seek(int(sys.argv[2]) + 0x13)
    total = struct.unpack("<H", f.read(2))[0]
    f.seek(-2, 1)
    f.write(struct.pack("<H", total * 2))
PY
bytes wrap hdi "$bodybig" "$out/overlap.hdi" 512 17 8 62
record overlap.hdi hdi "the active partition's BPB claims twice its cylinders, into the second" refused:bpb \
  $((4096 + offa)) '\'

# FAT32 (system id 0x61): refused.
body32=$work/fat32.disk
off32=$(hard_disk "$body32" 0 512 8 17 621 "a0:e1:1:620:FAT32")
format "$body32" "$off32" 512 620 $cyl8x17 32 1
bytes wrap hdi "$body32" "$out/fat32.hdi" 512 17 8 621
record fat32.hdi hdi "FAT32 partition" refused:fat32 $((4096 + off32)) '\'

# A file that is no disk image at all.
{
  for i in $(seq 1 100); do echo "line $i of a text that is not a disk image"; done
} >"$out/unknown.bin"
record unknown.bin unknown "a text file" refused:unknown - '\'

# --- Floppies -----------------------------------------------------------------

# 2HD: 77 cylinders x 2 heads x 8 sectors of 1024 bytes, FAT12, and, as on a
# PC-98, no 0x55AA in the boot sector.
fd=$work/2hd.raw
truncate -s 1261568 "$fd"
mkfs.fat -F 12 -S 1024 -s 1 -f 2 -r 192 -R 1 -M 0xFE -g 2/8 "$fd" 1232 >/dev/null 2>&1 || fail "mkfs.fat on 2HD failed"
bytes nosignature "$fd" 0
populate "$fd" 0
cp "$fd" "$out/fd2hd.hdm"
publish fd2hd.hdm raw "2HD raw (1,261,568 bytes), FAT12 with 1024 B sectors, no 0x55AA" 0
bytes wrap fdi "$fd" "$out/fd2hd.fdi" 1024 8 2 77
publish fd2hd.fdi fdi "2HD in an FDI header" 4096
bytes wrap d88 "$fd" "$out/fd2hd.d88" 77 2 8 1024
publish fd2hd.d88 d88 "2HD D88, sectors interleaved 1,4,7,2,5,8,3,6" -

# The settings file with a long name (as Windows or mtools give one) in the
# entries before its 8.3 entry, which a save must keep valid.
cp "$fd" "$out/longname.hdm"
mdel -i "$out/longname.hdm@@0" ::/HVQ/MAC/SMPL.MAC
env -u MTOOLS_NO_VFAT mcopy -m -i "$out/longname.hdm@@0" "$examples/hvq/mac/smpl.mac" ::/HVQ/MAC/Smpl.Mac
mdir -i "$out/longname.hdm@@0" ::/HVQ/MAC | grep -q 'SMPL     MAC .* Smpl\.Mac$' || fail "longname.hdm: no long name"
publish longname.hdm raw "2HD raw; HVQ\\MAC\\SMPL.MAC with the long name Smpl.Mac" 0

# HVQ\MAC's one cluster full of entries: the new .MBC's entry needs the
# directory to grow by a cluster.
cp "$fd" "$out/dirfull.hdm"
mkdir "$work/fill"
for i in $(seq 1 29); do : >"$work/fill/M$i"; done
mcopy -i "$out/dirfull.hdm@@0" "$work"/fill/* ::/HVQ/MAC/
[ "$(mdir -i "$out/dirfull.hdm@@0" -b ::/HVQ/MAC | wc -l)" = 30 ] && [ "$(bytes chain "$out/dirfull.hdm" 0 MAC)" = 1 ] ||
  fail "dirfull.hdm: HVQ\MAC is not one full cluster"
publish dirfull.hdm raw "2HD raw; HVQ\\MAC's one cluster full (32 entries)" 0

# 1.44 MB raw: 80 x 2 x 18 sectors of 512 bytes.
truncate -s 1474560 "$out/fd144.img"
mkfs.fat -F 12 -S 512 -s 1 -f 2 -r 224 -M 0xF0 -g 2/18 "$out/fd144.img" 1440 >/dev/null 2>&1 || fail "mkfs.fat on 1.44 MB failed"
populate "$out/fd144.img" 0
publish fd144.img raw "1.44 MB raw (1,474,560 bytes), FAT12 with 512 B sectors" 0

# --- Malformed: faults a reader must refuse, on copies of the 2HD floppy ----

for kind in loop crosslink pastchain range; do
  cp "$fd" "$out/$kind.hdm"
  bytes corrupt "$out/$kind.hdm" 0 "$kind" TODAY.LOG SMPL.MAC
  if fsck_partition "$out/$kind.hdm" raw 0 >/dev/null 2>&1; then
    fail "$kind.hdm: fsck.fat finds no fault"
  fi
done
record loop.hdm raw "HVQ\\LOG\\TODAY.LOG's chain loops" readfail:loop 0 '\'
record crosslink.hdm raw "HVQ\\LOG\\TODAY.LOG's chain runs into HVQ\\MAC\\SMPL.MAC's" readfail:crosslink 0 '\'
record pastchain.hdm raw "HVQ\\LOG\\TODAY.LOG's size is past its one-cluster chain" readfail:pastchain 0 '\'
record range.hdm raw "HVQ\\LOG\\TODAY.LOG's chain leaves the partition" readfail:range 0 '\'

# A full disk: everything free taken by one file; reading works, the save
# has no cluster to write into.
cp "$fd" "$out/full.hdm"
free=$(bytes free "$out/full.hdm" 0)
head -c "$free" /dev/zero >"$work/filler"
mcopy -i "$out/full.hdm@@0" "$work/filler" ::/FILLER.BIN
[ "$(bytes free "$out/full.hdm" 0)" = 0 ] || fail "full.hdm has free clusters left"
fsck_partition "$out/full.hdm" raw 0 >/dev/null || fail "full.hdm: fsck.fat finds errors"
record full.hdm raw "no free cluster" refused:full 0 '\'

# A full root directory, and HVQ's macro directory in the root, so that
# the new .MBC needs a root entry there is no room for.
cp "$fd" "$out/rootfull.hdm"
sed 's/^macrodirectory  c:\\hvq\\mac    /macrodirectory  c:\\          /' "$examples/hvq/HVQ.CFG" >"$work/HVQ.CFG"
grep -q '^macrodirectory  c:\\  ' "$work/HVQ.CFG" || fail "HVQ.CFG's macrodirectory line not found"
mcopy -o -m -i "$out/rootfull.hdm@@0" "$work/HVQ.CFG" ::/HVQ/HVQ.CFG
mcopy -m -i "$out/rootfull.hdm@@0" "$examples/hvq/mac/smpl.mac" ::/SMPL.MAC
mkdir "$work/empty"
for i in $(seq 1 "$(bytes rootfree "$out/rootfull.hdm" 0)"); do : >"$work/empty/F$i"; done
mcopy -i "$out/rootfull.hdm@@0" "$work"/empty/* ::/
[ "$(bytes rootfree "$out/rootfull.hdm" 0)" = 0 ] || fail "rootfull.hdm has free root entries left"
fsck_partition "$out/rootfull.hdm" raw 0 >/dev/null || fail "rootfull.hdm: fsck.fat finds errors"
record rootfull.hdm raw "root directory full; macrodirectory c:\\ with SMPL.MAC in the root" refused:rootfull 0 '\'

echo "make_images.sh: $(($(wc -l <"$manifest") - 1)) images in $out"
