#!/usr/bin/python3
"""Drive C: as a PC-98 disk image, end to end: README's walk-through (the
editor on a terminal, then the command-line import) run against the example
drive inside every image the fixtures call "ok" gives the screens, the
console bytes and, read back with mtype, the files that the same run gives
against the host directory examples/c; fsck.fat -n is clean after every
save and nothing outside the partition changes. The Shift-JIS and 0x05
names are found byte for byte. Images that are refused, or whose chains are
broken, end the run with exit code 1 and a last line naming the image and
the DOS path, and stay byte-identical. An image that another process holds
open, or holds with flock, is never written.

Usage: image_drives.py <vusk> <source-dir> <images-dir>
"""
import contextlib
import datetime
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import image_bytes  # noqa: E402
from harness import run_tests  # noqa: E402
from image_support import (CD, IMPORT, IN_USE, SOURCE, Partition, comparable, content, difference, images,  # noqa: E402
                           journal, last_line, outside, readme_step2, scratch_directory, settings_entry, tree)
from pty_screen import Checks, Terminal, show  # noqa: E402

SAVED = ("\\HVQ\\MAC\\SMPL.MAC", "\\HVQ\\MAC\\SMPL.MBC")


def editor_session(checks, what, vusk, args, env, cwd, walk):
    """README's steps 3 and 4 typed into the editor: the two screens, every
    byte the terminal got, the exit status."""
    screens = {}
    with Terminal(vusk, args, env=env, cwd=cwd) as term:
        if not term.wait_for(lambda rows: rows[2].startswith("  1. [")):
            checks.check(False, "%s: the first page never came; output %r\n%s"
                         % (what, bytes(term.raw[-400:]), show(term.rows())))
            return screens, bytes(term.raw), None
        screens["first-page"] = term.rows()
        term.keys(*walk.keys(3))
        if term.wait_for(lambda rows: "雑談ボード" in rows[2]):
            screens["board-list"] = term.rows()
        term.keys(*walk.keys(4))
        status = term.wait_exit()
        return screens, bytes(term.raw), status


def host_files(drive):
    files = {}
    for dos in SAVED:
        # The host drive keeps the names' case: smpl.mac, smpl.MBC.
        directory = os.path.join(drive, "hvq", "mac")
        names = [n for n in os.listdir(directory) if n.upper() == dos.rsplit("\\", 1)[1]]
        files[dos] = None
        if len(names) == 1:
            with open(os.path.join(directory, names[0]), "rb") as f:
                files[dos] = f.read()
    return files


class Before:
    """What a save must keep of an image: the bytes outside its partition
    and the settings file's directory entry, in its place."""

    def __init__(self, path, image, work):
        part = Partition(path, image, work)
        self.outside = outside(path, image, len(part.bytes()))
        self.entry = settings_entry(part)


def check_image_after_save(checks, what, path, image, before, work, expected_files, started):
    """The saved pair read back with mtype equals expected_files, every other
    file of the example drive is as it was, fsck.fat -n is clean, the
    bytes outside the partition are unchanged, the replaced file kept its
    directory entry (and the long name before it), the names mtools cannot
    write are still in place, the new entries carry the save's date and
    time, and no journal is left."""
    part = Partition(path, image, work)
    for dos, data in expected_files.items():
        got, data = comparable(part.read(dos)), comparable(data)
        checks.check(got is not None and got == data, lambda: "%s: %s read back with mtype differs:\n%s"
                     % (what, dos, difference(data, got)))
    for dos, data in tree().items():
        if dos not in SAVED and dos != "\\HVQ\\MAC\\SMPL.MAC":
            checks.check(part.read(dos) == data, "%s: %s changed" % (what, dos))
    clean, report = part.fsck()
    checks.check(clean, "%s: fsck.fat -n after the save:\n%s" % (what, report))
    checks.check(outside(path, image, len(part.bytes())) == before.outside,
                 "%s: bytes outside the partition changed" % what)
    try:
        entry = settings_entry(part)
    except ValueError as e:
        entry = e
    checks.check(entry == before.entry, "%s: SMPL.MAC's directory entry moved, or the entry before it changed: "
                 "%r, not %r" % (what, entry, before.entry))
    checks.check(image_bytes.names_in_place(part.bytes()), "%s: the Shift-JIS and 0x05 names are lost" % what)
    checks.check(not os.path.exists(journal(path)), "%s: the undo journal is left beside the image" % what)
    now = datetime.datetime.utcnow()
    for name in ("SMPL.MAC", "SMPL.MBC"):
        try:
            raw = part.entry(name)
        except ValueError as e:
            checks.check(False, "%s: %s" % (what, e))
            continue
        stamp = dos_time(raw)
        checks.check(stamp is not None and started - datetime.timedelta(seconds=3) <= stamp <=
                     now + datetime.timedelta(seconds=3), "%s: %s's DOS date and time %r are not the save's (%s)"
                     % (what, name, stamp, now))


