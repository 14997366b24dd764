"""A program run on a fresh pseudo-terminal, its screen read back with pyte.

The terminal side keeps the slave open, so the test can read the terminal's
settings (termios) while the program runs and after it ended.
"""
import fcntl
import os
import select
import struct
import subprocess
import termios
import time

import pyte


class TerminalSession:
    def __init__(self, argv, env=None, cwd=None, columns=80, rows=25):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.settings_before = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""
        self.process = subprocess.Popen(
            argv, stdin=self.slave, stdout=self.slave, stderr=self.slave,
            env=env, cwd=cwd, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))

    def settings(self):
        return termios.tcgetattr(self.slave)

    def pump(self, seconds):
        """Reads what the program writes for up to the given time."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            self.output += data
            self.stream.feed(data)

    def wait_for(self, expected, seconds=5.0):
        """Reads until the output holds the bytes expected."""
        if isinstance(expected, str):
            expected = expected.encode()
        end = time.monotonic() + seconds
        while expected not in self.output:
            if time.monotonic() > end:
                raise AssertionError("no %r in output %r" % (expected, self.output[-400:]))
            self.pump(0.05)

    def wait_until(self, condition, seconds=5.0):
        end = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > end:
                raise AssertionError("condition not met; output %r" % self.output[-400:])
            self.pump(0.02)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode()
        os.write(self.master, data)

    def finish(self, seconds=5.0):
        """Waits for the end of the program; its exit status."""
        end = time.monotonic() + seconds
        while self.process.poll() is None:
            if time.monotonic() > end:
                self.process.kill()
                raise AssertionError("program did not end; output %r" % self.output[-400:])
            self.pump(0.05)
        self.pump(0.1)
        return self.process.returncode

    def lines(self):
        """The rows as their cells hold them (pyte's display trips over the
        stub of an overwritten double-width character); the cell after a
        double-width character holds ""."""
        return ["".join(self.screen.buffer[y][x].data for x in range(self.screen.columns)).rstrip()
                for y in range(self.screen.lines)]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)
