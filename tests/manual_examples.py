#!/usr/bin/python3
"""The manual page's EXAMPLES, copied from the page as man shows it and run
in a shell, each in a fresh home directory after the page's set-up lines
(the example drive examples/c copied to ~/pc98): a command-line run must
end with exit code 0 and save the imported board list; an editor run must
show its first page and leave every file alone when the user ends without
saving. What fails here fails for a reader who types the page's lines.

Usage: manual_examples.py <vusk> <source-dir>
"""
import os
import re
import shlex
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests  # noqa: E402
from pty_screen import LABELS, SAVE_QUESTION, Checks, Terminal, show  # noqa: E402
from walkthrough import Sandbox, check_saved_files, script, started  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"
SOURCE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "."


def rendered_examples(source):
    """The command blocks of EXAMPLES as man renders them: runs of lines
    indented deeper than the section's text."""
    page = subprocess.run(["man", "-l", os.path.join(source, "doc", "vusk.1")], capture_output=True,
                          env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "MANWIDTH": "200"}, check=True)
    text = re.sub(r".\x08", "", page.stdout.decode("utf-8"))
    section = text.split("\nEXAMPLES\n", 1)[1]
    section = re.split(r"\n(?=\S)", section, maxsplit=1)[0]
    blocks, block = [], []
    for line in section.split("\n") + [""]:
        if line.startswith(" " * 8) and line.strip():
            block.append(line.strip())
        elif block:
            blocks.append(block)
            block = []
    return blocks


def tree(path):
    """Every file below path with its bytes."""
    files = {}
    for directory, _, names in os.walk(path):
        for name in names:
            with open(os.path.join(directory, name), "rb") as f:
                files[os.path.relpath(os.path.join(directory, name), path)] = f.read()
    return files


def command_line_run(checks, program, source, setup, command):
    with Sandbox(program, source) as sandbox:
        done = subprocess.run(["/bin/bash", "-c", script(*setup) + command], cwd=source,
                              env=sandbox.environment(), stdin=subprocess.DEVNULL, capture_output=True)
        checks.check(done.returncode == 0, "%r ends with exit code 0: %r" % (command, done))
        if "-L" in command:
            with open(os.path.join(source, "examples/c/hvq/mac/smpl.mac"), "rb") as f:
                check_saved_files(checks, sandbox, f.read().decode("cp932"), command)


def editor_run(checks, program, source, setup, command):
    """The first page, then Q, yes to the end question, no to the save."""
    named = "smpl" in shlex.split(command)
    header = LABELS[1] + ("smpl" if named else "")
    with Sandbox(program, source) as sandbox, \
            Terminal("/bin/bash", ["-c", script(*setup) + command], sandbox) as term:
        if started(checks, term, "%r: the first page" % command, lambda rows: rows[2] == header.rstrip()):
            before = tree(os.path.dirname(sandbox.hvq))
            term.keys(b"Q", b"Y")
            if term.rows()[21:23] == SAVE_QUESTION:
                term.key(b"N")
            checks.check(term.wait_exit() == 0, "%r: ends with exit code 0\n%s" % (command, show(term.rows())))
            checks.check(tree(os.path.dirname(sandbox.hvq)) == before, "%r: no file changed" % command)


class ManualExamples(unittest.TestCase):
    def setUp(self):
        self.blocks = blocks = rendered_examples(SOURCE)
        self.setup = blocks[0] if blocks and blocks[0][0].startswith("cp ") else []
        self.examples = [line for block in blocks[1 if self.setup else 0:] for line in block]

    def test_examples_begin_with_set_up_and_show_both_kinds_of_run(self):
        with Checks(self) as checks:
            checks.check(self.setup, "EXAMPLES begins with the set-up lines: %r" % self.blocks)
            kinds = {"-C" in shlex.split(line) for line in self.examples}
            checks.check(kinds == {True, False}, "EXAMPLES shows command-line and editor runs: %r" % self.examples)

    def test_examples_run(self):
        for line in self.examples:
            run = command_line_run if "-C" in shlex.split(line) else editor_run
            with self.subTest(line), Checks(self) as checks:
                run(checks, PROGRAM, SOURCE, self.setup, line)
        print("ran %d examples after %d set-up lines" % (len(self.examples), len(self.setup)))


if __name__ == "__main__":
    run_tests(2)
