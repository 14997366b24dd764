#!/usr/bin/env python3
"""The bash completion of vusk, driven as bash drives it: the script
sourced into bash, a command line and a cursor position set up as readline
leaves them, the completion function called, its answers read back; and
once on a real interactive bash in tmux, the Tab key typed.
Run: completion.py <source-dir>."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from harness import run_tests

SOURCE = sys.argv[1] if len(sys.argv) > 1 else "."
SCRIPT = os.path.join(os.path.abspath(SOURCE), "completion", "vusk.bash")

DRIVE = """
source "$1"
shift
COMP_LINE="vusk $1"
COMP_POINT=${#COMP_LINE}
COMP_WORDS=(vusk "$1")
COMP_CWORD=1
_vusk vusk "$1" vusk
printf '%s\\n' "${COMPREPLY[@]}"
"""


class Completion(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vusk-completion-")
        self.addCleanup(shutil.rmtree, self.work)
        for path in ("pc98/hvq/log/today.log", "pc98/hvq/log/old.log", "smpl.mac", "SMALL.MAC", "notes.txt",
                     "other.mac.txt"):
            os.makedirs(os.path.dirname(os.path.join(self.work, path)), exist_ok=True)
            open(os.path.join(self.work, path), "w").close()
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.work, "VUSK_DRIVE_C": os.path.join(self.work, "pc98")}

    def complete(self, argument, **env):
        done = subprocess.run(["bash", "-c", DRIVE, "bash", SCRIPT, argument], cwd=self.work,
                              env=dict(self.env, **env), capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        return [line for line in done.stdout.split("\n") if line]

    def test_what_each_argument_completes_to(self):
        w = self.work
        rows = [
            ("--he", ["--help"]),
            ("--v", ["--version"]),
            ("-", ["--help", "--version", "--cd", "-h", "-?", "-C", "-L", "-X"]),
            ("-L" + w + "/pc98/hvq/lo", ["-L" + w + "/pc98/hvq/log/"]),
            ("-L" + w + "/pc98/hvq/log/to", ["-L" + w + "/pc98/hvq/log/today.log"]),
            ("-Lpc98/h", ["-Lpc98/hvq/"]),
            ("-lpc98/h", ["-Lpc98/hvq/"]),
            # bash replaces what follows the drive's ":".
            ("-Lc:/hvq/lo", ["/hvq/log/"]),
            ("-Lc:/hvq/log/t", ["/hvq/log/today.log"]),
            ("-LC:\\hvq\\log\\o", ["/hvq/log/old.log"]),
            ("-Ld:/hvq", []),  # VUSK_DRIVE_D maps nothing.
            ("-Lz:" + w + "/pc", [w + "/pc98/"]),
            ("sm", ["SMALL", "smpl"]),
            ("SMP", ["smpl"]),
            ("no", []),
            ("pc98/hvq/l", ["pc98/hvq/log/"]),
            # README's trap: after -L and a blank the log would be the settings file.
            ("-L pc98/hvq/l", []),
            ("-C -l  sm", []),
            ("-C sm", ["SMALL", "smpl"]),
        ]
        for argument, expected in rows:
            with self.subTest(argument):
                self.assertEqual(sorted(self.complete(argument)), sorted(expected))

    def test_the_script_registers_the_function(self):
        done = subprocess.run(["bash", "-c", 'source "$1" && complete -p vusk', "bash", SCRIPT],
                              capture_output=True, text=True)
        self.assertEqual(done.stdout.strip(), "complete -F _vusk vusk")

    def test_tab_in_an_interactive_bash(self):
        """README's trap: with the completion, -L and a host path complete in place."""
        session = "vusk-completion-%d" % os.getpid()
        rc = os.path.join(self.work, "bashrc")
        with open(rc, "w") as f:
            f.write('PS1="$ "\nsource %s\n' % SCRIPT)
        tmux = ["tmux", "-L", session]
        subprocess.run(tmux + ["new-session", "-d", "-s", session, "-x", "120", "-y", "10", "-c", self.work,
                               "env -i PATH=/usr/bin:/bin HOME=%s TERM=xterm bash --noprofile --rcfile %s -i"
                               % (self.work, rc)], check=True)
        self.addCleanup(subprocess.run, tmux + ["kill-server"], capture_output=True)
        prompt = lambda: subprocess.run(tmux + ["capture-pane", "-p", "-t", session], capture_output=True,
                                        text=True).stdout.startswith("$ ")
        for _ in range(50):
            if prompt():
                break
            time.sleep(0.1)
        typed = "vusk -L%s/pc98/hvq/lo" % self.work
        subprocess.run(tmux + ["send-keys", "-t", session, "-l", typed], check=True)
        subprocess.run(tmux + ["send-keys", "-t", session, "Tab"], check=True)
        subprocess.run(tmux + ["send-keys", "-t", session, "-l", "to"], check=True)
        subprocess.run(tmux + ["send-keys", "-t", session, "Tab"], check=True)
        expected = "$ vusk -L%s/pc98/hvq/log/today.log" % self.work
        screen = ""
        for _ in range(50):
            screen = subprocess.run(tmux + ["capture-pane", "-p", "-t", session], capture_output=True,
                                    text=True).stdout
            if expected in screen.split("\n"):
                break
            time.sleep(0.1)
        self.assertIn(expected, screen.split("\n"))


if __name__ == "__main__":
    run_tests(1)
