#!/usr/bin/python3
"""A fault inside a disk image (a damaged chain, a full disk, an unusable
image) is the image's, said by its reason line: no system call failed, so
no line may blame one; an errno left over from elsewhere would send the user
after a fault that is not there.

Usage: image_reasons.py <vusk> <source-dir> <images-dir>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests  # noqa: E402
from image_support import CD, IMPORT, images, scratch_directory  # noqa: E402

SYSTEM_ERROR = "システムのエラー".encode("cp932")


class ReasonOfTheImage(unittest.TestCase):
    def test_no_system_error_for_a_damaged_image(self):
        cases = images("readfail:") + images("refused:")
        self.assertTrue(cases, "the manifest lists no refused or malformed images")
        for image in cases:
            with self.subTest(image=image.file), scratch_directory() as scratch:
                done = scratch.run(CD + IMPORT, scratch.copy(image))
                self.assertNotIn(SYSTEM_ERROR, done.stdout + done.stderr)


if __name__ == "__main__":
    run_tests(3)
