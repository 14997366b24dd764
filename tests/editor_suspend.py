#!/usr/bin/env python3
"""Ctrl-Z in the editor, under tmux with an interactive bash, as a user
suspends any terminal program: while the job is stopped the shell's
terminal is cooked (a command run from the shell sees canonical mode, echo
and signal keys), and `fg` draws the whole page again.

Usage: editor_suspend.py PATH_TO_VUSK
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_session import settings_source  # noqa: E402
from pty_screen import FIRST_PAGE_HELP, TITLE, Drive  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"


def tmux(*args):
    return subprocess.run(["tmux", "-L", SOCKET] + list(args), check=True, capture_output=True,
                          text=True).stdout


def pane():
    return tmux("capture-pane", "-p", "-t", "vusk").split("\n")


def wait_for(condition, what, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        rows = pane()
        if condition(rows):
            return rows
        time.sleep(0.05)
    raise AssertionError("%s; the pane shows:\n%s" % (what, "\n".join(pane())))


def main():
    if shutil.which("tmux") is None:
        print("tmux is missing")
        return 1
    drive = Drive()
    drive.write("mac/abcd.mac", settings_source(set()), 0o600)
    scratch = tempfile.mkdtemp(prefix="vusk-suspend-")
    stty_file = os.path.join(scratch, "stty")
    try:
        env = " ".join("%s='%s'" % item for item in drive.environment().items())
        tmux("new-session", "-d", "-s", "vusk", "-x", "80", "-y", "25",
             "env -i %s PS1='$ ' bash --norc --noprofile -i" % env)
        tmux("send-keys", "-t", "vusk", "cd %s && %s abcd" % (drive.root, PROGRAM), "Enter")
        page = wait_for(lambda rows: rows[0] == TITLE and rows[22].rstrip() == FIRST_PAGE_HELP[1],
                        "no first page")
        tmux("send-keys", "-t", "vusk", "C-z")
        wait_for(lambda rows: any("Stopped" in row for row in rows), "the job did not stop")
        tmux("send-keys", "-t", "vusk", "stty -a > %s" % stty_file, "Enter")
        deadline = time.monotonic() + 5
        while not (os.path.exists(stty_file) and os.path.getsize(stty_file)) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(stty_file) as f:
            modes = f.read().split()
        for mode in ("icanon", "echo", "isig", "icrnl", "ixon"):
            if mode not in modes:
                raise AssertionError("the shell's terminal is not cooked while stopped: %s missing" % mode)
        tmux("send-keys", "-t", "vusk", "clear; fg", "Enter")
        rows = wait_for(lambda rows: rows[:24] == page[:24], "fg did not draw the page again")
        tmux("send-keys", "-t", "vusk", "q", "y", "n")
        wait_for(lambda rows: any(row.startswith("$") for row in rows), "the program did not end")
        print("ok: stopped with the terminal cooked, redrawn on fg (%d rows)" % len(rows))
        return 0
    finally:
        subprocess.run(["tmux", "-L", SOCKET, "kill-server"], capture_output=True)
        drive.remove()
        shutil.rmtree(scratch, ignore_errors=True)


SOCKET = "vusk-suspend-%d" % os.getpid()

if __name__ == "__main__":
    sys.exit(main())
