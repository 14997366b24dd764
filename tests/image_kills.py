#!/usr/bin/python3
"""Saves into a disk image killed at random points: 500 times the
command-line import is started on a fresh copy of an image and killed with
SIGKILL, half of the times after a random share of a whole save's time, half
of the times as soon as the undo journal appears beside the image (and a
random few hundred microseconds later), so that the metadata writes are hit
too; every other time a journal is left, the run that rolls it back is
killed as well, at a random point. The next run opens the image (rolling a journal back), and then the
image holds either the old pair (the settings file as it was, no .MBC) or
the new pair, both files together; fsck.fat -n finds nothing, the journal is
gone, and the example drive's other files are as they were.

Usage: image_kills.py <vusk> <source-dir> <images-dir>
(VUSK_KILLS=N for another number of kills, VUSK_KILL_SEED=S to repeat a run)
"""
import os
import random
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests  # noqa: E402
from image_support import (CD, IMPORT, Partition, comparable, difference, images, journal,  # noqa: E402
                           scratch_directory, tree)

KILLS = int(os.environ.get("VUSK_KILLS", "500"))
# Images of different containers and FAT widths, and one whose macro
# directory must grow for the new entry, and a grown image that a save
# makes longer, in turn.
KILLED_IMAGES = ("fd2hd.hdm", "hd8x17.hdi", "fd2hd.d88", "hd256.thd", "dirfull.hdm", "short.hdi")
MAC, MBC = "\\HVQ\\MAC\\SMPL.MAC", "\\HVQ\\MAC\\SMPL.MBC"
# A run that opens the image, reads the settings and saves nothing: the
# editor, with the keyboard at its end at once.
REOPEN = CD + ["smpl"]
KEYBOARD_CLOSED = "Error: キー入力が終わりました".encode("cp932")


def wait_for_journal(process, path, seconds):
    """Polls for the journal while the save runs; True once it is there."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return True
        if process.poll() is not None:
            return False
    return False


class KilledSaves(unittest.TestCase):
    def test_killed_saves_leave_old_or_new(self):
        rng = random.Random(int(os.environ.get("VUSK_KILL_SEED", "0")) or None)
        seed = rng.randrange(1 << 30)
        rng.seed(seed)
        by_name = {image.file: image for image in images("ok")}
        chosen = [by_name[name] for name in KILLED_IMAGES]
        old_files = tree()
        counts = {"old": 0, "new": 0, "journal at the kill": 0, "rollback killed": 0}
        failures = []
        with scratch_directory() as scratch:
            # A coverage build writes its counters as the program exits,
            # where a kill can cut them short: the killed runs write theirs
            # into the scratch directory, not over the build's.
            killed_env = scratch.environment(scratch.work, GCOV_PREFIX=os.path.join(scratch.base, "gcov"),
                                             GCOV_PREFIX_STRIP="0")
            new_pairs, durations = {}, {}
            for image in chosen:
                # The new state and a whole save's time, from a save let run.
                path = scratch.copy(image, "reference." + image.file)
                started = time.monotonic()
                done = scratch.run(CD + IMPORT, path)
                durations[image.file] = time.monotonic() - started
                self.assertEqual(done.returncode, 0, "%s: the save fails unkilled: %r" % (image.file, done))
                part = Partition(path, image, scratch.base)
                new_pairs[image.file] = (comparable(part.read(MAC)), part.read(MBC))
                self.assertNotEqual(new_pairs[image.file][0], old_files[MAC], "the save changes nothing")
                os.unlink(path)
            for n in range(KILLS):
                image = chosen[n % len(chosen)]
                path = scratch.copy(image)
                undo = journal(path)
                process = subprocess.Popen([scratch.vusk] + CD + IMPORT, cwd=scratch.work,
                                           env=dict(killed_env, VUSK_DRIVE_C=path), stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if n % 2:
                    wait_for_journal(process, undo, 10)
                    time.sleep(rng.uniform(0, 0.0005))
                else:
                    time.sleep(rng.uniform(0, durations[image.file] * 1.2))
                process.send_signal(signal.SIGKILL)
                process.wait()
                if os.path.exists(undo):
                    counts["journal at the kill"] += 1
                    if n % 4 == 1:
                        # The rollback itself killed too: the journal must
                        # stay until the image is back.
                        rollback = subprocess.Popen([scratch.vusk] + REOPEN, cwd=scratch.work,
                                                    env=dict(killed_env, VUSK_DRIVE_C=path), stdin=subprocess.DEVNULL,
                                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        time.sleep(rng.uniform(0, durations[image.file] * 0.5))
                        rollback.send_signal(signal.SIGKILL)
                        rollback.wait()
                        counts["rollback killed"] += 1
                reopened = scratch.run(REOPEN, path)
                what = "kill %d (%s, seed %d)" % (n, image.file, seed)
                if reopened.returncode != 1 or KEYBOARD_CLOSED not in reopened.stdout + reopened.stderr:
                    failures.append("%s: the next run does not reach the editor: %r" % (what, reopened))
                if os.path.exists(undo):
                    failures.append("%s: the journal is still there after the next run" % what)
                part = Partition(path, image, scratch.base)
                pair = (comparable(part.read(MAC)), part.read(MBC))
                if pair == (comparable(old_files[MAC]), None):
                    counts["old"] += 1
                elif pair == new_pairs[image.file]:
                    counts["new"] += 1
                else:
                    failures.append("%s: neither the old nor the new pair: .MAC %s; .MBC %s"
                                    % (what, difference(new_pairs[image.file][0], pair[0]),
                                       difference(new_pairs[image.file][1], pair[1])))
                clean, report = part.fsck()
                if not clean:
                    failures.append("%s: fsck.fat -n:\n%s" % (what, report))
                for dos, data in old_files.items():
                    if dos != MAC and part.read(dos) != data:
                        failures.append("%s: %s changed" % (what, dos))
                os.unlink(path)
                if len(failures) > 20:
                    break
        print("%d kills (seed %d): %r" % (KILLS, seed, counts))
        self.assertFalse(failures, "\n".join(failures))
        # Kills that all came before the save, or all after it, would test
        # nothing.
        self.assertTrue(counts["old"] and counts["new"], "the kills never hit both sides of the save: %r" % counts)


if __name__ == "__main__":
    run_tests(3)
