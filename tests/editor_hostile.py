#!/usr/bin/env python3
"""Texts from outside that hold control bytes (a settings file made
elsewhere, board names taken from a BBS log): the editor shows every such
byte as "?" and never sends it to the terminal, so a hostile name cannot
retitle, clear or recolour the user's terminal; saving keeps the bytes in
the file exactly as they were.

Usage: editor_hostile.py PATH_TO_VUSK
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests
from pty_screen import (DOWN, END_QUESTION, FIRST_PAGE_HELP, LABELS, MACRO_HELP, PAGE_HELP, RET,
                        RIGHT, SAVE_QUESTION, TITLE, UP, Checks, Drive, Terminal, check_clean_end, screen,
                        show)
from settings_source import text_lines

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"

# Board names as the file holds them, and as the list must show them.
BOARDS = [
    (b"   1: Normal", "   1: Normal"),
    (b"\x1b]0;pwned\x07 title", "?]0;pwned? title"),
    (b"\x1b[2Jwipe", "?[2Jwipe"),
    (b"   4: \x1b[31mred\x1b[m\x7f", "   4: ?[31mred?[m?"),
    (b"   5: tab\there\x08", "   5: tab?here?"),
    (b"   6: line\nbreak", "   6: line?break"),
    ("   7: 表示\x1b[1m太字".encode("cp932"), "   7: 表示?[1m太字"),
]
MEMO = b"memo\x1b[5mblink"
NEXT_MACRO = b"nx\x1b[8m.mac"
MACRO_NAME = b"ev\x1b[2Jil.mac"
# What the screen may never receive: the sequences the texts carry.
SEQUENCES = [b"\x1b]0;pwned", b"pwned\x07", b"\x1b[2Jwipe", b"\x1b[31mred", b"\x1b[m\x7f", b"\x7f", b"\ttab",
             b"here\x08", b"line\nbreak", b"\x1b[1m", b"\x1b[5mblink", b"\x1b[8m.mac", b"\x1b[2Jil"]


def settings_source(marks):
    # Kept as literal lines: a file made elsewhere, not in the program's layout,
    # and every hostile byte of it stands where the checks below look for it.
    return text_lines([
        "; Vusk.exe version 2.7",
        "#main",
        '    $x = "abcd"',
        '    $y = "c:\\\\text\\\\"',
        '    $z = "YY ZY"',
        b'    $A = "' + MEMO + b'"',
        b'    $M = "' + NEXT_MACRO + b'"',
        b'    $L = "' + MACRO_NAME + b'"',
        "; // Start of brd //",
    ] + [(b";o" if n in marks else b";x") + name for n, (name, _) in enumerate(BOARDS, start=1)]
      + ["; // End of brd //"])


def board_row(shown, mark):
    return " " + shown + " " * (48 - len(shown.encode("cp932"))) + " : " + ("検索する　" if mark else "検索しない")


class HostileTexts(unittest.TestCase):
    def test_control_bytes_shown_as_question_marks_and_saved_as_they_were(self):
        with Drive() as drive, Checks(self) as checks:
            drive.write("mac/abcd.mac", settings_source({3}))
            with Terminal(PROGRAM, ["abcd"], drive) as term:
                checks.check(term.wait_row(23, FIRST_PAGE_HELP[1]), "the first page did not appear")
                checks.check(term.row(5) == LABELS[3] + "memo?[5mblink", "item 3 shows %r" % term.row(5))

                term.key(RIGHT)
                checks.check(term.wait_row(23, PAGE_HELP[1]), "no second page")
                checks.check(term.row(18) == LABELS[33] + "nx?[8m.mac", "item 33 shows %r" % term.row(18))
                term.keys(UP, UP, UP)  # Item 33, highlighted through the same filter.
                checks.check(term.row(18) == LABELS[33] + "nx?[8m.mac" and term.reversed_cells(18, 41, 10),
                             "highlighted item 33 shows %r" % term.row(18))
                term.keys(UP, RET)  # Item 32: the external macro list.
                checks.check(term.wait_row(23, MACRO_HELP[1]), "no external macro list")
                checks.check(term.row(3) == "            [ 外部マクロ 1 ] : ev?[2Jil.mac",
                             "slot 1 shows %r" % term.row(3))
                term.keys(DOWN, UP)  # Slot 1 rewritten plain, then highlighted.
                checks.check(term.row(3) == "            [ 外部マクロ 1 ] : ev?[2Jil.mac"
                             and term.reversed_cells(3, 32, 12),
                             "highlighted slot 1 shows %r" % term.row(3))
                term.key(b"q")
                checks.check(term.wait_row(23, PAGE_HELP[1]), "the macro list did not return")

                term.key(RIGHT)
                checks.check(term.wait_row(3, board_row(BOARDS[0][1], False)), "no board list")
                checks.rows("board list of hostile names", screen({
                    1: TITLE, **{2 + n: board_row(shown, n == 3) for n, (_, shown) in enumerate(BOARDS, start=1)},
                    22: PAGE_HELP[0], 23: PAGE_HELP[1]}), term.rows())
                term.keys(DOWN, RET, DOWN, RET)  # Mark board 2, unmark board 3.
                checks.check(term.row(4) == board_row(BOARDS[1][1], True)
                             and term.row(5) == board_row(BOARDS[2][1], False),
                             lambda: "marks not changed:\n" + show(term.rows()))

                term.keys(b"q", b"q")
                checks.check(term.wait_row(22, END_QUESTION[0]), "no end question")
                term.key(b"y")
                checks.check(term.wait_row(22, SAVE_QUESTION[0]), "no save question")
                term.key(b"y")
                check_clean_end(checks, term, "saving hostile names")

                sent = [s for s in SEQUENCES if s in term.raw]
                checks.check(not sent, "sent to the terminal: %r" % sent)
                checks.check(term.screen.title != "pwned", "the terminal's title was changed")

                names = {name.lower(): name for name in os.listdir(drive.mac)}
                checks.check(sorted(names) == ["abcd.mac", "abcd.mbc"], "macro directory holds %r" % sorted(names))
                saved = drive.read(os.path.join("mac", names.get("abcd.mac", "abcd.mac"))) or b""
                lines = saved.split(b"\r\n")
                for wanted in ([b'    $A = "' + MEMO + b'"', b'    $M = "' + NEXT_MACRO + b'"',
                                b'    $L = "' + MACRO_NAME + b'"', b'    $W = "\x1b]0; "']):
                    checks.check(wanted in lines, lambda: "saved file lacks the line %r:\n%r" % (wanted, saved))
                start = lines.index(b"; // Start of brd //") if b"; // Start of brd //" in lines else -1
                checks.check(lines[start + 1:start + 2 + len(BOARDS)]
                             == [(b";o" if n == 2 else b";x") + name for n, (name, _) in enumerate(BOARDS, start=1)]
                             + [b"; // End of brd //"], lambda: "board block not kept in order:\n%r" % lines[start:])
                mbc = drive.read(os.path.join("mac", names.get("abcd.mbc", "abcd.mbc"))) or b""
                for wanted in (b"\x0a\x00" + MEMO + b"\x00", b"\x0a\x0c" + NEXT_MACRO + b"\x00",
                               b"\x0a\x0b" + MACRO_NAME + b"\x00", b"\x0a\x16\x1b]0; \x00"):
                    checks.check(wanted in mbc, "binary macro lacks %r" % wanted)


if __name__ == "__main__":
    run_tests(1)
