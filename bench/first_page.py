#!/usr/bin/python3
"""How soon the editor's first page stands whole (the title and items 1 to
17, with its help rows), from the start of the program, on an 80x25
pseudo-terminal: with a terminal that answers the cursor-position request
at once and with one that never answers (medians and worst of several
runs). Then the write calls that reach the terminal, counted under strace
(Debian's strace package): from the editor's start to its first page, and
for one cursor move (the down arrow).

Usage: bench/first_page.py [path/to/vusk] [runs]    (default: build/vusk, 20)
"""
import os
import re
import select
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from pty_screen import DOWN, FIRST_PAGE_HELP, LABELS, TITLE, Drive, Terminal  # noqa: E402


def page_complete(rows):
    return rows[0] == TITLE and rows[18].startswith(LABELS[17]) and rows[22] == FIRST_PAGE_HELP[1]


def time_to_first_page(program, answer):
    """Seconds from the program's start to the read that completes its first page."""
    drive = Drive()
    started = time.monotonic()
    term = Terminal(program, [], drive, answer=answer)
    try:
        while time.monotonic() - started < 10:
            ready, _, _ = select.select([term.master], [], [], 1.0)
            if ready and term.pump(0) and page_complete(term.rows()):
                return time.monotonic() - started
        raise RuntimeError("the first page did not come")
    finally:
        term.close()
        drive.remove()


def console_writes(trace_file):
    """All write calls to the terminal, and those since the editor started
    (its first write asks for the cursor position)."""
    with open(trace_file, errors="replace") as f:
        writes = re.findall(r"^\d+ +write\(1, (.*)$", f.read(), re.M)
    started = next((i for i, w in enumerate(writes) if "[6n" in w or "[2J" in w), len(writes))
    return len(writes), len(writes) - started


def count_writes(program):
    drive = Drive()
    trace = tempfile.NamedTemporaryFile(prefix="vusk-writes-", delete=False).name
    wrapper = os.path.join(drive.root, "traced")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec strace -f -qq -e trace=write -e signal=none -o %s %s \"$@\"\n" % (trace, program))
    os.chmod(wrapper, 0o755)
    term = Terminal(wrapper, [], drive)
    try:
        if not term.wait_for(page_complete, 10):
            raise RuntimeError("the first page did not come under strace")
        term.settle(0.3)
        total, page = console_writes(trace)
        term.key(DOWN)
        term.settle(0.3)
        move = console_writes(trace)[0] - total
        term.keys(b"q", b"y")
        term.wait_exit()
        return total, page, move
    finally:
        term.close()
        drive.remove()
        os.unlink(trace)


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/vusk")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    for answer, name in ((True, "answering"), (False, "silent")):
        times = [time_to_first_page(program, answer) * 1000 for _ in range(runs)]
        print("start to whole first page, %s terminal: median %.1f ms, worst %.1f ms (%d runs)"
              % (name, statistics.median(times), max(times), runs))
    if subprocess.run(["which", "strace"], capture_output=True).returncode != 0:
        print("strace is missing: no write counts")
        return 1
    total, page, move = count_writes(program)
    print("write calls to the terminal: %d from the start, %d of them from the editor's start to its"
          " first page; one cursor move %d" % (total, page, move))
    return 0


if __name__ == "__main__":
    sys.exit(main())
