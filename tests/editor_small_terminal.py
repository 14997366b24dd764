#!/usr/bin/env python3
"""The editor needs 80 columns and 24 rows. On a smaller terminal it does not
start: one error line that begins with a bell, exit code 1, no file written,
the terminal left as it was (modes, cursor, no editor screen). At exactly
80x24 it starts.

Usage: editor_small_terminal.py PATH_TO_VUSK
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests
from pty_screen import (END_QUESTION, FIRST_PAGE_HELP, LABELS, SAVE_QUESTION, TITLE, Checks, Drive, Terminal,
                        check_clean_end, show)
from settings_source import text_lines

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"

# A minimal file on purpose: the test is about the terminal's size, not the settings.
SETTINGS = text_lines(["; Vusk.exe version 2.7", '    $x = "abcd"', '    $z = "AI YY ZY"'])

SIZES = [(70, 24, False), (79, 25, False), (80, 23, False), (132, 10, False), (80, 24, True)]


def refused(checks, term, drive, before, name):
    status = term.wait_exit()
    checks.check(status == 1, "%s: exit status %r, expected 1" % (name, status))
    checks.check(re.search(rb"(^|\n)\x07[^\r\n]+\r*\n", bytes(term.raw)),
                 lambda: "%s: no error line beginning with a bell in %r" % (name, bytes(term.raw)))
    checks.check(term.modes_restored(), "%s: the terminal modes were not restored" % name)
    checks.check(not term.screen.cursor.hidden, "%s: the cursor stayed hidden" % name)
    for what in (TITLE, LABELS[1].strip()):
        checks.check(not any(what in row for row in term.rows()),
                     lambda: "%s: the editor screen was drawn:\n%s" % (name, show(term.rows())))
    checks.check(b"\x1b[2J" not in term.raw, "%s: the screen was cleared" % name)
    checks.check(drive.snapshot() == before, "%s: files changed" % name)


def started(checks, term, drive, before, name):
    checks.check(term.wait_row(23, FIRST_PAGE_HELP[1]), lambda: "%s: no first page:\n%s" % (name, show(term.rows())))
    checks.check(term.row(1) == TITLE and term.row(3) == LABELS[1] + "abcd",
                 lambda: "%s: first page:\n%s" % (name, show(term.rows())))
    term.key(b"q")
    checks.check(term.wait_row(22, END_QUESTION[0]), "%s: no end question" % name)
    term.key(b"y")
    checks.check(term.wait_row(22, SAVE_QUESTION[0]), "%s: no save question" % name)
    term.key(b"n")
    check_clean_end(checks, term, name)
    checks.check(drive.snapshot() == before, "%s: files changed" % name)


class TerminalSize(unittest.TestCase):
    def test_smaller_sizes_refused_and_80x24_starts(self):
        for columns, rows, starts in SIZES:
            name = "%dx%d" % (columns, rows)
            with self.subTest(name), Checks(self) as checks, Drive() as drive:
                drive.write("mac/abcd.mac", SETTINGS)
                before = drive.snapshot()
                with Terminal(PROGRAM, ["abcd"], drive, columns, rows) as term:
                    (started if starts else refused)(checks, term, drive, before, name)


if __name__ == "__main__":
    run_tests(1)
