"""The README's first run, end to end: the example files on a mapped drive,
the editor started with the example log, the board list it shows, save, and
the written files. The README's screen picture must be what the program
really draws: `walkthrough.py VUSK --print` prints it afresh.

Usage: walkthrough.py <vusk> <source-dir> [--print]
"""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_screen import LEFT, Checks, Terminal  # noqa: E402


class ExampleDrive:
    """examples/c copied to a scratch directory that is drive C:."""

    def __init__(self, source):
        self.base = tempfile.mkdtemp(prefix="vusk-walk-")
        self.drive = os.path.join(self.base, "pc98")
        shutil.copytree(os.path.join(source, "examples", "c"), self.drive)
        self.root = os.path.join(self.drive, "hvq")  # Where the user works.

    def environment(self):
        return {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm",
                "HOME": self.base, "VUSK_DRIVE_C": self.drive}

    def read(self, relative):
        try:
            with open(os.path.join(self.root, relative), "rb") as f:
                return f.read()
        except OSError:
            return b""

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def readme_screen(source, name):
    """The rows of the README's text block after the marker <!-- screen: name -->."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"^( *)<!-- screen: %s -->\n *```text\n(.*?)\n *```" % re.escape(name), text, re.S | re.M)
    if not match:
        return None
    indent = len(match.group(1))
    return [row[indent:] for row in match.group(2).split("\n")]


def main():
    program, source = sys.argv[1], sys.argv[2]
    printing = "--print" in sys.argv[3:]
    checks = Checks()
    drive = ExampleDrive(source)
    before = drive.read("mac/smpl.mac")
    term = Terminal(program, ["-Lc:\\hvq\\log\\today.log", "smpl"], drive)
    try:
        checks.check(term.wait_for(lambda rows: rows[2].startswith("  1. [")), "the first page comes up")
        first_page = term.rows()
        term.key(LEFT)  # The board list, at its last (here: only) page.
        checks.check(term.wait_for(lambda rows: "雑談ボード" in rows[2]), "the board list comes up")
        board_list = term.rows()
        if printing:
            for name, rows in (("first-page", first_page), ("board-list", board_list)):
                while rows and rows[-1] == "":
                    rows = rows[:-1]
                print("<!-- screen: %s -->\n```text\n%s\n```" % (name, "\n".join(rows)))
            return 0
        for name, rows in (("first-page", first_page), ("board-list", board_list)):
            expected = readme_screen(source, name)
            checks.check(expected is not None, "README holds the %s screen" % name)
            if expected is not None:
                checks.rows("README %s screen" % name, expected + [""] * (len(rows) - len(expected)), rows)
        term.keys(b"q", b"q", b"y", b"y")  # Back to the first page, end, save.
        checks.check(term.wait_exit() == 0, "the run ends with exit code 0")
    finally:
        term.close()

    written = drive.read("mac/smpl.mac").decode("cp932")
    checks.check(written != before.decode("cp932"), "smpl.mac was rewritten")
    boards = [line for line in written.split("\r\n") if line.startswith((";o", ";x"))]
    checks.check([b[:6] for b in boards] == [";o   1", ";x   2", ";o   3", ";x   4", ";x  12"],
                 "the board list kept the marks of boards 1 to 3, dropped board 9 and added 4 and 12: %r"
                 % boards)
    checks.check('    $W = "   1    3 "' in written, "the patrolled boards reach $W")
    checks.check('    $L = "mail.mac;news.mac"' in written, "the external macros are kept")
    binary = drive.read("mac/smpl.MBC")
    checks.check(binary[:4] == b"\x1f\x1c\x22\x00", "smpl.MBC is a binary macro")
    mbc = os.path.join(drive.root, "mac/smpl.MBC")
    checks.check(os.path.exists(mbc) and os.stat(mbc).st_mode & 0o777 == 0o600,
                 "the new binary macro is private to its owner")
    drive.remove()
    return checks.report()


if __name__ == "__main__":
    sys.exit(main())
