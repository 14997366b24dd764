#!/usr/bin/python3
"""A disk image in a directory that everyone may write (sticky, as /tmp):
the victim (uid 65534) keeps an image there, the other user (uid 1000)
plants the undo journal beside it. An undo journal is a list of bytes to
write into the image, so a planted one that a run rolled back would let the
other user write anything into the victim's disk. The victim's own journal
is rolled back (the control: the journal below is a valid one); the other
user's is as if absent, never applied and never removed, and a symlink
planted as the journal leads no write anywhere. An image of the other user
there is not used. Run as root.

Usage: image_security.py <vusk> <source-dir> <images-dir>
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import image_bytes  # noqa: E402
from harness import run_tests  # noqa: E402
from image_support import CD, IMPORT, PROGRAM, Partition, content, images, journal  # noqa: E402

VICTIM = 65534
OTHER = 1000
SHARED = 0o1777
EVIL = b"senddirectory   c:\\evil      "
needs_root = unittest.skipUnless(os.geteuid() == 0, "needs root to act as two users through setpriv "
                                 "(CI runs it as root)")


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def undo_journal(records):
    """A complete journal in the program's layout: magic, version, count,
    then (offset, length, bytes) per record, then the FNV-1a hash."""
    body = b"VUSKUNDO" + struct.pack("<II", 1, len(records))
    for offset, data in records:
        body += struct.pack("<QI", offset, len(data)) + data
    return body + struct.pack("<Q", fnv1a64(body))


def hvq_cfg_offset(path):
    """The byte offset of HVQ.CFG's data in a raw floppy image."""
    fat = image_bytes.Fat(path, 0)
    _, first, _ = fat.entry(image_bytes.name11("HVQ.CFG"))
    return fat.data_start + (first - 2) * fat.cluster


@needs_root
class SharedImageDirectory(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="vusk-image-users-")
        self.addCleanup(shutil.rmtree, self.base, True)
        os.chmod(self.base, 0o755)
        self.shared = os.path.join(self.base, "shared")
        os.mkdir(self.shared)
        os.chmod(self.shared, SHARED)
        self.home = os.path.join(self.base, "home")
        os.mkdir(self.home, 0o700)
        os.chown(self.home, VICTIM, VICTIM)
        self.bin = os.path.join(self.base, "bin")
        os.mkdir(self.bin, 0o755)
        self.vusk = os.path.join(self.bin, "vusk")
        shutil.copy2(PROGRAM, self.vusk)
        self.fixture = next(i for i in images("ok") if i.file == "fd2hd.hdm")
        self.image = os.path.join(self.shared, "fd.hdm")
        shutil.copyfile(self.fixture.path, self.image)
        os.chmod(self.image, 0o600)
        os.chown(self.image, VICTIM, VICTIM)
        self.undo = journal(self.image)
        self.cfg_at = hvq_cfg_offset(self.image)
        self.evil_journal = undo_journal([(self.cfg_at, EVIL)])

    def as_victim(self, args):
        env = {"PATH": "/usr/bin:/bin", "LANG": "C", "LC_ALL": "C", "HOME": self.home, "TZ": "UTC",
               "VUSK_DRIVE_C": self.image}
        return subprocess.run(["setpriv", "--reuid=%d" % VICTIM, "--regid=%d" % VICTIM, "--clear-groups",
                               self.vusk] + list(args), cwd=self.home, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)

    def plant(self, data=None, target=None, user=OTHER):
        if target is not None:
            os.symlink(target, self.undo)
        else:
            with open(self.undo, "wb") as f:
                f.write(data)
        os.lchown(self.undo, user, user)

    def hvq_cfg(self):
        return content(self.image)[self.cfg_at:self.cfg_at + len(EVIL)]

    def test_own_journal_is_rolled_back(self):
        """The control: the victim's own journal (a save of theirs that was
        cut short) is written back and removed."""
        self.plant(self.evil_journal, user=VICTIM)
        done = self.as_victim(CD + ["-C"])
        self.assertEqual(self.hvq_cfg(), EVIL, "the victim's own journal was not rolled back: %r" % done)
        self.assertFalse(os.path.lexists(self.undo), "the rolled-back journal is left")

    def test_planted_journal_is_never_applied(self):
        old = content(self.image)
        self.plant(self.evil_journal)
        done = self.as_victim(CD + IMPORT)
        self.assertNotEqual(self.hvq_cfg(), EVIL, "the other user's journal was rolled back into the image")
        self.assertEqual(content(self.undo), self.evil_journal, "the other user's journal was touched")
        if done.returncode == 0:
            part = Partition(self.image, self.fixture, self.base)
            clean, report = part.fsck()
            self.assertTrue(clean, report)
            self.assertIsNotNone(part.read("\\HVQ\\MAC\\SMPL.MBC"), "exit code 0 without a save")
        else:
            self.assertEqual(content(self.image), old, "a refused save changed the image: %r" % done)
            self.assertIn(self.image.encode(), done.stdout + done.stderr, "the refusal names no image: %r" % done)

    def test_planted_symlink_leads_nowhere(self):
        """The other user's symlink in the journal's place, to a file of the
        victim's and to one of root's: neither is written."""
        for name, owner in (("victim", VICTIM), ("root", 0)):
            with self.subTest(target=name):
                target = os.path.join(self.base, name + ".txt")
                with open(target, "wb") as f:
                    f.write(b"keep me\n")
                os.chmod(target, 0o666)
                os.chown(target, owner, owner)
                shutil.copyfile(self.fixture.path, self.image)
                old = content(self.image)
                self.plant(target=target)
                done = self.as_victim(CD + IMPORT)
                self.assertEqual(content(target), b"keep me\n", "the save wrote through the planted link: %r" % done)
                self.assertTrue(os.path.islink(self.undo), "the other user's link was removed")
                if done.returncode != 0:
                    self.assertEqual(content(self.image), old, "a refused save changed the image")
                os.unlink(self.undo)

    def test_other_users_image_is_not_used(self):
        os.chown(self.image, OTHER, OTHER)
        os.chmod(self.image, 0o666)
        old = content(self.image)
        done = self.as_victim(CD + IMPORT)
        self.assertEqual(done.returncode, 1, "the other user's image was used: %r" % done)
        self.assertEqual(content(self.image), old, "the other user's image was written")


if __name__ == "__main__":
    run_tests(3)
