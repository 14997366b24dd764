#!/usr/bin/python3
"""A disk image reached through a FUSE file system (bindfs over a local
directory, as sshfs or a network share would serve it): what has the file
open through the other path, as an emulator has its disk, is invisible to
a lease taken on the FUSE file, so a save there is refused with the line
that says the file system gives no lease, and the image stays as it was.
Skipped where FUSE cannot be mounted (no bindfs, no /dev/fuse, no right to
mount).

Usage: image_no_lease.py <vusk> <source-dir> <images-dir>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests  # noqa: E402
from image_support import CD, IMPORT, content, images, journal, last_line, scratch_directory  # noqa: E402

NO_LEASE = b"gives no lease"


class FuseImage(unittest.TestCase):
    def setUp(self):
        if not shutil.which("bindfs") or not os.path.exists("/dev/fuse"):
            self.skipTest("bindfs or /dev/fuse missing (apt-get install bindfs)")
        self.base = tempfile.mkdtemp(prefix="vusk-image-fuse-")
        self.addCleanup(shutil.rmtree, self.base, True)
        self.under = os.path.join(self.base, "under")
        self.mount = os.path.join(self.base, "mount")
        os.mkdir(self.under)
        os.mkdir(self.mount)
        mounted = subprocess.run(["bindfs", self.under, self.mount], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("bindfs cannot mount here: %r" % mounted.stderr)
        self.addCleanup(subprocess.run, ["fusermount", "-u", self.mount], capture_output=True)

    def test_save_through_fuse_is_refused(self):
        fixture = next(i for i in images("ok") if i.file == "fd2hd.hdm")
        for held in (False, True):
            with self.subTest(held_underneath=held), scratch_directory() as scratch:
                underneath = os.path.join(self.under, "fd.hdm")
                shutil.copyfile(fixture.path, underneath)
                old = content(underneath)
                image = os.path.join(self.mount, "fd.hdm")
                holder = os.open(underneath, os.O_RDWR) if held else None
                try:
                    done = scratch.run(CD + IMPORT, image)
                finally:
                    if holder is not None:
                        os.close(holder)
                output = done.stdout + done.stderr
                self.assertEqual(done.returncode, 1, "a save through FUSE was not refused: %r" % done)
                self.assertIn(NO_LEASE, output)
                self.assertIn(image.encode(), last_line(output))
                self.assertEqual(content(underneath), old, "the image changed")
                self.assertFalse(os.path.exists(journal(image)), "a journal is left")


if __name__ == "__main__":
    run_tests(3)
