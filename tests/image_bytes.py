#!/usr/bin/python3
"""Byte-level work on PC-98 disk images for the fixtures and the tests that
read them back: PC-98 partition tables, the emulators' container headers
wrapped around a bare disk, FAT entries and directory entries patched in
place, and a partition cut out again as a flat file for mtools and
fsck.fat (which know none of the containers).

Used as a command by tests/make_images.sh (`image_bytes.py COMMAND ...`) and
imported by the image tests.
"""
import os
import struct
import sys

SJIS_DIR = "通信".encode("cp932")
# A name whose first byte is 0xE5, the deleted-entry mark, which FAT stores
# as 0x05.
E5_NAME = "蕁".encode("cp932")


# --- PC-98 hard disk: IPL and partition table ------------------------------

def write_table(disk, base, sector_size, heads, sectors, entries):
    """Writes the IPL mark into sector 0 and the partition table into sector
    1 of the disk at byte base of the file. Each entry is (mid, sid, first
    cylinder, last cylinder, name): whole cylinders, as the PC-98 FDISK and
    parted lay them out, the end given as its last cylinder. Returns the
    partitions' byte offsets in the file."""
    limit = 8 if sector_size == 256 else 16
    if len(entries) > limit:
        raise ValueError("%d entries do not fit a %d-byte sector" % (len(entries), sector_size))
    with open(disk, "r+b") as f:
        f.seek(base)
        ipl = bytearray(sector_size)
        ipl[0:4] = b"\xeb\x0a\x90\x90"
        ipl[4:8] = b"IPL1"
        ipl[sector_size - 2:] = b"\x55\xaa"
        f.write(ipl)
        table = bytearray(sector_size)
        for i, (mid, sid, first, last, name) in enumerate(entries):
            entry = struct.pack("<BBBBBBHBBHBBH", mid, sid, 0, 0, 0, 0, 0, 0, 0, first, 0, 0, last)
            entry += name.encode("ascii")[:16].ljust(16, b" ")
            table[i * 32:i * 32 + 32] = entry
        f.write(table)
    return [base + first * heads * sectors * sector_size for (_, _, first, _, _) in entries]


# --- Containers --------------------------------------------------------------

def u32(value):
    return struct.pack("<I", value)


def hdi_header(kind, size, sector_size, sectors, heads, cylinders):
    """.hdi and .fdi share one header: 4096 bytes, its fields from 0x04."""
    header = bytearray(4096)
    header[0x04:0x20] = u32(kind) + u32(4096) + u32(size) + u32(sector_size) + u32(sectors) + u32(heads) + \
        u32(cylinders)
    return bytes(header)


def nhd_header(sector_size, sectors, heads, cylinders):
    header = bytearray(512)
    header[0:15] = b"T98HDDIMAGE.R0"[:15].ljust(15, b"\0")
    header[0x10:0x20] = b"vusk test disk".ljust(16, b"\0")
    header[0x110:0x11E] = struct.pack("<IIHHH", 512, cylinders, heads, sectors, sector_size)
    return bytes(header)


def thd_header(cylinders):
    return struct.pack("<H", cylinders).ljust(256, b"\0")


def vhd98_header(sector_size, sectors, heads, cylinders):
    header = bytearray(220)
    header[0:8] = b"VHD1.00\0"
    header[8:24] = b"vusk test disk".ljust(16, b"\0")
    total = sectors * heads * cylinders
    header[0x8C:0x98] = struct.pack("<HHBBHI", total * sector_size >> 20, sector_size, sectors, heads, cylinders,
                                    total)
    return bytes(header)


def vhd_footer(size, cylinders, heads, sectors, disk_type, data_offset):
    """The 512-byte big-endian footer of Virtual PC's format."""
    footer = bytearray(512)
    struct.pack_into(">8sIIQI4sI4sQQHBBI", footer, 0, b"conectix", 2, 0x00010000, data_offset, 0, b"vusk",
                     0x00010000, b"Wi2k", size, size, cylinders, heads, sectors, disk_type)
    footer[68:84] = bytes(range(16))
    struct.pack_into(">I", footer, 64, ~sum(footer) & 0xFFFFFFFF)
    return bytes(footer)


