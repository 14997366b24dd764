#!/usr/bin/python3
"""Counts the write calls that reach the terminal: drawing the editor's first
page, and one cursor move (the down arrow). The program runs on an 80x25
pseudo-terminal under strace (Debian's strace package).

Usage: bench/console_writes.py [path/to/vusk]    (default: build/vusk)
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from pty_screen import DOWN, FIRST_PAGE_HELP, Drive, Terminal  # noqa: E402


def console_writes(trace_file):
    """All write calls to the terminal, and those since the editor started
    (its first write asks for the cursor position)."""
    with open(trace_file, errors="replace") as f:
        writes = re.findall(r"^\d+ +write\(1, (.*)$", f.read(), re.M)
    started = next((i for i, w in enumerate(writes) if "[6n" in w or "[2J" in w), len(writes))
    return len(writes), len(writes) - started


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/vusk")
    drive = Drive()
    trace = tempfile.NamedTemporaryFile(prefix="vusk-writes-", delete=False).name
    wrapper = os.path.join(drive.root, "traced")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec strace -f -qq -e trace=write -e signal=none -o %s %s \"$@\"\n" % (trace, program))
    os.chmod(wrapper, 0o755)
    term = Terminal(wrapper, [], drive)
    try:
        if not term.wait_row(23, FIRST_PAGE_HELP[1], 10):
            print("the first page did not come")
            return 1
        term.settle(0.3)
        total, page = console_writes(trace)
        term.key(DOWN)
        term.settle(0.3)
        move = console_writes(trace)[0] - total
        print("write calls to the terminal: %d from the start, %d of them from the editor's start to its"
              " first page; one cursor move %d" % (total, page, move))
        term.keys(b"q", b"y")
        term.wait_exit()
        return 0
    finally:
        term.close()
        drive.remove()
        os.unlink(trace)


if __name__ == "__main__":
    sys.exit(main())
