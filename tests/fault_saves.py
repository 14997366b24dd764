"""A full disk or a file size limit during each save: the settings file,
the binary macro and VUSK.CFG. Each run must end with the exact message and
exit code, the previous file intact byte for byte, no temporary file left
and the password in no message. Saves killed outright leave no copy of
the password behind once the next save is done."""
import os
import random
import re
import signal
import subprocess
import sys
import time

from fault_support import (BINARY_CANNOT_CREATE, COMPLETED_TAIL, ERROR_TAIL, PASSWORD,
                           SETTINGS_CANNOT_WRITE, TOOL_CONFIG, Machine, lines)
from harness import run_tests

OLD_BINARY = b"old binary macro, kept byte for byte\x00\x01\x02"


class Saves(Machine):
    def setUp(self):
        super().setUp()
        # A first save gives the sizes of the new files.
        result = self.run_vusk("-C", "abcd")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.new_settings_size = os.path.getsize(self.settings_path)
        self.new_binary_size = os.path.getsize(os.path.join(self.mac, "abcd.MBC"))
        # The files a failed save must leave alone.
        self.put(self.settings_path, self.bytes_of(self.settings_path).replace(b"memo", b"MEMO"), 0o640)
        self.put(os.path.join(self.mac, "abcd.MBC"), OLD_BINARY, 0o604)
        self.before = self.snapshot(self.mac)

    def expect_failed_save(self, result, message, what):
        self.assertEqual(result.returncode, 1, what)
        self.assertFailedOn(result.stdout, ERROR_TAIL + message, what=what)
        self.assertEqual(result.stderr, b"", what)
        self.assertNotIn(PASSWORD, result.stdout, what)

    def test_settings_file_save_fails(self):
        cases = [("disk full at once", dict(preload=True, VUSK_FAULT_SPACE=0)),
                 ("disk full midway", dict(preload=True, VUSK_FAULT_SPACE=self.new_settings_size // 2)),
                 ("disk full at the last byte", dict(preload=True, VUSK_FAULT_SPACE=self.new_settings_size - 1)),
                 ("file size limit 0", dict(file_limit=0)),
                 ("file size limit midway", dict(file_limit=self.new_settings_size // 2))]
        for what, how in cases:
            with self.subTest(what):
                result = self.run_vusk("-C", "abcd", **how)
                self.expect_failed_save(result, SETTINGS_CANNOT_WRITE, what)
                # The binary macro is not even begun.
                self.assertNotIn(b".mbc", result.stdout, what)
                self.assertEqual(self.snapshot(self.mac), self.before, what)

    def test_binary_macro_save_fails(self):
        for what, space in (("disk full at once", 0), ("disk full midway", self.new_binary_size // 2),
                            ("disk full at the last byte", self.new_binary_size - 1)):
            with self.subTest(what):
                self.put(self.settings_path, self.before["abcd.mac"][0], 0o640)
                result = self.run_vusk("-C", "abcd", preload=True,
                                       VUSK_FAULT_SPACE=self.new_settings_size + space)
                self.expect_failed_save(result, BINARY_CANNOT_CREATE, what)
                self.assertIn(COMPLETED_TAIL + lines("設定ファイルの作成 : \""), result.stdout, what)
                # The pair goes in place whole or not at all: the settings
                # file, complete by then, stays the old one too.
                self.assertEqual(self.snapshot(self.mac), self.before, what)


class KilledSaves(Machine):
    ROUNDS = 100

    def test_no_temporary_file_after_kills_and_a_save(self):
        rng = random.Random(1107)
        for _ in range(self.ROUNDS):
            env = self.env(LD_PRELOAD=self.shim,
                           VUSK_FAULT_SLOW_US=rng.randrange(0, 20000))
            process = subprocess.Popen([self.vusk, "-C", "abcd"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, cwd=self.work, env=env)
            time.sleep(rng.uniform(0, 0.04))
            process.send_signal(signal.SIGKILL)
            process.wait(10)
        result = self.run_vusk("-C", "abcd")
        self.assertEqual(result.returncode, 0, result.stdout[-200:])
        self.assertEqual(self.mac_entries(), ["abcd.MBC", "abcd.mac"])


WRITING_SETTINGS = lines("設定内容の書き込み : \"c:\\hvq\\mac\\abcd.mac\" ... Wait")


class Pairs(Machine):
    """The terminal reads the .MAC and the .MBC of one save: a console that
    goes away, or a kill, never leaves a new one beside an old one."""
    KILLS = 500
    REAL_SPEED_KILLS = 1000

    def state(self):
        """(settings file, binary macro): each "old", "new" or "torn"."""
        settings = self.bytes_of(self.settings_path)
        binary = self.bytes_of(os.path.join(self.mac, "abcd.MBC"))
        new_settings = (len(settings) == len(self.old_settings) and settings.endswith(b"; // End of brd //\r\n")
                        and b"Made at 1999" not in settings)
        return ("old" if settings == self.old_settings else "new" if new_settings else "torn",
                "old" if binary == OLD_BINARY else "new" if binary == self.new_binary else "torn")

    def restore(self):
        """The old pair, on the disk as a user's older files are."""
        for path, data, mode in ((self.settings_path, self.old_settings, 0o640),
                                 (os.path.join(self.mac, "abcd.MBC"), OLD_BINARY, 0o604)):
            with open(path, "wb") as f:
                f.write(data)
                os.fsync(f.fileno())
            os.chmod(path, mode)

    def setUp(self):
        super().setUp()
        self.assertEqual(self.run_vusk("-C", "abcd").returncode, 0)
        self.new_binary = self.bytes_of(os.path.join(self.mac, "abcd.MBC"))
        # As the program writes it, but made in another second than any new one.
        self.old_settings = re.sub(rb"Made at [0-9/: ]+", b"Made at 1999/01/01 00:00:00",
                                   self.bytes_of(self.settings_path))
        self.restore()

    def run_time(self):
        """The median time of a whole save, which the kills fall into."""
        times = []
        for _ in range(21):
            self.restore()
            started = time.monotonic()
            subprocess.run([self.vusk, "-C", "abcd"], stdout=subprocess.DEVNULL, cwd=self.work, env=self.env())
            times.append(time.monotonic() - started)
        return sorted(times)[len(times) // 2]

    def test_a_kill_between_the_renames_is_finished_by_the_next_run(self):
        """SIGKILL at real speed (no slowing shim) in the second half of a
        save, where the files are written and renamed: a pair left mixed is
        whole again after the next run that reads it (one that stops at a
        missing log, so that it saves nothing)."""
        rng = random.Random(2611)
        span = self.run_time()
        before, after = {}, {}
        left = 0  # Temporary files the next run left.
        for _ in range(self.REAL_SPEED_KILLS):
            self.restore()
            process = subprocess.Popen([self.vusk, "-C", "abcd"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, cwd=self.work, env=self.env())
            time.sleep(rng.uniform(span * 0.4, span * 1.1))
            process.send_signal(signal.SIGKILL)
            process.wait(10)
            state = self.state()
            before[state] = before.get(state, 0) + 1
            reader = self.run_vusk("-C", "-Lmissing.log", "abcd")
            self.assertEqual(reader.returncode, 1, reader.stdout[-300:])
            state = self.state()
            after[state] = after.get(state, 0) + 1
            left += len([n for n in self.mac_entries() if n.startswith(".")])
        mixed = lambda outcomes: outcomes.get(("new", "old"), 0) + outcomes.get(("old", "new"), 0)
        print("\n%d kills in %.2f ms runs: mixed pairs %d before the next run, %d after; before %s, after %s" %
              (self.REAL_SPEED_KILLS, span * 1000, mixed(before), mixed(after), before, after), file=sys.stderr)
        self.assertEqual(sum(n for state, n in before.items() if "torn" in state), 0, before)
        self.assertEqual(mixed(after), 0, after)
        self.assertEqual(left, 0)

    def test_head_never_leaves_a_mixed_pair(self):
        for _ in range(10):
            self.restore()
            pipeline = subprocess.run(["sh", "-c", '"$0" -C abcd | head -1', self.vusk], cwd=self.work,
                                      env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
            self.assertEqual(pipeline.stdout, b"Vusk Utility    version 2.7\r\n")
            settings, binary = self.state()
            self.assertEqual(settings, binary, pipeline.stderr)

    def test_reader_gone_after_the_first_progress_text_leaves_both_new(self):
        process = subprocess.Popen([self.vusk, "-C", "abcd"], cwd=self.work, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE,
                                   env=self.env(LD_PRELOAD=self.shim, VUSK_FAULT_SLOW_US=50000))
        seen = b""
        while WRITING_SETTINGS not in seen:
            chunk = os.read(process.stdout.fileno(), 4096)
            self.assertTrue(chunk, seen)
            seen += chunk
        process.stdout.close()
        self.assertEqual(process.wait(20), 101)
        self.assertEqual(process.stderr.read(), b"Runtime error 101\r\n")
        process.stderr.close()
        self.assertEqual(self.state(), ("new", "new"))
        self.assertEqual(self.mac_entries(), ["abcd.MBC", "abcd.mac"])

    def test_killed_saves_leave_no_torn_file(self):
        rng = random.Random(1707)
        outcomes = {}
        for _ in range(self.KILLS):
            self.restore()
            env = self.env(LD_PRELOAD=self.shim, VUSK_FAULT_SLOW_US=rng.randrange(0, 3000))
            process = subprocess.Popen([self.vusk, "-C", "abcd"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, cwd=self.work, env=env)
            time.sleep(rng.uniform(0, 0.008))
            process.send_signal(signal.SIGKILL)
            process.wait(10)
            state = self.state()
            outcomes[state] = outcomes.get(state, 0) + 1
        print("\n%d killed saves: %s" % (self.KILLS, outcomes), file=sys.stderr)
        self.assertEqual(sum(n for state, n in outcomes.items() if "torn" in state), 0, outcomes)
        # Only a kill between the two renames, which follow each other, mixes the pair: a few in
        # 500 here (it was 1 in 4 when each save renamed its file as soon as it was written).
        mixed = outcomes.get(("new", "old"), 0) + outcomes.get(("old", "new"), 0)
        self.assertLessEqual(mixed, self.KILLS // 20, outcomes)
        # A kill between the naming of the first and the renames leaves a temporary; the next save takes it.
        self.assertEqual(self.run_vusk("-C", "abcd").returncode, 0)
        self.assertEqual(self.mac_entries(), ["abcd.MBC", "abcd.mac"])


class ToolConfigSave(Machine):
    """A VUSK.CFG of another version is updated in place after the
    questions; a failed write of it is a disk write error."""
    OLD = lines("; Vusk.exe version 2.5\n\nmachine\t\tDOS/V\nkey_left\t  331\n")
    ANSWERS = b"1\x08\x0c\x0b\x0a"  # The machine, then the four arrow keys.

    def test_failed_update_keeps_the_old_file(self):
        cases = [("disk full at once", dict(preload=True, VUSK_FAULT_SPACE=0)),
                 ("disk full midway", dict(preload=True, VUSK_FAULT_SPACE=40)),
                 ("file size limit", dict(file_limit=20))]
        for what, how in cases:
            with self.subTest(what):
                self.put(os.path.join(self.work, "VUSK.CFG"), self.OLD, 0o644)
                before = self.snapshot(self.work)
                result = self.run_vusk("-C", "abcd", stdin=self.ANSWERS, **how)
                self.assertEqual(result.returncode, 101, what)
                self.assertEqual(result.stderr, b"Runtime error 101\r\n", what)
                self.assertTrue(result.stdout.endswith(b"vusk.cfg\" ... Wait"), result.stdout[-80:])
                self.assertEqual(self.snapshot(self.work), before, what)

    def test_update_without_fault_writes_the_answers(self):
        self.put(os.path.join(self.work, "VUSK.CFG"), self.OLD, 0o644)
        result = self.run_vusk("-C", "abcd", stdin=self.ANSWERS)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertSameBytes(TOOL_CONFIG, self.bytes_of(os.path.join(self.work, "VUSK.CFG")))
        self.assertEqual(sorted(os.listdir(self.work)), ["HVQ.CFG", "VUSK.CFG"])


if __name__ == "__main__":
    run_tests(2)