def dynamic_vhd(size, cylinders, heads, sectors):
    """A dynamic VHD with no block allocated: footer copy, sparse header,
    block table, footer."""
    block = 2 << 20
    entries = (size + block - 1) // block
    footer = vhd_footer(size, cylinders, heads, sectors, 3, 512)
    sparse = bytearray(1024)
    struct.pack_into(">8sQQIII", sparse, 0, b"cxsparse", 0xFFFFFFFFFFFFFFFF, 1536, 0x00010000, entries, block)
    struct.pack_into(">I", sparse, 36, ~sum(sparse) & 0xFFFFFFFF)
    table = b"\xff" * (entries * 4)
    table += bytes(-len(table) % 512)
    return footer + bytes(sparse) + table + footer


D88_TRACKS = 164


def d88(raw, cylinders, heads, sectors, sector_size, order):
    """A D88 floppy: every sector with its own header, the sectors of each
    track stored in the given order of their numbers R (an interleave), so
    that only the headers say where a sector is."""
    n = {128: 0, 256: 1, 512: 2, 1024: 3}[sector_size]
    offsets, body = [], bytearray()
    base = 0x2B0
    for c in range(cylinders):
        for h in range(heads):
            offsets.append(base + len(body))
            for r in order:
                start = ((c * heads + h) * sectors + (r - 1)) * sector_size
                body += struct.pack("<BBBBHBBB5xH", c, h, r, n, sectors, 0, 0, 0, sector_size)
                body += raw[start:start + sector_size]
    offsets += [0] * (D88_TRACKS - len(offsets))
    header = bytearray(base)
    header[0:14] = b"VUSK TEST DISK"
    header[0x1B] = 0x20  # 2HD
    struct.pack_into("<I", header, 0x1C, base + len(body))
    struct.pack_into("<%dI" % D88_TRACKS, header, 0x20, *offsets)
    return bytes(header) + bytes(body)


def d88_flat(data):
    """The sectors of a D88 floppy in their logical order (C, H, R), as one
    flat image, located by their headers."""
    tracks = struct.unpack_from("<%dI" % D88_TRACKS, data, 0x20)
    found = {}
    for offset in tracks:
        if not offset:
            continue
        count, i = None, 0
        while count is None or i < count:
            c, h, r, n, count, _, _, _, length = struct.unpack_from("<BBBBHBBB5xH", data, offset)
            found[(c, h, r)] = data[offset + 16:offset + 16 + length]
            offset += 16 + length
            i += 1
    return b"".join(found[key] for key in sorted(found))


# --- FAT ---------------------------------------------------------------------

