#!/usr/bin/env python3
"""Whole editing sessions of the real program on an 80x25 pseudo-terminal.

1. Change items on both pages, mark boards, add external macros, set the
   reverse connection with an ID and a password, quit and save: the written
   NAME.MAC and NAME.MBC are compared byte for byte, the file read stays as it
   was, and the password never shows, neither on any screen (checked after
   every key) nor in the bytes sent to the terminal (one "*" per typed byte).
2. The same kind of changes, left without saving in the ways a user can:
   every file keeps its bytes and its time stamp, exit code 0.

Usage: editor_session.py PATH_TO_VUSK
"""
import os
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests
from pty_screen import (DEL, DOWN, END_QUESTION, FIRST_PAGE_HELP, INPUT_PROMPT, LABELS, LEFT, MACRO_HELP,
                        MADE_AT, OFF, ON, PAGE_HELP, RET, RIGHT, SAVE_QUESTION, TITLE, UP, Checks, Drive,
                        Terminal, board_line, check_clean_end, input_hint, screen, show)
from settings_source import settings_file

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"

PASSWORD = "Pw#9xq!z"
REVERSE_ID = "guest01"
MEMO = 'say "表示" c:\\x'  # A quote and a backslash to escape, and 表 (0x95 0x5C) not to.

BOARD_NAMES = ["%4d: 会議室%02d" % (n, n) for n in range(1, 21)]
FILE_MARKS = {1, 3}


def settings_source(marks, names=BOARD_NAMES):
    """The session's settings file; boards: names, those numbered (from 1) in marks searched."""
    return settings_file({"x": "abcd", "y": "c:\\\\hvq\\\\text\\\\", "z": "AI BN YY ZY", "A": "自動運転中です by Vusk",
                          "B": "どうも～ (^^)/~", "W": "   1    3 ", "J": "TEL"},
                         [(n in marks, name) for n, name in enumerate(names, start=1)])


def first_page(values_by_item):
    values = {1: "abcd", 2: "c:\\hvq\\text\\", 3: "自動運転中です by Vusk", 4: "どうも～ (^^)/~",
              **{item: ON if item in (7, 11) else OFF for item in range(5, 18)}}
    values.update(values_by_item)
    return screen({1: TITLE, **{2 + item: (LABELS[item] + values[item]).rstrip(" ") for item in range(1, 18)},
                   22: FIRST_PAGE_HELP[0], 23: FIRST_PAGE_HELP[1]})


SAVED_MARKS = {3, 5, 17, 19}

EXPECTED_MAC_LINES = [
    ";=================================",
    "; Vusk.exe version 2.7",
    "; << wxyz.mac >>",
    None,  # "; Made at " and the time of the save.
    ";=================================",
    "; // Start of macro //",
    "#main",
    '    $x = "wxyz"',
    '    $y = "c:\\\\hvq\\\\text\\\\"',
    '    $z = "AI RM DM BN SS MC YY ZZ"',
    '    $A = "say \\"表示\\" c:\\\\x"',
    '    $B = "どうも～ (^^)/~"',
    '    $C = ""',
    '    $W = "   3    5   17   19 "',
    '    $X = ""',
    '    $Y = ""',
    '    $Z = ""',
    "",
    '    $I = "guest01"',
    '    $P = "Pw#9xq!z"',
    "",
    '    $k = ""',
    '    $L = "Alpha.MAC;Mid.mac;beta.mac"',
    '    $M = ""',
    '    $J = "REV"',
    '    send("\\r")',
    '    macro("Vusk.mbc")',
    "; // End of macro //",
    "; // Start of brd //",
] + [(";o" if n in SAVED_MARKS else ";x") + name for n, name in enumerate(BOARD_NAMES, start=1)] + [
    "; // End of brd //",
]


def assign(number, text):
    return b"\x0a" + bytes([number]) + text.encode("cp932") + b"\x00"


