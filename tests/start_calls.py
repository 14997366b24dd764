"""The system calls of a short command-line run, counted under strace:
`vusk -C smpl` on a drive and through PATH must stay within the counts
below, and write what it writes without strace. Run:
start_calls.py <vusk> <source tree> plain|sanitized."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import run_tests

VUSK = sys.argv[1] if len(sys.argv) > 1 else "vusk"
SOURCE = sys.argv[2] if len(sys.argv) > 2 else "."
SANITIZED = "sanitized" in sys.argv[3:]
EXAMPLES = os.path.join(SOURCE, "examples", "c")

# The calls from the program's first own one (where its executable is)
# to its end: the loader's before it depend on the C library's version.
FIRST_OWN_CALL = 'readlink("/proc/self/exe"'


def own_calls(trace):
    """The names of the calls a trace holds from the program's first own
    call on, in order."""
    names, counting = [], False
    for line in trace.splitlines():
        counting = counting or FIRST_OWN_CALL in line
        found = re.match(r"\d+\s+([a-z0-9_]+)\(", line)
        if counting and found and found.group(1) != "exit_group":
            names.append(found.group(1))
    return names


def tree_bytes(top):
    """Every file below top (its path from top) and its bytes."""
    files = {}
    for directory, _, names in os.walk(top):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, top)] = f.read()
    return files


class StartCalls(unittest.TestCase):
    def setUp(self):
        if SANITIZED:
            self.skipTest("the sanitizers make calls of their own")
        if shutil.which("strace") is None:
            self.skipTest("strace is missing")
        # Each directory above the files costs calls on the way down to
        # them, so the place is fixed: /tmp/vusk-calls-XXXX, the program
        # copied into it.
        self.work = tempfile.mkdtemp(prefix="vusk-calls-", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.work)
        self.program = os.path.join(self.work, "vusk")
        shutil.copy(VUSK, self.program)

    def drive_case(self, top):
        """The example tree as drive C:, run from its hvq directory."""
        shutil.copytree(EXAMPLES, top)
        env = {"PATH": "/usr/bin:/bin", "HOME": top, "LC_ALL": "C.UTF-8", "VUSK_DRIVE_C": top}
        return os.path.join(top, "hvq"), env

    def path_case(self, top):
        """VUSK.CFG and smpl.mac in the current directory, no HVQ.CFG
        anywhere: the search walks PATH, as a fresh install's first run."""
        run = os.path.join(top, "run")
        os.makedirs(run)
        shutil.copy(os.path.join(EXAMPLES, "hvq", "VUSK.CFG"), run)
        shutil.copy(os.path.join(EXAMPLES, "hvq", "mac", "smpl.mac"), run)
        env = {"PATH": "/usr/bin:/bin", "HOME": top, "LC_ALL": "C"}
        return run, env

    def run_in(self, make, top, traced):
        here, env = make(top)
        trace = os.path.join(self.work, "trace")
        prefix = ["strace", "-f", "-qq", "-o", trace] if traced else []
        result = subprocess.run(prefix + [self.program, "-C", "smpl"], cwd=here, env=env, capture_output=True,
                                timeout=60)
        calls = []
        if traced:
            with open(trace, encoding="utf-8", errors="replace") as f:
                calls = own_calls(f.read())
        return result, calls

    def test_short_run_stays_within_its_calls(self):
        # Bounds a few calls above today's counts (the C library's locale
        # and time zone loading among them): a path walked again, a listing
        # repeated, a check asked twice or a line written in pieces goes
        # over them.
        cases = [("drive C:", self.drive_case, {"total": 256, "openat": 51, "newfstatat": 47, "fcntl": 13,
                                                "write": 13, "getdents64": 6}),
                 ("through PATH", self.path_case, {"total": 390, "openat": 58, "newfstatat": 176, "fcntl": 14,
                                                   "write": 12, "getdents64": 12})]
        for what, make, bounds in cases:
            with self.subTest(what):
                # Both runs in one place, so that the paths they print are the same.
                top = os.path.join(self.work, "tree")
                plain, _ = self.run_in(make, top, False)
                plain_files = tree_bytes(top)
                shutil.rmtree(top)
                traced, calls = self.run_in(make, top, True)
                traced_files = tree_bytes(top)
                shutil.rmtree(top)
                self.assertEqual(plain.returncode, 0, plain.stdout + plain.stderr)
                self.assertEqual(traced.returncode, 0, traced.stdout + traced.stderr)
                self.assertEqual(traced.stdout, plain.stdout)
                self.assertIn(b"smpl.mbc", plain.stdout.lower())
                self.assertEqual(sorted(traced_files), sorted(plain_files))
                # The settings file carries the time of its save; the rest
                # matches byte for byte.
                for name, data in plain_files.items():
                    if not name.lower().endswith(".mac"):
                        self.assertEqual(traced_files[name], data, name)
                self.assertGreater(len(calls), 0, "no call after the program's first")
                for name, bound in bounds.items():
                    count = len(calls) if name == "total" else calls.count(name)
                    self.assertLessEqual(count, bound, "%s: %d %s calls" % (what, count, name))


if __name__ == "__main__":
    run_tests(2, flags=("plain", "sanitized"))
