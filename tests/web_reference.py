"""What the native program shows and writes for README's walk-through, as
JSON for the browser page's test (tests/web_page.mjs): the rows of the
first page and of the board list, and the bytes of the written smpl.mac and
smpl.MBC (base64).

Usage: web_reference.py <vusk> <source-dir>
"""
import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_screen import LEFT, Terminal  # noqa: E402
from walkthrough import ExampleDrive  # noqa: E402

# The walk-through's keys after the board list: back to the first page,
# end, yes to the end, yes to the save.
SAVE_KEYS = (b"q", b"q", b"y", b"y")


def main():
    program, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    drive = ExampleDrive(source)
    term = Terminal(program, ["-Lc:\\hvq\\log\\today.log", "smpl"], drive)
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
    files = {name: base64.b64encode(drive.read("mac/" + name)).decode() for name in ("smpl.mac", "smpl.MBC")}
    drive.remove()
    json.dump({"exit_code": status, "screens": {"first-page": first_page, "board-list": board_list},
               "keys": [k.decode() for k in SAVE_KEYS], "files": files}, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