class Fat:
    """One FAT12/16 file system at a byte offset of an image file, open for
    patching: every write goes to all FAT copies."""

    def __init__(self, path, offset):
        self.path, self.offset = path, offset
        with open(path, "rb") as f:
            f.seek(offset)
            bpb = f.read(64)
        (self.sector, self.per_cluster, self.reserved, self.fats, self.root_entries, total16, _, self.fat_sectors,
         ) = struct.unpack_from("<HBHBHHBH", bpb, 11)
        total = total16 or struct.unpack_from("<I", bpb, 32)[0]
        self.cluster = self.sector * self.per_cluster
        self.fat_start = offset + self.reserved * self.sector
        self.root_start = self.fat_start + self.fats * self.fat_sectors * self.sector
        self.data_start = self.root_start + (self.root_entries * 32 + self.sector - 1) // self.sector * self.sector
        self.clusters = (offset + total * self.sector - self.data_start) // self.cluster
        self.bits = 12 if self.clusters < 4085 else 16
        with open(path, "rb") as f:
            f.seek(self.fat_start)
            self.table = bytearray(f.read(self.fat_sectors * self.sector))

    def get(self, n):
        if self.bits == 16:
            return struct.unpack_from("<H", self.table, n * 2)[0]
        pair = struct.unpack_from("<H", self.table, n * 3 // 2)[0]
        return pair >> 4 if n & 1 else pair & 0xFFF

    def set(self, n, value):
        if self.bits == 16:
            struct.pack_into("<H", self.table, n * 2, value)
            return
        at = n * 3 // 2
        pair = struct.unpack_from("<H", self.table, at)[0]
        pair = (pair & 0x000F) | (value << 4) if n & 1 else (pair & 0xF000) | value
        struct.pack_into("<H", self.table, at, pair)

    def free(self):
        return [n for n in range(2, self.clusters + 2) if self.get(n) == 0]

    def save(self):
        with open(self.path, "r+b") as f:
            for copy in range(self.fats):
                f.seek(self.fat_start + copy * self.fat_sectors * self.sector)
                f.write(self.table)

    def find_entry(self, name11):
        """The byte offset in the file of the one directory entry named
        name11 (11 bytes, blank-padded), in the root or the directory
        clusters: fixtures give each patched entry a unique name."""
        with open(self.path, "rb") as f:
            f.seek(self.root_start)
            area = f.read(self.data_start - self.root_start + self.clusters * self.cluster)
        hits = [i for i in range(0, len(area), 32) if area[i:i + 11] == name11 and area[i + 11] != 0x0F]
        if len(hits) != 1:
            raise ValueError("%r: %d directory entries, not one" % (name11, len(hits)))
        return self.root_start + hits[0]

    def entry(self, name11):
        at = self.find_entry(name11)
        with open(self.path, "rb") as f:
            f.seek(at)
            raw = f.read(32)
        return at, struct.unpack_from("<H", raw, 26)[0], struct.unpack_from("<I", raw, 28)[0]

    def set_entry(self, name11, first=None, size=None, name=None):
        at, old_first, old_size = self.entry(name11)
        with open(self.path, "r+b") as f:
            if name is not None:
                f.seek(at)
                f.write(name)
            f.seek(at + 26)
            f.write(struct.pack("<HI", old_first if first is None else first, old_size if size is None else size))


def names_in_place(part):
    """Whether a partition holds the fixtures' Shift-JIS directory and log
    and the log whose name begins with 0xE5, each once, byte for byte."""
    return (part.count(SJIS_DIR + b" " * 4 + b"LOG") == 1 and part.count(SJIS_DIR + b" " * 7 + b"\x10") == 1
            and part.count(b"\x05" + E5_NAME[1:] + b" " * 6 + b"LOG") == 1)


def name11(text):
    base, _, ext = text.partition(".")
    return base.encode("cp932").ljust(8, b" ") + ext.encode("cp932").ljust(3, b" ")


def corrupt(path, offset, kind, victim, other):
    """Breaks the chain of the file victim (an 8.3 name) in one of the ways a
    reader must refuse: a loop, a cluster shared with the file other, a
    size past the chain's end, a link out of the partition."""
    fat = Fat(path, offset)
    _, first, _ = fat.entry(name11(victim))
    eoc = 0xFFF if fat.bits == 12 else 0xFFFF
    if kind == "loop":
        # Back into the middle of the chain, past its first cluster, as a
        # damaged FAT usually loops.
        spare, other_spare = fat.free()[:2]
        fat.set(first, spare)
        fat.set(spare, other_spare)
        fat.set(other_spare, spare)
        size = 5 * fat.cluster
    elif kind == "crosslink":
        _, shared, _ = fat.entry(name11(other))
        fat.set(first, shared)
        size = fat.cluster + 10
    elif kind == "pastchain":
        fat.set(first, eoc)
        size = 5 * fat.cluster
    elif kind == "range":
        fat.set(first, fat.clusters + 40)
        size = 2 * fat.cluster
    else:
        raise ValueError(kind)
    fat.save()
    fat.set_entry(name11(victim), size=size)


def rename(path, offset, old, new_hex):
    new = bytes.fromhex(new_hex)
    if len(new) != 11:
        raise ValueError("a directory entry's name is 11 bytes, not %d" % len(new))
    Fat(path, offset).set_entry(name11(old), name=new)


def partition(path, container, offset, size=None):
    """The partition at offset of an image as bytes, read through the
    container where it is not flat; a short (grown) image reads zeros past
    its end."""
    with open(path, "rb") as f:
        data = f.read()
    if container == "d88":
        data = d88_flat(data)
    data = data[offset:]
    if size is None:
        sector, total16 = struct.unpack_from("<H", data, 11)[0], struct.unpack_from("<H", data, 19)[0]
        size = sector * (total16 or struct.unpack_from("<I", data, 32)[0])
    return data[:size].ljust(size, b"\0")


def write_sparse(path, data, block=65536):
    """Writes data leaving its zero blocks as holes: a 40 MB disk that
    holds 1 MB costs 1 MB."""
    zero = bytes(block)
    with open(path, "wb") as f:
        for at in range(0, len(data), block):
            chunk = data[at:at + block]
            if chunk == zero[:len(chunk)]:
                f.seek(len(chunk), os.SEEK_CUR)
            else:
                f.write(chunk)
        f.truncate(len(data))


def main(argv):
    command, args = argv[0], argv[1:]
    if command == "table":
        disk, base, sector_size, heads, sectors = args[0], int(args[1]), int(args[2]), int(args[3]), int(args[4])
        entries = []
        for spec in args[5:]:
            mid, sid, first, last, name = spec.split(":")
            entries.append((int(mid, 16), int(sid, 16), int(first), int(last), name))
        print(" ".join(str(o) for o in write_table(disk, base, sector_size, heads, sectors, entries)))
    elif command == "header":
        # A container's header written in place over the first bytes of a
        # file that already holds the disk behind it.
        kind, path = args[0], args[1]
        sector_size, sectors, heads, cylinders = (int(a) for a in args[2:6])
        if kind != "hdi":
            raise ValueError(kind)
        with open(path, "r+b") as f:
            size = os.fstat(f.fileno()).st_size - 4096
            f.write(hdi_header(0, size, sector_size, sectors, heads, cylinders))
    elif command == "wrap":
        kind, body, out = args[0], args[1], args[2]
        geometry = [int(a) for a in args[3:]]
        with open(body, "rb") as f:
            data = f.read()
        if kind in ("hdi", "fdi"):
            sector_size, sectors, heads, cylinders = geometry
            header = hdi_header(0x90 if kind == "fdi" else 0, len(data), sector_size, sectors, heads, cylinders)
            data = header + data
        elif kind == "nhd":
            data = nhd_header(*geometry) + data
        elif kind == "thd":
            data = thd_header(geometry[0]) + data
        elif kind == "vhd98":
            data = vhd98_header(*geometry) + data
        elif kind == "vhdfixed":
            cylinders, heads, sectors = geometry
            data = data + vhd_footer(len(data), cylinders, heads, sectors, 2, 0xFFFFFFFFFFFFFFFF)
        elif kind == "vhddyn":
            cylinders, heads, sectors = geometry
            data = dynamic_vhd(len(data), cylinders, heads, sectors)
        elif kind == "d88":
            cylinders, heads, sectors, sector_size = geometry
            data = d88(data, cylinders, heads, sectors, sector_size, [1, 4, 7, 2, 5, 8, 3, 6])
            if d88_flat(data) != open(body, "rb").read():
                raise AssertionError("the D88 image does not read back as its body")
        else:
            raise ValueError(kind)
        write_sparse(out, data)
    elif command == "corrupt":
        corrupt(args[0], int(args[1]), args[2], args[3], args[4])
    elif command == "rename":
        rename(args[0], int(args[1]), args[2], args[3])
    elif command == "free":
        fat = Fat(args[0], int(args[1]))
        print(len(fat.free()) * fat.cluster)
    elif command == "chain":
        # The number of clusters in the chain of the one entry named args[2].
        fat = Fat(args[0], int(args[1]))
        _, n, _ = fat.entry(name11(args[2]))
        length = 0
        while 2 <= n < fat.clusters + 2 and length <= fat.clusters:
            length += 1
            n = fat.get(n)
        print(length)
    elif command == "rootfree":
        fat = Fat(args[0], int(args[1]))
        with open(args[0], "rb") as f:
            f.seek(fat.root_start)
            root = f.read(fat.root_entries * 32)
        print(sum(1 for i in range(0, len(root), 32) if root[i] in (0, 0xE5)))
    elif command == "extract":
        path, container, offset, out = args[0], args[1], int(args[2]), args[3]
        with open(out, "wb") as f:
            f.write(partition(path, container, offset))
    elif command == "nosignature":
        # A PC-98 floppy's boot sector has no 0x55AA.
        with open(args[0], "r+b") as f:
            f.seek(int(args[1]) + 510)
            f.write(b"\0\0")
    elif command == "names-in-place":
        if not names_in_place(partition(args[0], args[1], int(args[2]))):
            raise SystemExit("%s: the Shift-JIS and 0x05 names are not in place" % args[0])
    elif command == "names":
        print(SJIS_DIR.hex(), E5_NAME.hex())
    else:
        raise SystemExit("image_bytes.py: unknown command %r" % command)


if __name__ == "__main__":
    main(sys.argv[1:])
