"""What the native program shows and writes, as JSON for the browser page's
test (tests/web/page_test.mjs), in two runs:

- README's walk-through (its step 2 arguments, the <kbd> keys of steps 3
  and 4): the rows of the first page and of the board list, and the bytes
  of the written smpl.mac and smpl.MBC;
- a drive without any file but the program: the VUSK.CFG questions
  answered, the screen at the end (host paths in the drive as the page
  names them: the path in the folder under the folder's name, "drive" in
  the page's tests: «drive»\\HVQ.CFG),
  and the VUSK.CFG it writes.

Rows are as the PC-98 shows them, a two-byte character in two columns
whether the terminal draws it wide or pads it with a blank (as the browser's
widget draws each of them: two columns wide). Bytes are base64.

With a folder, the walk-through runs on a copy of that folder instead of
the examples (a folder the page is given, names of any bytes in it).

Usage: web_reference.py <vusk> <source-dir> [<folder>]
"""
import base64
import json
import os
import re
import shlex
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_screen import DOWN, LEFT, RIGHT, UP, Terminal  # noqa: E402
from walkthrough import Walkthrough  # noqa: E402

# The VUSK.CFG questions: a PC-98, then its four arrow keys.
QUESTION_KEYS = (b"1", LEFT, RIGHT, UP, DOWN)


def encoded(data):
    return base64.b64encode(data).decode()


def shown_rows(term):
    return term.rows()


class Drive:
    """A scratch directory as drive C: and the current directory in it. The
    program stands apart (walk-through) or, for the empty drive, in the
    drive's root, as it does in the page, so that the VUSK.CFG it creates
    is C:\\VUSK.CFG in both."""

    def __init__(self, program, examples=None):
        # A short name, so that a line naming a host path fits its row as
        # the page's "«drive»\\..." does.
        self.base = tempfile.mkdtemp(prefix="vw", dir="/tmp")
        self.drive = os.path.join(self.base, "drive")
        if examples:
            shutil.copytree(examples, self.drive)
            self.root = os.path.join(self.drive, "hvq")
            self.program_directory = os.path.join(self.base, "bin")
            os.mkdir(self.program_directory)
        else:
            os.mkdir(self.drive)
            self.root = self.program_directory = self.drive
        self.program = shutil.copy(program, self.program_directory)

    def environment(self):
        # No home, as in the page: a new VUSK.CFG goes beside the program. An
        # empty HOME names none; an unset one would be the password
        # database's.
        return {"HOME": "", "PATH": "/nonexistent", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm",
                "VUSK_DRIVE_C": self.drive}

    def read(self, relative):
        with open(os.path.join(self.root, relative), "rb") as f:
            return f.read()

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def walkthrough(program, source, folder):
    walk = Walkthrough(source)
    arguments = shlex.split(walk.commands(2)[0])[1:]
    drive = Drive(program, folder)
    term = Terminal(drive.program, arguments, drive)
    try:
        if not term.wait_for(lambda rows: rows[2].startswith("  1. [")):
            sys.exit("the native program's first page did not come up")
        first_page = shown_rows(term)
        term.keys(*walk.keys(3))
        if not term.wait_for(lambda rows: "雑談ボード" in rows[2]):
            sys.exit("the native program's board list did not come up")
        board_list = shown_rows(term)
        term.keys(*walk.keys(4))
        status = term.wait_exit()
    finally:
        term.close()
    files = {name: encoded(drive.read("mac/" + name)) for name in ("smpl.mac", "smpl.MBC")}
    drive.remove()
    return {"arguments": " ".join(arguments), "exit_code": status,
            "screens": {"first-page": first_page, "board-list": board_list},
            "keys": {"board-list": [k.decode() for k in walk.keys(3)], "save": [k.decode() for k in walk.keys(4)]},
            "files": files}


def named_in_folder(row, folder):
    """The row with each host path in the folder as the path in the folder
    under the folder's name, as the page names a file of its folder."""
    return re.sub(re.escape(folder) + r"((?:/[^ /]+)*)",
                  lambda m: "«" + os.path.basename(folder) + "»" + m.group(1).replace("/", "\\"), row)


def empty_drive(program):
    drive = Drive(program)
    term = Terminal(drive.program, ["smpl"], drive)
    try:
        if not term.wait_for(lambda rows: any("(1)" in row for row in rows)):
            sys.exit("the native program did not ask for the machine")
        term.keys(*QUESTION_KEYS)
        status = term.wait_exit()
        rows = [named_in_folder(row, drive.drive) for row in shown_rows(term)]
    finally:
        term.close()
    with open(os.path.join(drive.program_directory, "VUSK.CFG"), "rb") as f:
        vusk_cfg = f.read()
    drive.remove()
    return {"arguments": "smpl", "exit_code": status, "keys": [k.decode() for k in QUESTION_KEYS], "screen": rows,
            "vusk_cfg": encoded(vusk_cfg)}


def main():
    program, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    folder = sys.argv[3] if len(sys.argv) > 3 else os.path.join(source, "examples", "c")
    json.dump({"walkthrough": walkthrough(program, source, folder), "empty": empty_drive(program)},
              sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
