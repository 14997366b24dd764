#!/usr/bin/env python3
"""The real program on a pseudo-terminal of 80x25 in the C.UTF-8 locale: the
first settings page of new settings as a user sees it, read back through a
terminal emulator (pyte) and compared row by row; then leaving, which without
a log header asks no save question and writes nothing.

Usage: editor_screen.py PATH_TO_VUSK
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests
from pty_screen import (COLUMNS, FIRST_PAGE_HELP, LABELS, OFF, ON, TITLE, Checks, Drive, Terminal,
                        check_clean_end, screen, show)

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"

# New settings: the send directory of HVQ.CFG, memos of their own, items 7 and 11 on.
VALUES = ["", "c:\\up\\", "自動運転中です by Vusk", "どうも～ (^^)/~"] + [
    ON if item in (7, 11) else OFF for item in range(5, 18)]
FIRST_PAGE = screen({1: TITLE, **{2 + item: (LABELS[item] + VALUES[item - 1]).rstrip(" ") for item in range(1, 18)},
                     22: FIRST_PAGE_HELP[0], 23: FIRST_PAGE_HELP[1]})
END_WITHOUT_HEADER = ["              設定結果を保存出来ませんが、", "              設定を終了しますか？ ( Yes / No )"]


class FirstPageScreen(unittest.TestCase):
    def test_new_settings_first_page_then_leaving_without_header(self):
        with Drive() as drive, Checks(self) as checks:
            before = drive.snapshot()
            with Terminal(PROGRAM, [], drive) as term:
                if checks.check(term.wait_row(23, FIRST_PAGE_HELP[1]),
                                lambda: "the first page did not appear:\n" + show(term.rows())):
                    term.settle()
                    checks.rows("first page", FIRST_PAGE, term.rows())
                    checks.check(term.reversed_cells(1, 1, COLUMNS),
                                 "the title bar is not in reverse video across 80 columns")
                    checks.check(term.reversed_cells(3, 41, 8), "item 1 (empty) is not highlighted as 8 blanks")
                    checks.check(not term.reversed_cells(4, 41, 1), "item 2 is highlighted as well")
                    checks.check(term.screen.cursor.hidden, "the cursor is visible while the page is shown")

                    term.key(b"2")
                    checks.check(term.reversed_cells(4, 41, len(VALUES[1])), "down did not highlight item 2")
                    checks.check(not term.reversed_cells(3, 41, 1), "down left item 1 highlighted")
                    checks.rows("first page after down", FIRST_PAGE, term.rows())

                    term.key(b"q")
                    checks.check(term.wait_row(22, END_WITHOUT_HEADER[0])
                                 and term.row(23) == END_WITHOUT_HEADER[1],
                                 lambda: "no end question with the cannot-save line:\n" + show(term.rows()))
                    term.key(b"y")
                check_clean_end(checks, term, "leaving new settings")
                checks.check(not any(term.rows()),
                             lambda: "the screen was not cleared at the end:\n" + show(term.rows()))
                checks.check(drive.snapshot() == before, "files changed without saving")


if __name__ == "__main__":
    run_tests(1)