EXPECTED_MBC = (
    b"\x1f\x1c\x22\x00" + "ＨzVarno Macro Binary Code".encode("cp932") + b"\x00"
    + assign(0x31, "wxyz") + assign(0x32, "c:\\hvq\\text\\") + assign(0x33, "AI RM DM BN SS MC YY ZZ")
    + assign(0x00, MEMO) + assign(0x01, "どうも～ (^^)/~") + assign(0x02, "")
    + assign(0x16, "   3    5   17   19 ") + assign(0x17, "") + assign(0x18, "") + assign(0x19, "")
    + assign(0x08, REVERSE_ID) + assign(0x0F, PASSWORD) + assign(0x24, "")
    + assign(0x0B, "Alpha.MAC;Mid.mac;beta.mac") + assign(0x0C, "")
    + assign(0x09, "REV") + b"\x02\x0d\x00" + b"\x22Vusk.mbc\x00" + b"\x00")


def check_mac(checks, data):
    if not checks.check(data is not None, "wxyz.MAC was not written"):
        return
    checks.check(data.endswith(b"\r\n"), "wxyz.MAC does not end with CR LF")
    lines = data.split(b"\r\n")[:-1]
    want = [None if line is None else line.encode("cp932") for line in EXPECTED_MAC_LINES]
    checks.check(len(lines) == len(want), lambda: "wxyz.MAC has %d lines, expected %d" % (len(lines), len(want)))
    for number, (expected, got) in enumerate(zip(want, lines), start=1):
        if expected is None:
            checks.check(MADE_AT.fullmatch(got), "wxyz.MAC line %d is no time stamp: %r" % (number, got))
        else:
            checks.check(expected == got, "wxyz.MAC line %d:\n  expected %r\n  got      %r" % (number, expected, got))


def password_leaks(text):
    """Any three consecutive characters of the password."""
    return [PASSWORD[i:i + 3] for i in range(len(PASSWORD) - 2) if PASSWORD[i:i + 3] in text]


def type_password(checks, term):
    """The password typed blind, with one wrong byte taken back by DEL; each
    typed byte must answer with exactly one "*"."""
    for typed in list(PASSWORD[:-1]) + ["Q", DEL, PASSWORD[-1]]:
        data = typed if isinstance(typed, bytes) else typed.encode()
        before = len(term.raw)
        count = term.row(23).count("*") + (-1 if data == DEL else 1)
        term.key(data)
        checks.check(term.wait_row(23, INPUT_PROMPT + "*" * count),
                     lambda: "after a masked key row 23 is %r" % term.row(23))
        answer = bytes(term.raw[before:])
        if data != DEL:
            checks.check(answer == b"*", "a masked byte was answered with %r" % answer)
        else:
            checks.check(b"Q" not in answer, "DEL was answered with %r" % answer)


