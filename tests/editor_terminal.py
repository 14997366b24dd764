#!/usr/bin/env python3
"""The editor owns its terminal: what a user types, pastes or does to the
window on an 80x25 pseudo-terminal (C.UTF-8), with the screen read back
through pyte.

- Keys typed ahead in one burst land in the right fields, the password
  typed blind never reaches the terminal, a pasted line break does not end
  a line, and pasted text never acts on a page.
- Ctrl-C, Ctrl-\\, Ctrl-S and Ctrl-Q are keys: on a page and in a line they
  end nothing, and the session still saves.
- Ctrl-L, a resize, a shrink below 80x24 and back: the bytes written since
  the event, drawn on a blank screen, show the whole page.
- A long input scrolls sideways on its row; the page stays in place.
- Board names with characters that the terminal draws one column wide keep
  every mark in column 53.
- A character typed at an arrow key question is one 16-bit code.
- A log header that the writers refuse ends with the cannot-save question.

Usage: editor_terminal.py PATH_TO_VUSK
"""
import fcntl
import os
import shutil
import struct
import sys
import termios
import unittest

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_session import settings_source  # noqa: E402
from harness import run_tests  # noqa: E402
from pty_screen import (DOWN, FIRST_PAGE_HELP, INPUT_PROMPT, LEFT, PAGE_HELP, RET, RIGHT, TITLE,  # noqa: E402
                        UP, Drive, Terminal, board_line, pc98_row, show)

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"
PASSWORD = b"S3cretPw"
NO_HEADER_LINE = "              設定結果を保存出来ませんが、"
END_QUESTION_LINE = "              設定を終了しますか？ ( Yes / No )"


def mac_line(data, letter):
    for line in data.split(b"\r\n"):
        if line.startswith(b"    $%s = " % letter.encode()):
            return line[len("    $x = "):]
    return None


