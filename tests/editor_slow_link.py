#!/usr/bin/env python3
"""The editor over a slow or odd link, on an 80x25 pseudo-terminal (C.UTF-8):
what a terminal sends split by pauses, a terminal that answers the
cursor-position request late, split or never, reports a terminal sends on
its own (mouse), keys typed during a slow start, a window that stays too
small, and the ways a session can end.

- No key at the save question but Y, y, blank, N or n ends the session.
- A paste that never closes, or a paste start pieced together from the
  ESC key and slow typing, locks nothing; strings the terminal sends (DCS,
  APC) and sequences paused after ESC [ land in no field.
- Only the reply to the width question answers it (not a modified F3), and
  no reply due at the end reaches the shell.
- Arrows through a link that splits them into small pieces all arrive; a
  keypad left in application mode still moves with 8 2 4 6.
- Resizes in a burst give one redraw; while the window is too small
  Ctrl-Z and Ctrl-C work, the text is the one of the start, and the first
  key once it is large again acts.
- A locale whose character set is neither UTF-8 nor Shift-JIS (generated
  here with localedef) refuses the editor with one line; -C still runs.
- Paste markers, arrows and characters split by a pause are read whole.
- The first page comes at once, whether the terminal answers or not; a late
  reply split after ESC [ is taken (a wide terminal gets the page again
  without pads) and none of its bytes acts as a key.
- A resize right after the start is not lost; a window kept too small rings
  one bell.
- Mouse reports answer no question.
- A masked line shows one "*" per byte stored, and no more.
- Keys typed before the program started are keys, RET included.
- With the standard output not a terminal, the editor does not start.
- End of input and signals leave the cursor at the start of the last row,
  below the page.

Usage: editor_slow_link.py PATH_TO_VUSK
"""
import fcntl
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_session import settings_source  # noqa: E402
from editor_terminal import mac_line  # noqa: E402
from harness import run_tests  # noqa: E402
from pty_screen import (DOWN, UP, END_QUESTION, FIRST_PAGE_HELP, INPUT_PROMPT, LABELS, LEFT,  # noqa: E402
                        PAGE_HELP, RET, RIGHT, SAVE_QUESTION, TITLE, Drive, Terminal, show)

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"
TOO_SMALL = "画面が小さすぎます"
TOO_SMALL_LINE = "Error: 画面が小さすぎます (80桁×24行以上が必要です)."
CHARSET_REFUSED = "neither UTF-8 nor Shift_JIS"
NEEDS_TERMINAL = "設定画面を表示出来ません"


def first_page_complete(rows):
    return rows[0] == TITLE and rows[18].startswith(LABELS[17]) and rows[22] == FIRST_PAGE_HELP[1]


