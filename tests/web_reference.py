"""What the native program shows and writes, as JSON for the browser page's
test (tests/web/page_test.mjs), in two runs:

- README's walk-through: the rows of the first page and of the board list,
  and the bytes of the written smpl.mac and smpl.MBC;
- a drive without any file: the VUSK.CFG questions answered, the screen at
  the end, and the VUSK.CFG written into the program's directory.

Bytes are base64.

Usage: web_reference.py <vusk> <source-dir>
"""
import base64
import os
import json
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_screen import DOWN, LEFT, RIGHT, UP, Terminal  # noqa: E402
from walkthrough import ExampleDrive  # noqa: E402

ARGUMENTS = ["-Lc:\\hvq\\log\\today.log", "smpl"]
# The walk-through's keys after the board list: back to the first page,
# end, yes to the end, yes to the save.
SAVE_KEYS = (b"q", b"q", b"y", b"y")
# The VUSK.CFG questions: a PC-98, then its four arrow keys.
QUESTION_KEYS = (b"1", LEFT, RIGHT, UP, DOWN)


def encoded(data):
    return base64.b64encode(data).decode()


def walkthrough(program, source):
    drive = ExampleDrive(source)
    term = Terminal(program, ARGUMENTS, drive)
    try:
        if not term.wait_for(lambda rows: rows[2].startswith("  1. [")):
            sys.exit("the native program's first page did not come up")
        first_page = term.rows()
        term.key(LEFT)
        if not term.wait_for(lambda rows: "雑談ボード" in rows[2]):
            sys.exit("the native program's board list did not come up")
        board_list = term.rows()
        term.keys(*SAVE_KEYS)
        status = term.wait_exit()
    finally:
        term.close()
    files = {name: encoded(drive.read("mac/" + name)) for name in ("smpl.mac", "smpl.MBC")}
    drive.remove()
    return {"exit_code": status, "screens": {"first-page": first_page, "board-list": board_list},
            "keys": [k.decode() for k in SAVE_KEYS], "files": files}


class EmptyDrive:
    """An empty drive C: as the current directory, and a copy of the program
    in a directory of its own, where it creates VUSK.CFG."""

    def __init__(self, program):
        self.base = tempfile.mkdtemp(prefix="vusk-empty-")
        self.root = os.path.join(self.base, "pc98")
        os.mkdir(self.root)
        self.program_directory = os.path.join(self.base, "bin")
        os.mkdir(self.program_directory)
        self.program = shutil.copy(program, self.program_directory)

    def environment(self):
        return {"PATH": "/nonexistent", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm",
                "HOME": self.base, "VUSK_DRIVE_C": self.root}


def empty_drive(program):
    drive = EmptyDrive(program)
    term = Terminal(drive.program, ARGUMENTS, drive)
    try:
        if not term.wait_for(lambda rows: any("(1)" in row for row in rows)):
            sys.exit("the native program did not ask for the machine")
        term.keys(*QUESTION_KEYS)
        status = term.wait_exit()
        rows = term.rows()
    finally:
        term.close()
    with open(os.path.join(drive.program_directory, "VUSK.CFG"), "rb") as f:
        vusk_cfg = f.read()
    shutil.rmtree(drive.base, ignore_errors=True)
    return {"exit_code": status, "keys": [k.decode() for k in QUESTION_KEYS], "screen": rows,
            "vusk_cfg": encoded(vusk_cfg)}


def main():
    program, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    json.dump({"arguments": " ".join(ARGUMENTS), "walkthrough": walkthrough(program, source),
               "empty": empty_drive(program)}, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
