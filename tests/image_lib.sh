# Sourced by tests/make_images.sh and bench/image_save_bench.sh: the tools,
# and the steps that make a PC-98 disk and put README's example drive into
# it. Needs $here (the tests directory) and $work (a scratch directory).
examples=$here/../examples/c

# parted, mkfs.fat and fsck.fat live in /usr/sbin, which a user's PATH may
# lack.
export PATH=$PATH:/usr/sbin:/sbin
for tool in parted mkfs.fat fsck.fat mtype mcopy mmd mlabel mdir python3; do
  command -v "$tool" >/dev/null || {
    echo "${0##*/}: $tool not found (apt-get install parted dosfstools mtools python3)" >&2
    exit 1
  }
done
# mtools: 8.3 entries only (no long names, whatever the locale), no
# geometry checks against the BPB (PC-98 BPBs do not match the PC's), and no
# user configuration.
export MTOOLS_NO_VFAT=1 MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C TZ=UTC
bytes() { python3 "$here/image_bytes.py" "$@"; }
fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

read -r SJIS_HEX E5_HEX < <(bytes names)

# The example drive's tree, names upper-cased as DOS stores them, and the
# two names mtools cannot write, patched in afterwards.
populate() { # IMAGE OFFSET
  local img=$1 off=$2 path rel
  while IFS= read -r path; do
    rel=${path#"$examples"/}
    mmd -i "$img@@$off" "::/${rel^^}"
  done < <(find "$examples" -mindepth 1 -type d | sort)
  while IFS= read -r path; do
    rel=${path#"$examples"/}
    mcopy -m -i "$img@@$off" "$path" "::/${rel^^}"
  done < <(find "$examples" -type f | sort)
  mmd -i "$img@@$off" ::/SJISDIR
  mcopy -m -i "$img@@$off" "$examples/hvq/log/today.log" ::/SJISDIR/SJISFILE.LOG
  mcopy -m -i "$img@@$off" "$examples/hvq/log/today.log" ::/E5NAME.LOG
  bytes rename "$img" "$off" SJISFILE.LOG "${SJIS_HEX}202020204c4f47"
  bytes rename "$img" "$off" SJISDIR "${SJIS_HEX}20202020202020"
  bytes rename "$img" "$off" E5NAME.LOG "05${E5_HEX:2}2020202020204c4f47"
}

# A bare PC-98 hard disk at byte BASE of the file BODY (after the space of
# a container's header): IPL, partition table, FAT partitions, whole
# cylinders. Prints the partitions' byte offsets in the file.
hard_disk() { # BODY BASE SECTOR_SIZE HEADS SECTORS CYLINDERS ENTRY...
  local body=$1 base=$2 ss=$3 heads=$4 spt=$5 cyl=$6
  shift 6
  truncate -s $((base + ss * heads * spt * cyl)) "$body"
  bytes table "$body" "$base" "$ss" "$heads" "$spt" "$@"
}

# mkfs.fat on a partition given in cylinders, with the BPB's own sector size.
format() { # BODY OFFSET FAT_SECTOR CYLINDERS CYL_BYTES FAT_BITS SECTORS_PER_CLUSTER
  local body=$1 off=$2 fs=$3 bytes_=$(($4 * $5))
  ((off % fs == 0)) || fail "partition at $off is not a whole number of $fs-byte sectors"
  mkfs.fat -F "$6" -S "$fs" -s "$7" -h $((off / fs)) --offset $((off / fs)) "$body" $((bytes_ / 1024)) \
    >"$work/mkfs.out" 2>&1 || {
    cat "$work/mkfs.out" >&2
    fail "mkfs.fat on $body at $off failed"
  }
}