class SlowLink(unittest.TestCase):
    def drive(self, source=None):
        drive = Drive()
        self.addCleanup(drive.remove)
        drive.write("mac/abcd.mac", source or settings_source(set()), 0o600)
        return drive

    def start(self, drive, program=PROGRAM, args=("abcd",), answer=True):
        term = Terminal(program, list(args), drive, answer=answer)
        self.addCleanup(term.close)
        self.assertTrue(term.wait_for(first_page_complete), show(term.rows()))
        return term

    def highlighted_row(self, term):
        """The one row below the title with cells in reverse video (the
        current item), or None."""
        rows = [y + 1 for y in range(1, term.screen.lines)
                if any(term.screen.buffer[y][x].reverse for x in range(term.screen.columns))]
        return rows[0] if len(rows) == 1 else None

    def resize(self, term, columns, rows):
        term.screen.resize(rows, columns)
        fcntl.ioctl(term.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    # The save question.
    def test_save_question_takes_no_stray_key_as_no(self):
        drive = self.drive()
        term = self.start(drive)
        term.keys(DOWN, DOWN, RET)
        term.type_line("memo")  # Item 3 changed.
        self.assertTrue(term.wait_row(23, FIRST_PAGE_HELP[1]), show(term.rows()))
        term.keys(b"q", b"y")
        self.assertTrue(term.wait_row(22, SAVE_QUESTION[0]), show(term.rows()))
        bells = term.raw.count(b"\x07")
        stray = [RET, b"\x03", b"\x13", b"\x1b", b"\t", b"\x04", b"\x1c", b"\x11", b"x", "あ".encode(),
                 b"\x1b[200~yy\x1b[201~"]
        for key in stray:
            term.key(key)
            self.assertTrue(term.running(), "%r ended the session" % key)
            self.assertEqual(term.row(22), SAVE_QUESTION[0], "%r: %s" % (key, show(term.rows())))
        term.wait_until(lambda: term.raw.count(b"\x07") - bells >= len(stray))
        term.settle(0.1)
        self.assertEqual(term.raw.count(b"\x07") - bells, len(stray))  # One bell for each.
        term.key(b"y")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(mac_line(drive.read("mac/abcd.mac"), "A"), b'"memo"')

    # Sequences split by pauses.
    def test_split_paste_markers_arrows_and_characters(self):
        drive = self.drive()
        before = drive.snapshot()
        term = self.start(drive)
        page = term.rows()
        # A paste whose start marker is split: still a paste, so "qyy" acts on nothing.
        term.send_split(b"\x1b[20", b"0~qyy\x1b[201~")
        self.assertTrue(term.running(), "a split paste ended the session")
        self.assertEqual(term.rows(), page, "a split paste acted on the page")
        # A split end marker: the paste ends, and the keys after it act.
        term.send_split(b"\x1b[200~x\x1b[20", b"1~")
        term.key(DOWN)
        self.assertEqual(self.highlighted_row(term), 4, show(term.rows()))
        # Item 3: an arrow and a character split in a line.
        term.key(DOWN)
        term.key(RET)
        self.assertTrue(term.wait_for(lambda rows: rows[22].startswith(INPUT_PROMPT)))
        term.send_split(b"ab\x1b[", b"D", b"c\xe3\x81", b"\x82", b"\x1bO", b"C" + RET)
        self.assertTrue(term.wait_row(23, FIRST_PAGE_HELP[1]), show(term.rows()))
        self.assertEqual(term.row(5), LABELS[3] + "abcあ")
        term.keys(b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(drive.snapshot(), before)

    def open_item_3(self, term):
        term.keys(DOWN, DOWN, RET)
        self.assertTrue(term.wait_for(lambda rows: rows[22].startswith(INPUT_PROMPT)), show(term.rows()))

    def test_paste_that_never_closes_locks_nothing(self):
        term = self.start(self.drive())
        # A mouse report's start inside a paste: the end marker still ends it.
        term.send(b"\x1b[200~qyy\x1b[M\x1b[201~")
        term.key(DOWN)
        self.assertEqual(self.highlighted_row(term), 4, show(term.rows()))
        # An end marker that never comes: a few seconds of silence end the paste.
        term.send(b"\x1b[200~qyy")
        term.pump(3.5)
        term.key(DOWN)
        self.assertEqual(self.highlighted_row(term), 5, show(term.rows()))
        # Esc, then a paste start typed slowly: no paste, so the arrow after it moves.
        term.send(b"\x1b")
        time.sleep(0.5)
        for byte in b"[200~":
            term.send(bytes([byte]))
            time.sleep(0.2)
        term.key(UP)
        self.assertEqual(self.highlighted_row(term), 4, show(term.rows()))
        term.keys(b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def test_terminal_strings_and_paused_sequences_land_in_no_field(self):
        drive = self.drive()
        term = self.start(drive)
        cases = [("DCS", [b"\x1bP1$r0m\x1b\\"]), ("APC", [b"\x1b_Gi=1;OK\x1b\\"]),
                 ("a reply paused after ESC [", [b"\x1b[", b"7;2R"]), ("an arrow paused after ESC [", [b"\x1b[", b"A"])]
        for name, pieces in cases:
            with self.subTest(name):
                self.open_item_3(term) if name == "DCS" else term.key(RET)
                self.assertTrue(term.wait_for(lambda rows: rows[22].startswith(INPUT_PROMPT)), show(term.rows()))
                term.send(b"ab")
                for n, piece in enumerate(pieces):
                    if n:
                        time.sleep(1.2)
                    term.send(piece)
                term.key(b"cd" + RET)
                self.assertTrue(term.wait_row(23, FIRST_PAGE_HELP[1]), show(term.rows()))
                self.assertEqual(term.row(5), LABELS[3] + "abcd")
        term.keys(b"q", b"y", b"y")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(mac_line(drive.read("mac/abcd.mac"), "A"), b'"abcd"')

    def test_arrows_split_into_small_pieces_all_arrive(self):
        import random
        downs = 200
        whole = self.start(self.drive())
        whole.send(DOWN * downs)
        whole.settle(0.3)
        expected = self.highlighted_row(whole)
        whole.keys(b"q", b"y", b"n")
        self.assertEqual(whole.wait_exit(), 0)
        term = self.start(self.drive())
        stream = DOWN * downs
        pick = random.Random(27)
        while stream:
            size = pick.randint(1, 7)
            term.send(stream[:size])
            stream = stream[size:]
            time.sleep(pick.uniform(0, 0.04))
        term.settle(0.3)
        self.assertEqual(self.highlighted_row(term), expected, show(term.rows()))
        term.keys(b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    # The cursor-position request.
    def test_modified_f3_does_not_answer_the_width_question(self):
        term = self.start(self.drive(self.board_source()), answer=False)
        term.key(LEFT)
        self.assertTrue(term.wait_row(23, PAGE_HELP[1]), show(term.rows()))
        mark = len(term.raw)
        term.send(b"\x1b[1;2R\x1b[1;3R\x1b[1;5R\x1b[1;3R")  # Shift-, Alt-, Ctrl-F3, and one like a wide reply.
        term.settle(0.2)
        self.assertEqual(bytes(term.raw[mark:]), b"")  # Neither a key nor the reply.
        self.assertEqual(self.highlighted_row(term), 3)
        term.send(b"\x1b[2;3R")  # The reply itself, after them.
        term.wait_until(lambda: "①会議室".encode() in term.raw[mark:])
        term.keys(b"q", b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def shell_input(self, term):
        """What the program left unread on the terminal, for the shell."""
        modes = termios.tcgetattr(term.slave)
        raw = list(modes)
        raw[3] &= ~(termios.ICANON | termios.ECHO)
        raw[6] = list(raw[6])
        raw[6][termios.VMIN], raw[6][termios.VTIME] = 0, 0
        termios.tcsetattr(term.slave, termios.TCSANOW, raw)
        try:
            return os.read(term.slave, 1024)
        except BlockingIOError:
            return b""
        finally:
            termios.tcsetattr(term.slave, termios.TCSANOW, modes)

    def test_no_width_reply_reaches_the_shell(self):
        for name in ("quit at once", "keys typed ahead with the command"):
            with self.subTest(name):
                drive = self.drive()
                if name == "quit at once":
                    term = self.start(drive, answer=False)
                    term.send(b"qyn")
                else:
                    term = Terminal("/bin/sh", ["-c", "sleep .3; exec '%s' abcd" % PROGRAM], drive, answer=False)
                    self.addCleanup(term.close)
                    term.send(b"qyn")
                    term.wait_until(lambda: term.position_requests > 0)
                time.sleep(0.1)
                term.send(b"\x1b[2;2R")
                self.assertEqual(term.wait_exit(), 0)
                self.assertEqual(self.shell_input(term), b"")
        # Later than the wait: the program ends without it, and the reply,
        # when it comes, is the shell's input.
        term = self.start(self.drive(), answer=False)
        asked = time.monotonic()
        term.send(b"qyn")
        self.assertEqual(term.wait_exit(), 0)
        self.assertLess(time.monotonic() - asked, 0.6)
        term.send(b"\x1b[2;2R")
        self.assertEqual(self.shell_input(term), b"\x1b[2;2R")

    # The cursor-position request.
    def test_silent_terminal_gets_the_first_page_at_once(self):
        term = Terminal(PROGRAM, ["abcd"], self.drive(), answer=False)
        self.addCleanup(term.close)
        term.wait_until(lambda: term.position_requests > 0)
        asked = time.monotonic()
        self.assertTrue(term.wait_for(first_page_complete), show(term.rows()))
        # Drawn together with the request; the old wait for a reply took 300 ms.
        self.assertLess(time.monotonic() - asked, 0.25)
        term.keys(b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def board_source(self):
        names = ["%4d: %s" % (n, name) for n, name in enumerate(["①会議室", "★ほし", "αβγ"], start=1)]
        return settings_source(set(), names)

    def test_late_split_reply_of_a_wide_terminal_redraws_without_pads(self):
        term = self.start(self.drive(self.board_source()), answer=False)
        term.key(LEFT)
        self.assertTrue(term.wait_row(23, PAGE_HELP[1]), show(term.rows()))
        self.assertIn("① 会議室".encode(), term.raw)  # Narrow until the terminal says otherwise.
        mark = len(term.raw)
        # The reply of a terminal that draws ① two columns wide, split after
        # ESC [ by a slow link: "2", "4" and "6" would be keys.
        term.send_split(b"\x1b[", b"2;3R", pause=0.1)
        term.wait_until(lambda: "①会議室".encode() in term.raw[mark:])
        term.settle(0.2)
        redraw = bytes(term.raw[mark:])
        self.assertIn("①会議室".encode(), redraw)
        self.assertNotIn("① 会議室".encode(), redraw)
        self.assertEqual(redraw.count(b"\x1b[2J"), 1, redraw)  # Drawn again once.
        self.assertEqual(self.highlighted_row(term), 3, show(term.rows()))  # No key acted.
        self.assertEqual(term.row(23), PAGE_HELP[1])
        term.send_split(b"\x1b[", b"2;3R", pause=0.1)  # A second reply changes nothing.
        self.assertEqual(bytes(term.raw[mark:]).count(b"\x1b[2J"), 1)
        term.keys(b"q", b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def test_late_narrow_reply_changes_nothing(self):
        term = self.start(self.drive(), answer=False)
        mark = len(term.raw)
        term.send_split(b"\x1b[", b"2;2R", pause=0.1)
        term.settle(0.1)
        self.assertEqual(bytes(term.raw[mark:]), b"")
        self.assertEqual(self.highlighted_row(term), 3)
        term.keys(b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    # Resizes.
    def test_resize_at_the_start_and_one_bell_while_too_small(self):
        term = Terminal(PROGRAM, ["abcd"], self.drive(), answer=False)
        self.addCleanup(term.close)
        term.wait_until(lambda: term.position_requests > 0)
        mark = len(term.raw)
        self.resize(term, 70, 20)  # While the terminal has not answered.
        self.assertTrue(term.wait_for(lambda rows: TOO_SMALL in rows[0]), show(term.rows()))
        for columns, rows in ((70, 21), (72, 20), (75, 22), (60, 15)):
            self.resize(term, columns, rows)
            term.settle(0.1)
        self.assertEqual(bytes(term.raw[mark:]).count(b"\x07"), 1, bytes(term.raw[mark:]))
        self.resize(term, 80, 25)
        self.assertTrue(term.wait_for(first_page_complete), show(term.rows()))
        mark = len(term.raw)
        self.resize(term, 79, 25)
        self.assertTrue(term.wait_for(lambda rows: TOO_SMALL in rows[0]), show(term.rows()))
        term.settle(0.1)
        self.assertEqual(bytes(term.raw[mark:]).count(b"\x07"), 1)
        self.resize(term, 80, 25)
        self.assertTrue(term.wait_for(first_page_complete))
        term.keys(b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def test_resizes_in_a_burst_give_one_redraw(self):
        term = self.start(self.drive())
        mark = len(term.raw)
        for n in range(50):  # 50 size changes in one second, as a window dragged.
            self.resize(term, 80 + n % 2, 25 + n % 2)
            term.pump(0.02)
        self.resize(term, 80, 25)
        term.settle(0.4)
        redraw = bytes(term.raw[mark:])
        self.assertEqual(redraw.count(b"\x1b[2J"), 1, "%d redraws" % redraw.count(b"\x1b[2J"))
        self.assertTrue(first_page_complete(term.rows()), show(term.rows()))
        term.keys(b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def test_too_small_keeps_ctrl_z_ctrl_c_and_the_first_key_after(self):
        refused = Terminal(PROGRAM, ["abcd"], self.drive(), columns=70, rows=24)
        self.addCleanup(refused.close)
        self.assertEqual(refused.wait_exit(), 1)
        self.assertIn(TOO_SMALL_LINE.encode(), refused.raw)  # The text at the start.
        term = self.start(self.drive())
        self.assertNotIn(TOO_SMALL_LINE.encode(), term.raw)
        mark = len(term.raw)
        self.resize(term, 70, 20)
        self.assertTrue(term.wait_for(lambda rows: TOO_SMALL in rows[0]), show(term.rows()))
        self.assertIn(TOO_SMALL_LINE.encode(), term.raw[mark:])  # The text of the start, no pads.
        term.key(DOWN)  # Not shown, so no key acts.
        mark = len(term.raw)
        term.key(b"\x1a")  # Its own session: stopped and continued at once, the text shown again.
        term.wait_until(lambda: TOO_SMALL.encode() in term.raw[mark:])
        self.resize(term, 80, 25)
        term.send(DOWN)  # At once, before the resize's redraw.
        self.assertTrue(term.wait_for(lambda rows: first_page_complete(rows) and self.highlighted_row(term) == 4),
                        show(term.rows()))
        self.resize(term, 70, 20)
        self.assertTrue(term.wait_for(lambda rows: TOO_SMALL in rows[0]), show(term.rows()))
        term.key(b"\x03")
        self.assertEqual(term.wait_exit(), -signal.SIGINT)
        self.assertTrue(term.modes_restored())

    def test_keypad_in_application_mode_moves(self):
        term = self.start(self.drive())
        term.key(b"\x1bOr")  # Keypad 2.
        self.assertEqual(self.highlighted_row(term), 4, show(term.rows()))
        term.key(b"\x1bOx")  # Keypad 8.
        self.assertEqual(self.highlighted_row(term), 3, show(term.rows()))
        term.key(b"\x1bOv")  # Keypad 6: the next page.
        self.assertTrue(term.wait_row(23, PAGE_HELP[1]), show(term.rows()))
        term.keys(b"q", b"q", b"y", b"n")
        self.assertEqual(term.wait_exit(), 0)

    def test_locale_of_another_character_set_refuses_the_editor(self):
        locales = tempfile.mkdtemp(prefix="vusk-locales-")
        self.addCleanup(shutil.rmtree, locales, ignore_errors=True)
        for name, charmap, source in (("ja_JP.eucJP", "EUC-JP", "ja_JP"),
                                      ("en_US.ISO-8859-1", "ISO-8859-1", "en_US")):
            with self.subTest(name):
                made = subprocess.run(["localedef", "-f", charmap, "-i", source, os.path.join(locales, name)],
                                      capture_output=True)
                if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(locales, name)):
                    self.skipTest("localedef cannot make %s: %r" % (name, made.stderr[-200:]))
                drive = self.drive()
                before = drive.snapshot()
                env = dict(drive.environment(), LC_ALL=name, LANG=name, LOCPATH=locales)
                term = Terminal(PROGRAM, ["abcd"], drive, env=env, answer=False)
                self.addCleanup(term.close)
                self.assertEqual(term.wait_exit(), 1)
                shown = [row for row in term.rows() if CHARSET_REFUSED in row]
                self.assertEqual(len(shown), 1, show(term.rows()))
                self.assertTrue(term.modes_restored())
                self.assertNotIn(b"\x1b[", term.raw)  # Nothing drawn, nothing asked.
                self.assertEqual(drive.snapshot(), before)
                command_line = Terminal(PROGRAM, ["-C", "abcd"], drive, env=env, answer=False)
                self.addCleanup(command_line.close)
                self.assertEqual(command_line.wait_exit(), 0, show(command_line.rows()))

    # Reports a terminal sends on its own.
    def test_mouse_reports_answer_no_question(self):
        term = self.start(self.drive())
        reports = [b"\x1b[M !!", b"\x1b[M#!!", b"\x1b[<0;1;1M\x1b[<0;1;1m", b"\x1b[I\x1b[O"]
        term.key(b"q")
        self.assertTrue(term.wait_row(22, END_QUESTION[0]))
        for report in reports:
            term.key(report)
            self.assertEqual(term.row(22), END_QUESTION[0], "%r: %s" % (report, show(term.rows())))
        term.key(b"y")
        self.assertTrue(term.wait_row(22, SAVE_QUESTION[0]))
        for report in reports:
            term.key(report)
            self.assertEqual(term.row(22), SAVE_QUESTION[0], "%r: %s" % (report, show(term.rows())))
        self.assertTrue(term.running())
        term.key(b"n")
        self.assertEqual(term.wait_exit(), 0)

    # Field limits.
    def test_masked_line_shows_no_more_than_is_stored(self):
        drive = self.drive()
        term = self.start(drive)
        term.key(RIGHT)
        self.assertTrue(term.wait_row(23, PAGE_HELP[1]))
        for _ in range(13):
            term.key(DOWN)
        term.key(RET + b"myid" + RET)
        self.assertTrue(term.wait_for(lambda rows: rows[22].startswith(INPUT_PROMPT)))
        mark = len(term.raw)
        term.key(b"0123456789abcdefghi")  # 19 bytes for a field of 8.
        term.wait_until(lambda: term.raw[mark:].count(b"\x07") == 11)
        self.assertEqual(term.row(23), INPUT_PROMPT + "*" * 8)
        self.assertEqual(bytes(term.raw[mark:]).count(b"*"), 8)
        self.assertEqual(bytes(term.raw[mark:]).count(b"\x07"), 11)
        term.key(RET)
        self.assertTrue(term.wait_row(23, PAGE_HELP[1]))
        term.keys(b"q", b"q", b"y", b"y")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(mac_line(drive.read("mac/abcd.mac"), "P"), b'"01234567"')

    # Keys typed during a slow start.
    def test_keys_typed_before_the_program_started_are_keys(self):
        drive = self.drive()
        term = Terminal("/bin/sh", ["-c", "sleep .5; exec '%s' abcd" % PROGRAM], drive)
        self.addCleanup(term.close)
        time.sleep(0.1)  # Typed while the shell still sleeps: the terminal is as the user had it.
        term.send(DOWN + DOWN + RET + b"ab" + RET)
        self.assertTrue(term.wait_for(lambda rows: rows[4] == LABELS[3] + "ab" and
                                      rows[22] == FIRST_PAGE_HELP[1]), show(term.rows()))
        self.assertEqual(self.highlighted_row(term), 5)
        term.keys(b"q", b"y", b"y")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(mac_line(drive.read("mac/abcd.mac"), "A"), b'"ab"')

    # Where the output goes.
    def test_editor_refuses_an_output_that_is_not_a_terminal(self):
        drive = self.drive()
        out = os.path.join(drive.root, "out.txt")
        for name, command in (("file", "exec '%s' abcd > '%s'" % (PROGRAM, out)),
                              ("pipe", "'%s' abcd | cat > '%s'; exit ${PIPESTATUS:-0}" % (PROGRAM, out))):
            with self.subTest(output=name):
                term = Terminal("/bin/bash", ["-c", command], drive)
                self.addCleanup(term.close)
                status = term.wait_exit()
                if name == "file":
                    self.assertEqual(status, 1)
                self.assertTrue(any(NEEDS_TERMINAL in row for row in term.rows()), show(term.rows()))
                self.assertEqual(sum(NEEDS_TERMINAL in row for row in term.rows()), 1)
                self.assertTrue(term.modes_restored())
                self.assertNotIn(b"\x1b[", term.raw)  # Nothing drawn, nothing asked of the terminal.
                with open(out, "rb") as f:
                    self.assertNotIn("ログファイル名ヘッダ".encode(), f.read())

    # Endings.
    def test_end_of_input_leaves_the_cursor_below_the_page(self):
        term = Terminal("/bin/sh", ["-c", "exec '%s' abcd < /dev/null" % PROGRAM], self.drive())
        self.addCleanup(term.close)
        self.assertEqual(term.wait_exit(), 1)
        rows = term.rows()
        self.assertIn("キー入力が終わりました", rows[-2], show(rows))
        self.assertEqual((term.screen.cursor.y, term.screen.cursor.x), (24, 0), show(rows))

    def test_signals_leave_the_cursor_below_the_page(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGINT):
            with self.subTest(signal=number):
                term = self.start(self.drive())
                term.keys(DOWN, DOWN)
                term.signal(number)
                self.assertEqual(term.wait_exit(), -number)
                self.assertEqual((term.screen.cursor.y, term.screen.cursor.x), (24, 0), show(term.rows()))
                self.assertEqual(term.row(25), "")
                self.assertTrue(term.modes_restored())

    # Resumed at the VUSK.CFG questions.
    def test_resumed_question_is_shown_again(self):
        drive = Drive()
        self.addCleanup(drive.remove)
        os.remove(os.path.join(drive.root, "VUSK.CFG"))
        program = os.path.join(drive.root, "vusk")
        with open(PROGRAM, "rb") as source, open(program, "wb") as copy:
            copy.write(source.read())
        os.chmod(program, 0o755)
        term = Terminal(program, [], drive)
        self.addCleanup(term.close)
        for key, question in ((b"1", "(1) PC98/EPSON"), (b"\x1b[D", "左矢印キー")):
            term.wait_output(question)
            # Its own session has no shell to stop it: it runs on at once,
            # as after a shell's fg.
            mark = len(term.raw)
            term.key(b"\x1a")
            term.wait_until(lambda: question.encode() in term.raw[mark:])
            term.key(key)
        for key in (RIGHT, b"\x1b[A", DOWN):
            term.key(key)
        self.assertTrue(term.wait_for(first_page_complete), show(term.rows()))
        term.keys(b"q", b"y")
        self.assertEqual(term.wait_exit(), 0)


if __name__ == "__main__":
    run_tests(1)
