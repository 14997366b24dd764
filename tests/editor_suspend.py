#!/usr/bin/env python3
"""Job control and endings of the editor, under tmux with an interactive
bash, as a user suspends, continues and ends any terminal program:

- Ctrl-Z: while the job is stopped the shell's terminal is cooked (a
  command run from the shell sees canonical mode, echo and signal keys),
  and `fg` draws the whole page again.
- Ctrl-Z then `bg`: the job runs on in the background without taking the
  terminal back from the shell (still cooked, nothing painted over the
  shell); `fg` then sets the key mode and draws the page again.
- SIGTERM, SIGHUP, SIGQUIT and SIGINT sent from outside: the shell's
  prompt comes on a clean line below the page, at the pane's last row.
- A job in the background costs nothing (it is stopped, no wake-up) and
  ends within a second of its terminal: `exit`, or `disown` and the
  terminal closed.
- Started with `&`: nothing over the shell's line until `fg`.

Usage: editor_suspend.py PATH_TO_VUSK
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_session import settings_source  # noqa: E402
from harness import run_tests  # noqa: E402
from pty_screen import FIRST_PAGE_HELP, LABELS, TITLE, Drive  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"
COOKED = ("icanon", "echo", "isig", "icrnl", "ixon")


def tmux(*args):
    done = subprocess.run(["tmux", "-L", SOCKET] + list(args), capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("tmux %s: exit %d: %s" % (" ".join(args[:1]), done.returncode, done.stderr.strip()))
    return done.stdout


def pane():
    """The pane's 25 rows."""
    return tmux("capture-pane", "-p", "-t", "vusk").split("\n")[:25]


def type_in(*keys):
    tmux("send-keys", "-t", "vusk", *keys)


