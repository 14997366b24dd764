#!/usr/bin/env python3
"""--help, -h and --version on the real program: answered in English on the
standard output before anything else (no banner, no file looked for or
created, no key read), exit code 0, wherever they stand among the
arguments; -? keeps its Japanese usage and exit code 1.
Run: help_and_version.py <vusk>."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import run_tests

VUSK = sys.argv[1] if len(sys.argv) > 1 else "vusk"
VERSION = (b"vusk 2.7\n"
           b"Vusk Utility: the set-up program of the Vusk auto-pilot for the HVQ\n"
           b"communications terminal.\n"
           b"License: MIT.\n")


class HelpAndVersion(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vusk-help-")
        self.addCleanup(shutil.rmtree, self.work)
        self.program = os.path.join(self.work, "vusk")
        shutil.copy(VUSK, self.program)

    def run_vusk(self, *args):
        with open("/dev/null", "rb") as null:
            return subprocess.run([self.program, *args], stdin=null, capture_output=True, cwd=self.work,
                                  env={"LC_ALL": "C", "HOME": self.work, "PATH": "/usr/bin:/bin"}, timeout=10)

    def answered_alone(self, *args):
        """The run, which must have created nothing."""
        done = self.run_vusk(*args)
        self.assertEqual(os.listdir(self.work), ["vusk"], "a file was created")
        return done

    def test_help_wherever_it_stands(self):
        for args in (["--help"], ["-h"], ["-C", "--help"], ["smpl", "-Lx.log", "-h"], ["-h", "-?"],
                     ["--help", "--version"]):
            with self.subTest(args=args):
                done = self.answered_alone(*args)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertTrue(done.stdout.startswith(b"Usage: vusk [OPTION]... [SETTINGS-FILE]\n"))
                for line in (b"  -?  ", b"  -C  ", b"  -LFILE  ", b"  -X  ", b"  -h, --help  ", b"  --version  ",
                             b"VUSK_DRIVE_C", b"XDG_CONFIG_HOME", b"$XDG_CONFIG_HOME/vusk", b"man vusk"):
                    self.assertIn(line, done.stdout)
                self.assertNotIn(b"\r", done.stdout)
                self.assertNotIn(b"Vusk Utility    version", done.stdout)
                self.assertTrue(all(byte < 0x80 for byte in done.stdout), "the help is plain ASCII")

    def test_version(self):
        for args in (["--version"], ["-C", "--version", "--help"]):
            with self.subTest(args=args):
                done = self.answered_alone(*args)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, VERSION, b""))

    def test_closed_pipe_ends_quietly(self):
        """`vusk --help | head -1`: the reader has gone, which is no error;
        a full disk still is one."""
        for args, code in ((["--help"], 0), (["-h"], 0), (["--version"], 0), (["-?"], 1)):
            with self.subTest(args=args):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    with open("/dev/null", "rb") as null:
                        done = subprocess.run([self.program, *args], stdin=null, stdout=write_end,
                                              stderr=subprocess.PIPE, cwd=self.work, timeout=10,
                                              env={"LC_ALL": "C", "HOME": self.work, "PATH": "/usr/bin:/bin"})
                finally:
                    os.close(write_end)
                self.assertEqual((done.returncode, done.stderr), (code, b""))
                with open("/dev/full", "wb") as full, open("/dev/null", "rb") as null:
                    done = subprocess.run([self.program, *args], stdin=null, stdout=full, stderr=subprocess.PIPE,
                                          cwd=self.work, timeout=10, env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"})
                self.assertEqual((done.returncode, done.stderr), (101, b"Runtime error 101\r\n"))

    def test_dos_usage_and_other_options_keep_their_ways(self):
        usage = self.answered_alone("-?")
        self.assertEqual(usage.returncode, 1)
        self.assertTrue(usage.stdout.startswith(b"Vusk Utility    version 2.7\r\n\r\n" +
                                                "[ 使い方 ]\r\n".encode("cp932")))
        # Look-alikes are unknown options: ignored, so the run goes on to
        # the VUSK.CFG question, which meets the end of input.
        for option in ("--HELP", "-help", "--h", "--versio", "-H"):
            with self.subTest(option=option):
                done = self.run_vusk(option)
                self.assertEqual(done.returncode, 1)
                self.assertIn("使用機種は？".encode("cp932"), done.stdout)


if __name__ == "__main__":
    run_tests(1)