def saving_session(program, checks):
    with Drive() as drive:
        original = settings_source(FILE_MARKS)
        drive.write("mac/abcd.mac", original)
        with Terminal(program, ["abcd"], drive) as term:
            def password_hidden():
                leaks = password_leaks("\n".join(term.rows()))
                if leaks and password_hidden.shown:
                    checks.check(False, lambda: "password on the screen (%r):\n%s" % (leaks, show(term.rows())))
                    password_hidden.shown = False  # Once is enough to see it.
            password_hidden.shown = True
            term.after_key.append(password_hidden)
            checks.check(term.wait_row(23, FIRST_PAGE_HELP[1]), "the first page did not appear")

            # Item 1: cut to 4 bytes, lower-cased.
            term.key(RET)
            checks.check(term.wait_row(22, input_hint(4, "ログファイル名ヘッダ")), "no input line for item 1")
            checks.check(term.row(23) == INPUT_PROMPT, "row 23 is %r" % term.row(23))
            term.type_line("WxYzQ")
            checks.check(term.wait_row(3, LABELS[1] + "wxyz"), "item 1 shows %r" % term.row(3))
            # Item 3, a memo; items 5 and 6, mail; item 15, patrol boards.
            term.keys(DOWN, DOWN, RET)
            checks.check(term.wait_row(22, input_hint(32, "処理中のメモ")), "no input line for item 3")
            term.type_line(MEMO)
            checks.check(term.wait_row(5, LABELS[3] + MEMO), "item 3 shows %r" % term.row(5))
            term.keys(DOWN, DOWN, RET, DOWN, RET, *[DOWN] * 9, RET)
            checks.rows("first page after the changes",
                        first_page({1: "wxyz", 3: MEMO, 5: ON, 6: ON, 15: ON}), term.rows())
            checks.check(term.reversed_cells(17, 41, 6), "item 15 is not highlighted")

            # Second page: item 34 twice round the cycle, item 31 with ID and password.
            term.key(RIGHT)
            checks.check(term.wait_row(23, PAGE_HELP[1]), "no second page")
            term.keys(UP, UP, RET)
            checks.check(term.wait_row(19, LABELS[34] + "YMODEM-G"), "item 34 shows %r" % term.row(19))
            term.key(RET)
            checks.check(term.wait_row(19, LABELS[34] + "ZMODEM"), "item 34 shows %r" % term.row(19))
            term.keys(UP, UP, UP, RET)
            checks.check(term.wait_row(22, input_hint(8, "ＩＤ")), "no ID input for item 31")
            term.type_line(REVERSE_ID)
            checks.check(term.wait_row(22, input_hint(8, "パスワード")), "no password input for item 31")
            checks.check(term.wait_row(23, INPUT_PROMPT), "row 23 is %r" % term.row(23))
            checks.check(not term.modes()[3] & termios.ECHO, "the password would be echoed")
            type_password(checks, term)
            term.key(RET)
            checks.check(term.wait_row(23, PAGE_HELP[1]), "no help after the password")
            checks.check(term.row(16) == LABELS[31] + ON and term.reversed_cells(16, 41, 6),
                         "item 31 shows %r" % term.row(16))
            checks.check(not any(REVERSE_ID in row for row in term.rows()), "the ID stays on the screen")

            # Item 32: the external macro list; add two, insert one between them.
            term.keys(DOWN, RET)
            checks.check(term.wait_row(23, MACRO_HELP[1]), "no external macro list")
            for keys, name, row in (([RET], "Alpha.MAC", 3), ([DOWN, RET], "beta.mac", 4), ([b"i"], "Mid.mac", 4)):
                term.keys(*keys)
                checks.check(term.wait_row(22, input_hint(12, "マクロファイル名")), "no input for %s" % name)
                term.type_line(name)
                checks.check(term.wait_row(row, "            [ 外部マクロ %d ] : %s" % (row - 2, name)),
                             lambda: "%s not in slot %d:\n%s" % (name, row - 2, show(term.rows())))
            checks.rows("external macro list", screen({
                1: TITLE,
                3: "            [ 外部マクロ 1 ] : Alpha.MAC",
                4: "            [ 外部マクロ 2 ] : Mid.mac",
                5: "            [ 外部マクロ 3 ] : beta.mac",
                **{row: "            [ 外部マクロ %d ] :" % (row - 2) for row in range(6, 12)},
                22: MACRO_HELP[0], 23: MACRO_HELP[1]}), term.rows())
            checks.check(term.reversed_cells(4, 32, 12), "slot 2 is not highlighted")
            term.key(b"q")
            checks.check(term.wait_row(17, LABELS[32] + ON), "item 32 did not come back on")
            checks.rows("second page after the changes", screen({
                1: TITLE, 3: LABELS[18] + "自動判別",
                **{item - 15: LABELS[item] + OFF for item in range(19, 31)},
                16: LABELS[31] + ON, 17: LABELS[32] + ON, 18: LABELS[33].rstrip(" "),
                19: LABELS[34] + "ZMODEM", 20: LABELS[35] + "YMODEM",
                22: PAGE_HELP[0], 23: PAGE_HELP[1]}), term.rows())

            # Boards: the list opens at its last page from the first page.
            term.key(b"q")
            checks.check(term.wait_row(23, FIRST_PAGE_HELP[1]), "Q did not return to the first page")
            term.key(LEFT)
            checks.check(term.wait_row(3, board_line(BOARD_NAMES[16], False)), "left did not open boards 17 to 20")
            term.keys(RET, DOWN, DOWN, RET, LEFT)
            checks.check(term.wait_row(3, board_line(BOARD_NAMES[0], True)), "left did not show boards 1 to 16")
            term.keys(RET, DOWN, DOWN, DOWN, DOWN, RET)
            checks.rows("board list page 1 after marking", screen({
                1: TITLE, **{2 + n: board_line(BOARD_NAMES[n - 1], n in SAVED_MARKS) for n in range(1, 17)},
                22: PAGE_HELP[0], 23: PAGE_HELP[1]}), term.rows())
            term.key(RIGHT)
            checks.check(term.wait_row(5, board_line(BOARD_NAMES[18], True)), "board 19 is not marked")

            term.keys(b"q", b"Q")
            checks.check(term.wait_row(22, END_QUESTION[0]), "no end question")
            term.key(b"Y")
            checks.check(term.wait_row(22, SAVE_QUESTION[0]), "no save question")
            term.key(b" ")
            check_clean_end(checks, term, "saving session")
            rows = term.rows()
            checks.check(rows[0] == '設定内容の書き込み : "c:\\mac\\wxyz.mac" ... Completed'
                         and rows[1] == '設定ファイルの作成 : "c:\\mac\\wxyz.mbc" ... Completed',
                         lambda: "no progress lines after the editor:\n" + show(rows))

            check_mac(checks, drive.read("mac/wxyz.MAC"))
            checks.bytes_equal("wxyz.MBC", EXPECTED_MBC, drive.read("mac/wxyz.MBC"))
            for name in ("mac/wxyz.MAC", "mac/wxyz.MBC"):
                if drive.read(name) is not None:
                    checks.check(drive.mode(name) == 0o600, "%s has mode %o, expected 600" % (name, drive.mode(name)))
            checks.bytes_equal("abcd.mac (read, not written)", original, drive.read("mac/abcd.mac"))
            checks.check(sorted(os.listdir(drive.mac)) == ["abcd.mac", "wxyz.MAC", "wxyz.MBC"],
                         "macro directory holds %r" % sorted(os.listdir(drive.mac)))
            leaks = [w for w in password_leaks(term.raw.decode("utf-8", "replace"))]
            checks.check(not leaks, "password bytes sent to the terminal: %r" % leaks)