def wait_for(condition, what, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        rows = pane()
        if condition(rows):
            return rows
        time.sleep(0.05)
    raise AssertionError("%s; the pane shows:\n%s" % (what, "\n".join(pane())))


def first_page(rows):
    return rows[0] == TITLE and rows[22].rstrip() == FIRST_PAGE_HELP[1]


class Shell:
    """The interactive bash of the pane and the files its commands write."""

    def __init__(self, drive, scratch):
        self.drive = drive
        self.scratch = scratch
        self.runs = 0

    def stty(self, name):
        """The modes `stty -a` sees when the shell runs it now."""
        path = os.path.join(self.scratch, name)
        type_in("stty -a > %s.part && mv %s.part %s" % (path, path, path), "Enter")
        deadline = time.monotonic() + 10
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(path) as f:
            return f.read().split()

    def expect_cooked(self, name, when):
        modes = self.stty(name)
        missing = [mode for mode in COOKED if mode not in modes]
        if missing:
            raise AssertionError("the shell's terminal is not cooked %s: %s missing" % (when, missing))

    def start_editor(self):
        self.runs += 1
        type_in("clear; %s abcd" % PROGRAM, "Enter")
        return wait_for(first_page, "no first page (run %d)" % self.runs)

    def editor_pid(self):
        shell = int(tmux("display", "-p", "-t", "vusk", "#{pane_pid}").strip())
        with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
            children = f.read().split()
        if len(children) != 1:
            raise AssertionError("expected one program under the shell, found %r" % children)
        return int(children[0])


class JobControl(unittest.TestCase):
    """Each case on a tmux server and an interactive bash of its own."""

    def setUp(self):
        self.assertIsNotNone(shutil.which("tmux"), "tmux is missing")
        self.drive = Drive()
        self.addCleanup(self.drive.remove)
        self.drive.write("mac/abcd.mac", settings_source(set()), 0o600)
        scratch = tempfile.mkdtemp(prefix="vusk-suspend-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        env = " ".join("%s='%s'" % item for item in self.drive.environment().items())
        # A server of its own each time: a server just killed may still hold
        # its socket, and a new session there fails.
        global SOCKET, servers_made
        for attempt in range(3):
            servers_made += 1
            SOCKET = "vusk-suspend-%d-%d" % (os.getpid(), servers_made)
            self.addCleanup(subprocess.run, ["tmux", "-L", SOCKET, "kill-server"], capture_output=True)
            try:
                tmux("new-session", "-d", "-s", "vusk", "-x", "80", "-y", "25",
                     "env -i %s PS1='$ ' bash --norc --noprofile -i" % env)
                break
            except AssertionError:
                if attempt == 2:
                    raise
                time.sleep(0.2)
        type_in("cd %s" % self.drive.root, "Enter")
        self.shell = Shell(self.drive, scratch)

    def test_suspend_and_fg(self):
        shell = self.shell
        page = shell.start_editor()
        type_in("C-z")
        wait_for(lambda rows: any("Stopped" in row for row in rows), "the job did not stop")
        shell.expect_cooked("stopped", "while the job is stopped")
        type_in("clear; fg", "Enter")
        wait_for(lambda rows: rows[:24] == page[:24], "fg did not draw the page again")
        type_in("q", "y", "n")
        wait_for(lambda rows: any(row.startswith("$") for row in rows), "the program did not end")

    def test_background_and_fg(self):
        shell = self.shell
        page = shell.start_editor()
        type_in("C-z")
        wait_for(lambda rows: any("Stopped" in row for row in rows), "the job did not stop")
        type_in("clear; bg", "Enter")
        wait_for(lambda rows: any("abcd &" in row for row in rows), "bg did not continue the job")
        shell.expect_cooked("background", "while the job runs in the background")
        time.sleep(0.5)  # Time to take the terminal, were it to.
        rows = pane()
        if TITLE in rows or any(row.startswith(LABELS[1]) for row in rows):
            raise AssertionError("the job in the background painted its page:\n%s" % "\n".join(rows))
        shell.expect_cooked("background-later", "a while after bg")
        type_in("fg", "Enter")
        wait_for(lambda rows: rows[:24] == page[:24], "fg after bg did not draw the page again")
        type_in(DOWN_KEY)  # The key mode is back: an arrow moves the cursor, unechoed.
        wait_for(lambda rows: rows[3].startswith(LABELS[2]) and "[B" not in "".join(rows), "no key mode after fg")
        type_in("q", "y", "n")
        wait_for(lambda rows: any(row.startswith("$") for row in rows), "the program did not end")

    def test_signal_endings(self):
        shell = self.shell
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGINT):
            with self.subTest(signal=number.name):
                shell.start_editor()
                type_in(DOWN_KEY, DOWN_KEY)  # The cursor in the middle of the page, on item 3.
                wait_for(lambda rows: tmux("display", "-p", "-t", "vusk", "#{cursor_y}").strip() == "4",
                         "the cursor did not move to item 3")
                os.kill(shell.editor_pid(), number)
                wait_for(lambda rows: any(row.rstrip() == "$" for row in rows), "no prompt after signal %d" % number)
                rows = wait_for(lambda rows: rows[24].rstrip() == "$",
                                "after signal %d the prompt is not alone on the last row" % number, 3.0)
                if not any(row.startswith(LABELS[17]) for row in rows[:24]):
                    raise AssertionError("after signal %d the page above the prompt is gone:\n%s"
                                         % (number, "\n".join(rows)))
                shell.expect_cooked("signal-%d" % number, "after signal %d" % number)


def process_state(pid):
    """The state letter of /proc/PID/stat, and its wake-ups so far
    (voluntary and involuntary context switches); None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/status" % pid) as f:
            switches = sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None if state in ("Z", "X") else (state, switches)


def wait_gone(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process_state(pid) is None:
            return True
        time.sleep(0.02)
    return False


class Background(unittest.TestCase):
    """A job in the background, and the terminal going away under it."""

    setUp = JobControl.setUp

    def to_background(self):
        shell = self.shell
        shell.start_editor()
        pid = shell.editor_pid()
        type_in("C-z")
        wait_for(lambda rows: any("Stopped" in row for row in rows), "the job did not stop")
        type_in("clear; bg", "Enter")
        wait_for(lambda rows: any("abcd &" in row for row in rows), "bg did not continue the job")
        return pid

    def test_background_job_sleeps_until_fg(self):
        pid = self.to_background()
        time.sleep(0.3)
        first = process_state(pid)
        time.sleep(1.0)
        later = process_state(pid)
        self.assertIsNotNone(later, "the job ended in the background")
        self.assertEqual(later[0], "T", "the job waits stopped, as a job reading its terminal")
        self.assertEqual(later[1] - first[1], 0, "wake-ups in a second in the background")
        self.shell.expect_cooked("background", "while the job waits in the background")
        type_in("fg", "Enter")
        wait_for(first_page, "fg did not draw the page again")
        type_in("q", "y", "n")
        wait_for(lambda rows: any(row.startswith("$") for row in rows), "the program did not end")

    def test_background_job_ends_with_its_terminal(self):
        for ending in ("exit", "disown and close"):
            with self.subTest(ending):
                if ending != "exit":
                    self.setUp()
                pid = self.to_background()
                shell_pid = int(tmux("display", "-p", "-t", "vusk", "#{pane_pid}").strip())
                if ending == "exit":
                    type_in("exit", "Enter")  # bash: "There are stopped jobs."
                    time.sleep(0.3)
                    type_in("exit", "Enter")
                else:
                    type_in("disown", "Enter")
                    time.sleep(0.3)
                    subprocess.run(["tmux", "-L", SOCKET, "kill-server"], capture_output=True)
                self.assertTrue(wait_gone(shell_pid, 5), "the shell did not end")
                self.assertTrue(wait_gone(pid, 1.0), "the program outlived its terminal by a second")

    def test_started_in_the_background_writes_nothing_until_fg(self):
        type_in("clear; %s abcd &" % PROGRAM, "Enter")
        wait_for(lambda rows: any(row.startswith("[1]") for row in rows), "the job did not start")
        pid = self.shell.editor_pid()
        deadline = time.monotonic() + 5
        while (process_state(pid) or ("",))[0] != "T" and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(process_state(pid)[0], "T", "the job did not stop to wait for the foreground")
        time.sleep(0.3)
        rows = pane()
        if any("Vusk Utility" in row or row.startswith(LABELS[1]) for row in rows):
            raise AssertionError("the job wrote over the shell's line:\n%s" % "\n".join(rows))
        self.shell.expect_cooked("started-background", "while the job waits to be in the foreground")
        type_in("fg", "Enter")
        wait_for(first_page, "fg did not draw the first page")
        type_in("q", "y", "n")
        wait_for(lambda rows: any(row.startswith("$") for row in rows), "the program did not end")


SOCKET = None  # The tmux server of the case under way.
servers_made = 0
DOWN_KEY = "Down"

if __name__ == "__main__":
    run_tests(1)