def dos_time(entry):
    """A directory entry's date and time of last write; None when they are
    no date."""
    date, clock = int.from_bytes(entry[24:26], "little"), int.from_bytes(entry[22:24], "little")
    try:
        return datetime.datetime(1980 + (date >> 9), date >> 5 & 15, date & 31, clock >> 11, clock >> 5 & 63,
                                 (clock & 31) * 2)
    except ValueError:
        return None


def readme_disk_images_commands():
    """The shell lines of the first code block of README's "Disk images"."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n## Disk images\n"):]
    block = re.search(r"\n\n((?:    \S.*\n)+)", section)
    return [line.strip() for line in block.group(1).splitlines()]


class HostReference:
    """The runs against the host directory, made once."""
    editor = None
    direct = None

    @classmethod
    def make(cls, walk, args):
        if cls.editor is not None:
            return
        with scratch_directory() as scratch:
            drive = scratch.host_drive()
            cwd = os.path.join(drive, "hvq")
            checks = Checks(None)
            screens, raw, status = editor_session(checks, "host drive", scratch.vusk, args,
                                                  scratch.environment(drive, "C.UTF-8"), cwd, walk)
            if checks.failures or status != 0 or len(screens) != 2:
                raise AssertionError("the walk-through fails on the host drive: %r %r" % (checks.failures, status))
            cls.editor = (screens, raw, host_files(drive))
        with scratch_directory() as scratch:
            drive = scratch.host_drive()
            done = scratch.run(IMPORT, drive, cwd=os.path.join(drive, "hvq"))
            if done.returncode != 0:
                raise AssertionError("the import fails on the host drive: %r" % done)
            cls.direct = (done.stdout, done.stderr, host_files(drive))


class ImagesLikeHostDrive(unittest.TestCase):
    """Each "ok" image gives what the host drive gives."""

    @classmethod
    def setUpClass(cls):
        cls.images = images("ok")
        if not cls.images:
            raise AssertionError("the manifest lists no image that reads")
        cls.walk, cls.args = readme_step2()
        HostReference.make(cls.walk, cls.args)

    @contextlib.contextmanager
    def case(self, image):
        """One image as a subtest: its checks, a scratch directory with a
        copy of it, what the save must keep, and when the case began."""
        with self.subTest(image=image.file), Checks(self) as checks, scratch_directory() as scratch:
            path = scratch.copy(image)
            yield checks, scratch, path, Before(path, image, scratch.base), \
                datetime.datetime.utcnow().replace(microsecond=0)

    def test_editor_walkthrough(self):
        screens, raw, files = HostReference.editor
        for image in self.images:
            with self.case(image) as (checks, scratch, path, before, started):
                got, got_raw, status = editor_session(checks, image.file, scratch.vusk, CD + self.args,
                                                      scratch.environment(path, "C.UTF-8"), scratch.work, self.walk)
                checks.check(status == 0, "%s: the editor run ends with %r" % (image.file, status))
                for name, rows in screens.items():
                    if checks.check(name in got, "%s: no %s screen" % (image.file, name)):
                        checks.rows("%s: the %s screen" % (image.file, name), rows, got[name])
                checks.check(got_raw == raw, lambda: "%s: the terminal got other bytes than with the host drive:"
                             "\n%r\n%r" % (image.file, got_raw[-300:], raw[-300:]))
                check_image_after_save(checks, image.file, path, image, before, scratch.base, files, started)

    def test_command_line_import(self):
        stdout, stderr, files = HostReference.direct
        for image in self.images:
            with self.case(image) as (checks, scratch, path, before, started):
                done = scratch.run(CD + IMPORT, path)
                checks.check(done.returncode == 0, "%s: exit code %d\n%r" % (image.file, done.returncode, done))
                checks.bytes_equal("%s: the standard output" % image.file, stdout, done.stdout)
                checks.bytes_equal("%s: the standard error" % image.file, stderr, done.stderr)
                check_image_after_save(checks, image.file, path, image, before, scratch.base, files, started)
                # A second save replaces both files in place and stays clean.
                again = scratch.run(CD + IMPORT, path)
                checks.check(again.returncode == 0 and again.stdout == stdout,
                             "%s: the second save: %r" % (image.file, again))
                check_image_after_save(checks, image.file + " (again)", path, image, before, scratch.base, files,
                                       started)

    def test_readme_disk_images_example(self):
        """README's "Disk images" commands, run in a shell as README gives
        them, with ~/pc98/hdd.hdi a copy of an image, then the walk-through's
        keys: the same screens and files as the walk-through."""
        commands = readme_disk_images_commands()
        self.assertTrue(any(c.startswith("export VUSK_DRIVE_C=~/") for c in commands) and
                        commands[-1].startswith("vusk "), "README's Disk images section gives %r" % commands)
        screens, _, files = HostReference.editor
        image = next(i for i in self.images if i.file == "hd8x17.hdi")
        with Checks(self) as checks, scratch_directory() as scratch:
            target = os.path.join(scratch.home, "pc98", "hdd.hdi")
            os.makedirs(os.path.dirname(target))
            shutil.copyfile(image.path, target)
            before = Before(target, image, scratch.base)
            started = datetime.datetime.utcnow().replace(microsecond=0)
            env = scratch.environment("", "C.UTF-8")
            del env["VUSK_DRIVE_C"]
            got, _, status = editor_session(checks, "README's Disk images", "/bin/bash",
                                            ["-c", "set -e\n" + "\n".join(commands) + "\n"], env, scratch.work,
                                            self.walk)
            checks.check(status == 0, "README's Disk images commands end with %r" % status)
            for name, rows in screens.items():
                if checks.check(name in got, "README's Disk images: no %s screen" % name):
                    checks.rows("README's Disk images: the %s screen" % name, rows, got[name])
            check_image_after_save(checks, "README's Disk images", target, image, before, scratch.base, files,
                                   started)

    def test_current_directory_forms(self):
        """--cd=DIR is --cd DIR; c:mac\\smpl (relative to the current directory) and an absolute settings path reach
        the same file; without --cd the drive's root is current, where
        HVQ.CFG is not."""
        stdout, _, files = HostReference.direct
        image = next(i for i in self.images if i.file == "fd2hd.hdm")
        cases = [
            (["--cd=c:\\hvq"] + IMPORT, 0),
            (CD + ["-C", "-Lc:\\hvq\\log\\today.log", "c:mac\\smpl"], 0),
            (["--cd", "C:\\HVQ\\"] + IMPORT, 0),
            (CD + ["-C", "-Llog\\today.log", "c:\\hvq\\mac\\smpl"], 0),
        ]
        for args, code in cases:
            with self.subTest(args=args), Checks(self) as checks, scratch_directory() as scratch:
                path = scratch.copy(image)
                done = scratch.run(args, path)
                checks.check(done.returncode == code, "%r: exit code %d\n%r" % (args, done.returncode, done))
                part = Partition(path, image, scratch.base)
                for dos, data in files.items():
                    checks.check(comparable(part.read(dos)) == comparable(data),
                                 "%r: %s is not what the host drive's run wrote" % (args, dos))
        with self.subTest(args="no --cd"), Checks(self) as checks, scratch_directory() as scratch:
            path = scratch.copy(image)
            old = content(path)
            done = scratch.run(IMPORT, path)
            checks.check(done.returncode == 1, "without --cd HVQ.CFG is not found in C:\\: %r" % done)
            checks.check(content(path) == old, "without --cd: the image changed")

    def test_shift_jis_and_e5_names(self):
        """Logs named 通信\\通信.LOG and 蕁.LOG (stored with 0x05) are found
        byte for byte and give what today.log gives."""
        _, _, files = HostReference.direct
        image = next(i for i in self.images if i.file == "hd8x17.hdi")
        for log in ("c:\\通信\\通信.log", "c:\\蕁.log", "c:\\通信\\..\\蕁.LOG"):
            with self.subTest(log=log), Checks(self) as checks, scratch_directory() as scratch:
                path = scratch.copy(image)
                done = scratch.run(CD + ["-C", "-L" + log, "smpl"], path, locale="C.UTF-8")
                checks.check(done.returncode == 0, "%s: exit code %d\n%r" % (log, done.returncode, done))
                part = Partition(path, image, scratch.base)
                for dos, data in files.items():
                    checks.check(comparable(part.read(dos)) == comparable(data),
                                 "%s: %s is not what today.log gives" % (log, dos))


class PartitionChoice(unittest.TestCase):
    """VUSK_PARTITION_C on the disk with two partitions (the second active,
    the first without the example drive)."""

    def test_partition_variable(self):
        image = next(i for i in images("ok") if i.file == "two.hdi")
        _, _, files = HostReference.direct
        for value, code in ((None, 0), ("2", 0), ("1", 1), ("3", 1), ("0", 1), ("x", 1)):
            with self.subTest(partition=value), Checks(self) as checks, scratch_directory() as scratch:
                path = scratch.copy(image)
                old = content(path)
                more = {} if value is None else {"VUSK_PARTITION_C": value}
                done = scratch.run(CD + IMPORT, path, **more)
                checks.check(done.returncode == code, "VUSK_PARTITION_C=%s: exit code %d\n%r"
                             % (value, done.returncode, done))
                if code == 0:
                    part = Partition(path, image, scratch.base)
                    checks.check(all(comparable(part.read(dos)) == comparable(data) for dos, data in files.items()),
                                 "VUSK_PARTITION_C=%s: the pair is not in the second partition" % value)
                else:
                    checks.check(content(path) == old, "VUSK_PARTITION_C=%s: the image changed" % value)
                    checks.check(path.encode() in last_line(done.stdout + done.stderr),
                                 "VUSK_PARTITION_C=%s: the last line does not name the image: %r" % (value, done))


# The reason line of each refusal and read failure: what was found, in the
# words README's table of disk image refusals gives.
REASON = "ディスクイメージ: ".encode("cp932")
REASON_WORDS = {
    "refused:fat32": b"FAT32",
    "refused:bpb": b"larger than its partition",
    "refused:vhddyn": b"dynamic VHD",
    "refused:unknown": b"not a known disk image",
    "refused:full": b"disk is full",
    "refused:rootfull": b"root directory is full",
    "readfail:loop": b"loops",
    "readfail:crosslink": b"crosses another",
    "readfail:pastchain": b"larger than its cluster chain",
    "readfail:range": b"leaves the partition",
}


class RefusedImages(unittest.TestCase):
    """Images the program cannot read, or cannot save into, are left as they
    were."""

    def test_refused_and_unreadable(self):
        cases = images("refused:") + images("readfail:")
        self.assertTrue(cases, "the manifest lists no refused or malformed images")
        for image in cases:
            with self.subTest(image=image.file), Checks(self) as checks, scratch_directory() as scratch:
                path = scratch.copy(image)
                old = content(path)
                done = scratch.run(CD + IMPORT, path)
                output = done.stdout + done.stderr
                checks.check(done.returncode == 1, "%s: exit code %d, not 1\n%r" % (image.file, done.returncode, done))
                last = last_line(output)
                checks.check(path.encode() in last and b"c:\\" in last.lower(),
                             "%s: the last line names no image and DOS path: %r\n%r" % (image.file, last, output))
                if image.expected.startswith("readfail:"):
                    # The broken chain is TODAY.LOG's; a cross-link is found
                    # on whichever of the two files is read first.
                    named = (b"today.log", b"smpl.mac") if image.expected == "readfail:crosslink" else (b"today.log",)
                    checks.check(any(name in last.lower() for name in named), "%s: the last line names none of %r: %r"
                                 % (image.file, named, last))
                reasons = [line for line in output.split(b"\r\n") if line.startswith(REASON)]
                word = REASON_WORDS[image.expected]
                checks.check(len(reasons) == 1 and word in reasons[0], "%s: no one reason line saying %r: %r"
                             % (image.file, word, output))
                checks.check(content(path) == old, "%s: the image changed" % image.file)
                checks.check(not os.path.exists(journal(path)), "%s: a journal is left" % image.file)


HOLDER = r"""
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY if sys.argv[2] == "read" else os.O_RDWR)
if sys.argv[2] == "flock":
    fcntl.flock(fd, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
"""


class HeldImages(unittest.TestCase):
    """An emulator's grip on an image, played by a helper process: one that
    has it open for writing (as an emulator keeps a hard disk), one that has
    it open only for reading, one that also holds flock(LOCK_EX) on it. The save is refused with the in-use line and the
    image is byte-identical; once the helper lets go, the same save works."""

    def test_held_image_is_not_written(self):
        for name in ("fd2hd.hdm", "hd8x17.hdi"):
            image = next(i for i in images("ok") if i.file == name)
            for how in ("open", "read", "flock"):
                with self.subTest(image=name, holder=how), Checks(self) as checks, scratch_directory() as scratch:
                    path = scratch.copy(image)
                    old = content(path)
                    holder = subprocess.Popen([sys.executable, "-c", HOLDER, path, how], stdin=subprocess.PIPE,
                                              stdout=subprocess.PIPE)
                    try:
                        self.assertEqual(holder.stdout.readline(), b"held\n")
                        started = time.monotonic()
                        done = scratch.run(CD + IMPORT, path)
                        took = time.monotonic() - started
                        output = done.stdout + done.stderr
                        checks.check(done.returncode == 1, "%s held (%s): exit code %d\n%r"
                                     % (name, how, done.returncode, done))
                        checks.check(IN_USE in output, "%s held (%s): no in-use line: %r" % (name, how, output))
                        checks.check(path.encode() in last_line(output), "%s held (%s): the last line does not name "
                                     "the image: %r" % (name, how, output))
                        # A lease taken and held would make the holder's
                        # next open() wait; a refusal must not hang.
                        checks.check(took < 10, "%s held (%s): the refusal took %.1f s" % (name, how, took))
                        checks.check(content(path) == old, "%s held (%s): the image changed" % (name, how))
                        checks.check(not os.path.exists(journal(path)), "%s held (%s): a journal is left"
                                     % (name, how))
                    finally:
                        holder.stdin.close()
                        holder.wait(10)
                    done = scratch.run(CD + IMPORT, path)
                    checks.check(done.returncode == 0, "%s let go (%s): the save still fails: %r" % (name, how, done))


if __name__ == "__main__":
    run_tests(3)