# Ways of leaving without saving, after the same changes.
NOT_SAVING = [
    ("save question answered no", [b"q", b"y", b"n"]),
    ("end question refused first, RET no answer to the save question, then N",
     [b"q", b"n", None, b"Q", b" ", RET, b"N"]),
]


def not_saving_session(program, checks, name, ending):
    with Drive() as drive:
        drive.write("mac/abcd.mac", settings_source(FILE_MARKS))
        before = drive.snapshot()
        with Terminal(program, ["abcd"], drive) as term:
            checks.check(term.wait_row(23, FIRST_PAGE_HELP[1]), "%s: the first page did not appear" % name)
            term.key(RET)
            checks.check(term.wait_row(22, input_hint(4, "ログファイル名ヘッダ")), "%s: no input line" % name)
            term.type_line("efgh")
            term.keys(DOWN, DOWN, DOWN, DOWN, RET, RIGHT)
            checks.check(term.wait_row(23, PAGE_HELP[1]), "%s: no second page" % name)
            term.keys(UP, UP, RET, RIGHT)
            checks.check(term.wait_row(3, board_line(BOARD_NAMES[0], True)), "%s: no board list" % name)
            term.keys(DOWN, RET, b"q")
            checks.check(term.wait_row(23, FIRST_PAGE_HELP[1]), "%s: Q did not return" % name)
            for key in ending:
                if key is None:  # The end question was refused: back to the page, same item.
                    checks.check(term.wait_row(22, FIRST_PAGE_HELP[0]) and term.row(23) == FIRST_PAGE_HELP[1],
                                 lambda: "%s: no help after refusing:\n%s" % (name, show(term.rows())))
                    checks.check(term.reversed_cells(7, 41, 6), "%s: item 5 no longer highlighted" % name)
                else:
                    term.key(key)
            check_clean_end(checks, term, name)
            checks.check(drive.snapshot() == before, "%s: files changed (bytes, time or mode) or were added" % name)


class EditingSessions(unittest.TestCase):
    def test_saving_session(self):
        with Checks(self) as checks:
            saving_session(PROGRAM, checks)

    def test_leaving_without_saving(self):
        for name, ending in NOT_SAVING:
            with self.subTest(name), Checks(self) as checks:
                not_saving_session(PROGRAM, checks, name, ending)


if __name__ == "__main__":
    run_tests(1)
