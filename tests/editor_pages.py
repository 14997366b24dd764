#!/usr/bin/env python3
"""The real program on an 80x25 pseudo-terminal, editing a settings file with
20 boards: the first and second settings pages, the external macro list and
both pages of the patrol board list, each read back through a terminal
emulator and compared row by row; the highlight under the cursor and its
wrap-around; the ring of pages in both directions; the secrets of the file
never shown; leaving without saving changes no file.

Usage: editor_pages.py PATH_TO_VUSK
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests
from pty_screen import (DOWN, FIRST_PAGE_HELP, LABELS, LEFT, MACRO_HELP, OFF, ON, PAGE_HELP, RET,
                        RIGHT, SAVE_QUESTION, END_QUESTION, TITLE, UP, Checks, Drive, Terminal,
                        board_line, check_clean_end, screen)
from settings_source import settings_file

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"

BOARDS = [
    (True, "   1: お知らせ"), (False, "   2: 雑談ボード"), (True, "   3: PC-98 Hardware"),
    (False, "   4: 質問箱"), (False, "   5: ゲーム"), (False, "   6: Programming"),
    (False, "   7: 通信ソフト"), (False, "   8: Music"), (False, "   9: 画像"),
    (False, "  10: 売ります買います"), (False, "  11: Sysop"), (True, "  12: General"),
    (False, "  13: Chat"), (False, "  14: 鉄道"), (False, "  15: 旅行記"),
    (False, "  16: FreePost"), (False, "  17: ＰＣ－９８０１シリーズ情報交換 (mirror) 01"),
    (True, "  18: 表示テスト"), (False, "  19: Linux"), (False, "  20: 最後のボード"),
]

SECRETS = ["visitor", "hidden99", "留守にしています"]

SETTINGS = settings_file({"x": "abcd", "y": "c:\\\\hvq\\\\text\\\\", "z": "AI BN TL DG NR LM OO AT YZ ZM",
                          "A": "巡回中 (^^;", "C": "留守にしています", "W": "   1    3   12   18 ", "I": "visitor",
                          "P": "hidden99", "L": "one.mac;Two.MAC", "M": "next.mac", "J": "REV"},
                         BOARDS, extra=['    send("\\r")'])

FIRST_VALUES = ["abcd", "c:\\hvq\\text\\", "巡回中 (^^;", "-- オートメッセージ --"] + [
    ON if item in (7, 11) else OFF for item in range(5, 18)]
FIRST_PAGE = screen({1: TITLE, **{2 + item: LABELS[item] + FIRST_VALUES[item - 1] for item in range(1, 18)},
                     22: FIRST_PAGE_HELP[0], 23: FIRST_PAGE_HELP[1]})


SECOND_VALUES = ["自動判別", OFF, ON, OFF, OFF, ON, OFF, OFF, ON, OFF, OFF, OFF, ON, ON, None, "next.mac",
                 "MLINK", "ZMODEM"]


def second_page(item_32):
    values = [item_32 if value is None else value for value in SECOND_VALUES]
    return screen({1: TITLE, **{item - 15: LABELS[item] + values[item - 18] for item in range(18, 36)},
                   22: PAGE_HELP[0], 23: PAGE_HELP[1]})


MACRO_LIST = screen({
    1: TITLE,
    3: "            [ 外部マクロ 1 ] : one.mac",
    4: "            [ 外部マクロ 2 ] : Two.MAC",
    5: "            [ 外部マクロ 3 ] :",
    6: "            [ 外部マクロ 4 ] :",
    7: "            [ 外部マクロ 5 ] :",
    8: "            [ 外部マクロ 6 ] :",
    9: "            [ 外部マクロ 7 ] :",
    10: "            [ 外部マクロ 8 ] :",
    11: "            [ 外部マクロ 9 ] :",
    22: MACRO_HELP[0], 23: MACRO_HELP[1]})

BOARD_PAGE_1 = screen({1: TITLE, **{3 + i: board_line(name, mark) for i, (mark, name) in enumerate(BOARDS[:16])},
                       22: PAGE_HELP[0], 23: PAGE_HELP[1]})
BOARD_PAGE_2 = screen({
    1: TITLE,
    3: "   17: ＰＣ－９８０１シリーズ情報交換 (mirror) 01 : 検索しない",
    4: "   18: 表示テスト                                 : 検索する　",
    5: "   19: Linux                                      : 検索しない",
    6: "   20: 最後のボード                               : 検索しない",
    22: PAGE_HELP[0], 23: PAGE_HELP[1]})


def only_highlight(checks, term, name, row, column, width, rows):
    """The value at row is in reverse video, and no other row of rows is."""
    checks.check(term.reversed_cells(row, column, width),
                 "%s: row %d columns %d-%d not highlighted" % (name, row, column, column + width - 1))
    others = [r for r in rows if r != row and term.reversed_cells(r, column, 1)]
    checks.check(not others, "%s: rows %r highlighted as well" % (name, others))


class SettingsPages(unittest.TestCase):
    def test_pages_of_a_file_with_20_boards_then_leaving_without_saving(self):
        with Drive() as drive, Checks(self) as checks:
            drive.write("mac/abcd.mac", SETTINGS)
            before = drive.snapshot()
            with Terminal(PROGRAM, ["abcd"], drive) as term:
                def no_secret():
                    shown = [s for s in SECRETS if any(s in row for row in term.rows())]
                    checks.check(not shown, lambda: "secrets on the screen: %r" % shown)
                term.after_key.append(no_secret)

                # First page, as read from the file.
                checks.check(term.wait_row(23, FIRST_PAGE_HELP[1]), "the first page did not appear")
                term.settle()
                checks.rows("first page", FIRST_PAGE, term.rows())
                only_highlight(checks, term, "first page", 3, 41, 4, range(3, 20))

                # Second page.
                term.key(RIGHT)
                checks.check(term.wait_row(3, second_page(OFF)[2]), "right did not open the second page")
                checks.rows("second page", second_page(OFF), term.rows())
                only_highlight(checks, term, "second page", 3, 41, 8, range(3, 21))
                term.key(UP)
                only_highlight(checks, term, "up on item 18", 20, 41, 8, range(3, 21))
                term.key(DOWN)
                only_highlight(checks, term, "down on item 35", 3, 41, 8, range(3, 21))
                term.keys(UP, UP, UP, UP)
                only_highlight(checks, term, "item 32", 17, 41, 6, range(3, 21))
                checks.rows("second page after moving", second_page(OFF), term.rows())

                # External macro list, from item 32 while it is off.
                term.key(RET)
                checks.check(term.wait_row(23, MACRO_HELP[1]), "item 32 did not open the external macro list")
                checks.rows("external macro list", MACRO_LIST, term.rows())
                only_highlight(checks, term, "macro list", 3, 32, 12, range(3, 12))
                term.keys(DOWN, DOWN)
                only_highlight(checks, term, "empty slot 3", 5, 32, 12, range(3, 12))
                term.keys(UP, UP, UP)
                only_highlight(checks, term, "up on slot 1", 11, 32, 12, range(3, 12))
                checks.rows("external macro list after moving", MACRO_LIST, term.rows())
                term.key(b"q")
                checks.check(term.wait_row(17, second_page(ON)[16]), "item 32 not on after the list was left")
                checks.rows("second page after the macro list", second_page(ON), term.rows())
                only_highlight(checks, term, "back on item 32", 17, 41, 6, range(3, 21))

                # Board list, first page, then its second page; right past it closes the ring.
                term.key(RIGHT)
                checks.check(term.wait_row(3, BOARD_PAGE_1[2]), "right did not open the board list")
                checks.rows("board list page 1", BOARD_PAGE_1, term.rows())
                only_highlight(checks, term, "board 1", 3, 53, 10, range(3, 19))
                term.key(DOWN)
                only_highlight(checks, term, "board 2", 4, 53, 10, range(3, 19))
                term.keys(UP, UP)
                only_highlight(checks, term, "up on the top line", 18, 53, 10, range(3, 19))
                checks.rows("board list page 1 after moving", BOARD_PAGE_1, term.rows())
                term.key(RIGHT)
                checks.check(term.wait_row(3, BOARD_PAGE_2[2]), "right did not show boards 17 to 20")
                checks.rows("board list page 2", BOARD_PAGE_2, term.rows())
                only_highlight(checks, term, "board 17", 3, 53, 10, range(3, 19))
                term.key(UP)
                only_highlight(checks, term, "up on board 17", 6, 53, 10, range(3, 19))
                term.key(RIGHT)
                checks.check(term.wait_row(23, FIRST_PAGE_HELP[1]), "right on the last board page did not return")
                checks.rows("first page after the ring", FIRST_PAGE, term.rows())
                only_highlight(checks, term, "first page after the ring", 3, 41, 4, range(3, 20))

                # Backwards: the board list at its last page, then its first, then the second page.
                for key, row_3, what in ((LEFT, BOARD_PAGE_2[2], "the last board page"),
                                         (LEFT, BOARD_PAGE_1[2], "the first board page"),
                                         (LEFT, LABELS[18] + "自動判別", "the second page"),
                                         (RIGHT, BOARD_PAGE_1[2], "the first board page again"),
                                         (b"Q", FIRST_PAGE[2], "the first page")):
                    term.key(key)
                    checks.check(term.wait_row(3, row_3),
                                 lambda: "the ring did not reach %s:\n%s" % (what, term.rows()))
                checks.rows("first page after Q", FIRST_PAGE, term.rows())

                term.key(b"q")
                checks.check(term.wait_row(22, END_QUESTION[0]), "no end question")
                term.key(b"y")
                checks.check(term.wait_row(22, SAVE_QUESTION[0]), "no save question")
                term.key(b"n")
                check_clean_end(checks, term, "leaving without saving")
                checks.check(not any(term.rows()), lambda: "the screen was not cleared:\n%s" % term.rows())
                checks.check(drive.snapshot() == before, "files changed without saving")
                for secret in SECRETS:
                    checks.check(secret.encode("utf-8") not in term.raw, "%r was sent to the terminal" % secret)


if __name__ == "__main__":
    run_tests(1)