class EditorTerminal(unittest.TestCase):
    def start(self, drive, args=("abcd",), columns=80, rows=25):
        term = Terminal(PROGRAM, list(args), drive, columns, rows)
        self.addCleanup(term.close)
        self.assertTrue(term.wait_row(23, FIRST_PAGE_HELP[1]), show(term.rows()))
        return term

    def drive(self, source=None):
        drive = Drive()
        self.addCleanup(drive.remove)
        drive.write("mac/abcd.mac", source or settings_source(set()), 0o600)
        return drive

    def end_and_save(self, term):
        term.keys(b"q", b"y", b"y")
        self.assertEqual(term.wait_exit(), 0, show(term.rows()))

    def go_to_item_31(self, term):
        term.key(RIGHT)
        self.assertTrue(term.wait_row(23, PAGE_HELP[1]))
        for _ in range(13):
            term.key(DOWN)

    def test_bursts_signal_keys_and_the_blind_password(self):
        drive = self.drive()
        term = self.start(drive)
        page = term.rows()
        for key in (b"\x03", b"\x1c", b"\x13", b"\x11"):
            term.key(key)
        self.assertEqual(os.waitpid(term.pid, os.WNOHANG), (0, 0), "a signal key ended the program")
        self.assertEqual(term.rows(), page, "a signal key acted on the page")
        # RET, a memo with signal keys in it, RET: all in one burst.
        term.keys(DOWN, DOWN)
        term.key(RET + b"a\x03b\x1cc\x13\x11d" + RET)
        self.assertTrue(term.wait_row(23, FIRST_PAGE_HELP[1]), show(term.rows()))
        self.go_to_item_31(term)
        # The ID, the password with a down arrow (LF) in it, in one burst.
        term.key(RET + b"myid" + RET + PASSWORD[:3] + DOWN + PASSWORD[3:] + RET)
        self.assertTrue(term.wait_row(23, PAGE_HELP[1]), show(term.rows()))
        term.key(b"q")
        self.end_and_save(term)
        saved = drive.read("mac/abcd.mac")
        self.assertEqual(mac_line(saved, "A"), b'"abcd"')
        self.assertEqual(mac_line(saved, "I"), b'"myid"')
        self.assertEqual(mac_line(saved, "P"), b'"' + PASSWORD + b'"')
        self.assertNotIn(PASSWORD[:3], term.raw)
        self.assertNotIn(PASSWORD[3:], term.raw)
        self.assertTrue(term.modes_restored())

    def test_paste_is_text_in_a_line_and_nothing_on_a_page(self):
        drive = self.drive()
        before = drive.snapshot()
        term = self.start(drive)
        page = term.rows()
        term.key(b"\x1b[200~qyy\x1b[201~")
        self.assertEqual(term.rows(), page, "pasted text acted on the page")
        self.go_to_item_31(term)
        term.key(RET)
        term.key(b"\x1b[200~myid\r" + PASSWORD + b"\r\x1b[201~")
        self.assertTrue(term.wait_for(lambda rows: rows[22].startswith(INPUT_PROMPT + "myid")))
        term.key(RET)  # The ID line ends here, not at the pasted line break.
        term.key(b"\x1b[200~" + PASSWORD + b"\x1b[201~" + RET)
        self.assertTrue(term.wait_row(23, PAGE_HELP[1]), show(term.rows()))
        self.assertIn(b"\x1b[?2004h", term.raw)
        self.assertNotIn(PASSWORD, term.raw)
        term.keys(b"q", b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)
        self.assertGreater(term.raw.rfind(b"\x1b[?2004l"), term.raw.rfind(b"\x1b[?2004h"))
        self.assertEqual(drive.snapshot(), before)

    def redrawn(self, term, event, columns=80, rows=25):
        """The rows that the bytes written after event show on a blank
        screen of the given size."""
        mark = len(term.raw)
        event()
        term.settle(0.1)
        fresh = pyte.Screen(columns, rows)
        pyte.ByteStream(fresh).feed(bytes(term.raw[mark:]))
        return [pc98_row(fresh.buffer[y], columns) for y in range(rows)]

    def resize(self, term, columns, rows):
        term.screen.resize(rows, columns)
        fcntl.ioctl(term.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def test_ctrl_l_resize_and_shrink_draw_the_whole_page(self):
        term = self.start(self.drive())
        term.keys(DOWN, DOWN, RET, b"abc")  # An open prompt with some input.
        page = term.rows()
        self.assertTrue(page[22].startswith(INPUT_PROMPT + "abc"), show(page))
        self.assertEqual(self.redrawn(term, lambda: term.key(b"\x0c")), page)
        wide = self.redrawn(term, lambda: self.resize(term, 100, 30), 100, 30)
        self.assertEqual(wide[:25], page)
        small = self.redrawn(term, lambda: self.resize(term, 70, 20), 70, 20)
        self.assertIn("画面が小さすぎます", small[0])
        term.key(b"zz")  # Nothing typed acts while the page is not shown.
        again = self.redrawn(term, lambda: self.resize(term, 80, 25))
        self.assertEqual(again, page)
        term.key(b"d" + RET)
        self.assertTrue(term.wait_row(23, FIRST_PAGE_HELP[1]), show(term.rows()))
        self.assertTrue(term.row(5).endswith("] : abcd"), term.row(5))
        term.keys(b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def test_long_input_scrolls_sideways_and_the_page_stays(self):
        drive = self.drive()
        term = self.start(drive, rows=24)
        page = term.rows()
        term.keys(DOWN, RET)
        typed = "あ" * 30 + "いうxyz"  # The directory's 67 bytes, wider than the 65 columns left.
        term.key(typed.encode() + b"w")  # One more is not taken.
        rows = term.rows()
        self.assertEqual(rows[0], TITLE)
        self.assertEqual(rows[2], page[2])
        self.assertTrue(rows[22].startswith(INPUT_PROMPT) and rows[22].endswith("いうxyz"), rows[22])
        self.assertLessEqual(len(rows[22].encode("cp932")), 75)  # Columns 76 to 80 are never touched.
        self.assertEqual(term.screen.cursor.y, 22)
        term.key(RET)
        self.assertTrue(term.wait_row(23, FIRST_PAGE_HELP[1]), show(term.rows()))
        self.assertEqual(term.rows()[0], TITLE)
        self.assertTrue(term.row(4).endswith("] : " + "あ" * 18), term.row(4))  # Its first 36 bytes.
        term.keys(b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def test_board_marks_stay_in_column_53(self):
        names = ["%4d: %s" % (n, name) for n, name in
                 enumerate(["①会議室", "★ほし", "○まる", "×ばつ", "→みぎ", "αβγ", "Жж"], start=1)]
        source = settings_source(set(range(2, len(names) + 1, 2)), names)  # Every second one searched.
        term = self.start(self.drive(source))
        term.key(LEFT)
        self.assertTrue(term.wait_row(23, PAGE_HELP[1]), show(term.rows()))
        for _ in range(2):
            for n, name in enumerate(names):
                self.assertEqual(term.row(3 + n), board_line(name, n % 2 == 1))
                self.assertEqual(term.screen.buffer[2 + n][52].data, "検", "row %d" % (3 + n))
            term.keys(*[DOWN] * len(names), UP)
        term.keys(b"q", b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def test_a_character_at_an_arrow_question_is_one_code(self):
        drive = Drive()
        self.addCleanup(drive.remove)
        os.remove(os.path.join(drive.root, "VUSK.CFG"))
        program = os.path.join(drive.root, "vusk")
        shutil.copy2(PROGRAM, program)
        term = Terminal(program, [], drive)
        self.addCleanup(term.close)
        for key in (b"1", "あ".encode(), RIGHT, UP, DOWN):
            self.assertTrue(term.wait_for(lambda rows: any(r.endswith("下さい.") or "(1)" in r for r in rows)))
            term.key(key)
        self.assertTrue(term.wait_row(23, FIRST_PAGE_HELP[1]), show(term.rows()))
        term.keys(b"q", b"y")
        self.assertEqual(term.wait_exit(), 0)
        config = drive.read(".config/vusk/VUSK.CFG").split(b"\r\n")  # HOME is the drive.
        self.assertIn(b"key_left\t41090", config)
        self.assertIn(b"key_right\t12", config)

    def test_refused_log_header_asks_the_cannot_save_question(self):
        drive = self.drive()
        before = drive.snapshot()
        term = self.start(drive)
        term.key(RET)
        term.key(b"..\\a" + RET)
        self.assertTrue(term.wait_row(23, FIRST_PAGE_HELP[1]), show(term.rows()))
        term.key(b"q")
        self.assertTrue(term.wait_row(22, NO_HEADER_LINE), show(term.rows()))
        self.assertEqual(term.row(23), END_QUESTION_LINE)
        term.key(b"y")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(drive.snapshot(), before)


if __name__ == "__main__":
    run_tests(1)
