"""The host layer on a real pseudo-terminal: raw mode, key translation, line
input, console translation, and the terminal restored however the program
ends. Run: host_terminal.py <host_probe> <vusk>."""
import os
import platform
import re
import signal
import sys
import time
import termios
import unittest

from harness import run_tests
from pty_screen import Terminal

PROBE = sys.argv[1] if len(sys.argv) > 1 else "host_probe"
IFLAG, OFLAG, CFLAG, LFLAG = 0, 1, 2, 3

HIDE = b"\x1b[?25l"
SHOW = b"\x1b[?25h"


def key_codes(session):
    return [int(code) for code in re.findall(rb"key=(\d+)\r", session.raw)]


def in_raw_mode(settings):
    return (settings[LFLAG] & (termios.ECHO | termios.ICANON | termios.ISIG | termios.IEXTEN)) == 0 and \
        (settings[IFLAG] & (termios.ICRNL | termios.IXON)) == 0


def in_line_mode(settings):
    return (settings[LFLAG] & (termios.ECHO | termios.ICANON)) == (termios.ECHO | termios.ICANON) and \
        (settings[IFLAG] & termios.ICRNL) != 0


class ProbeTest(unittest.TestCase):
    def start(self, *steps):
        session = Terminal(PROBE, steps, env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.addCleanup(session.close)
        return session


class RawModeAndKeys(ProbeTest):
    def test_raw_while_waiting_and_restored_at_the_end(self):
        session = self.start("keys", "1")
        session.wait_output("keys?")
        self.assertTrue(in_raw_mode(session.modes()), session.modes())
        session.send("a")
        session.wait_output("key=97")
        self.assertEqual(session.wait_exit(), 0)
        self.assertEqual(session.modes(), session.initial_modes)

    def test_keys_arrive_as_pc98_codes(self):
        # Each key as a terminal sends it, with a pause after it; "|" marks a
        # key whose bytes end in a pause of their own (a lone ESC).
        keys = [
            (b"\x1b[A", 11), (b"\x1b[B", 10), (b"\x1b[C", 12), (b"\x1b[D", 8),
            (b"\x1bOA", 11), (b"\x1bOD", 8), (b"\x7f", 8), (b"\x1bOPx", 120),
            (b"\x1b[15~q", 113), (b"\x1b", 27), (b"\r", 13),
            # A character is one key: its CP932 pair makes one 16-bit code.
            ("あ".encode(), 41090), ("ｱ".encode(), 0xB1),
        ]
        session = self.start("keys", str(len(keys)))
        session.wait_output("keys?")
        for count, (sent, _) in enumerate(keys, 1):
            session.send(sent)
            session.wait_until(lambda: len(key_codes(session)) == count)
        self.assertEqual(key_codes(session), [code for _, code in keys])
        self.assertEqual(session.wait_exit(), 0)

    @unittest.skipUnless(platform.system() == "Linux", "reads the CPU time from /proc")
    def test_no_cpu_spent_while_waiting(self):
        session = self.start("keys", "1")
        session.wait_output("keys?")
        with open("/proc/%d/stat" % session.pid) as stat:
            start_ticks = sum(int(v) for v in stat.read().split()[13:15])
        time.sleep(1.0)
        with open("/proc/%d/stat" % session.pid) as stat:
            end_ticks = sum(int(v) for v in stat.read().split()[13:15])
        self.assertLessEqual(end_ticks - start_ticks, 5)  # Clock ticks of 10 ms: a spinning wait takes 100.
        session.send("k")
        self.assertEqual(session.wait_exit(), 0)


class Restoring(ProbeTest):
    def test_signals_restore_settings_and_cursor(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=number):
                session = self.start("hide", "keys", "1")
                session.wait_output("keys?")
                self.assertIn(HIDE, session.raw)
                self.assertNotEqual(session.modes(), session.initial_modes)
                session.signal(number)
                self.assertEqual(session.wait_exit(), -number)  # Ended by the signal itself.
                self.assertEqual(session.modes(), session.initial_modes)
                self.assertIn(SHOW, session.raw.split(HIDE)[-1])

    def test_end_program_shows_a_hidden_cursor(self):
        session = self.start("hide", "exit", "3")
        self.assertEqual(session.wait_exit(), 3)
        self.assertIn(SHOW, session.raw.split(HIDE)[-1])
        self.assertEqual(session.modes(), session.initial_modes)

    def test_cursor_left_alone_when_never_hidden(self):
        session = self.start("exit", "0")
        self.assertEqual(session.wait_exit(), 0)
        self.assertNotIn(SHOW, session.raw)


def in_cooked_mode(session):
    return session.modes() == session.initial_modes


class LineInput(ProbeTest):
    def test_line_is_edited_and_echoed_by_the_program_in_raw_mode(self):
        session = self.start("line", "keys", "1")
        session.wait_output("line?")
        self.assertTrue(in_raw_mode(session.modes()))
        # BackSpace erases one character (a pair whole); a Japanese character
        # becomes its CP932 pair; one without a CP932 form is dropped; an
        # arrow, LF and Ctrl-D are not text.
        session.send("ab\x7fcログ\x7fグé\x1b[Dd\n\x04\r")
        session.wait_output("line=")
        session.wait_output("keys?")
        self.assertIn(b"line=6163838d834f64\r", session.raw)
        self.assertIn("acログd", "".join(session.rows()))
        self.assertNotIn("é".encode(), session.raw)  # Never echoed, by the terminal or the program.
        self.assertTrue(in_raw_mode(session.modes()))
        session.send("z")
        session.wait_output("key=122")
        self.assertEqual(session.wait_exit(), 0)
        self.assertEqual(session.modes(), session.initial_modes)

    def test_keys_typed_ahead_go_to_the_lines_in_order(self):
        session = self.start("line", "line", "keys", "1")
        session.wait_output("line?")
        session.send("ab\rcd\x15ef\rq")  # One burst; Ctrl-U empties the second line.
        session.wait_output("key=113")
        self.assertEqual(re.findall(rb"line=([0-9a-f]*)\r", session.raw), [b"6162", b"6566"])
        self.assertEqual(session.wait_exit(), 0)

    def test_masked_input_shows_only_asterisks(self):
        session = self.start("masked")
        session.wait_output("masked?")
        session.send("pw\x1b[Bログ\n\r")  # Down arrow (0x0A) and LF do not end it.
        session.wait_output("masked=")
        self.assertIn(b"masked=7077838d834f\r", session.raw)
        self.assertNotIn("ログ".encode(), session.raw)
        self.assertNotIn(b"pw", session.raw)
        self.assertIn("******", "".join(session.rows()))
        self.assertEqual(session.wait_exit(), 0)


class SignalKeys(ProbeTest):
    def test_ctrl_c_in_the_editor_is_a_key(self):
        session = self.start("editor", "line", "keys", "2")
        session.wait_output("line?")
        session.send("\x03a\x1cb\x13\x11\r\x03\x1c")
        session.wait_output("key=28")
        self.assertIn(b"line=6162\r", session.raw)
        self.assertEqual(key_codes(session), [3, 28])
        self.assertEqual(session.wait_exit(), 0)

    def test_ctrl_c_at_the_questions_ends_the_program(self):
        session = self.start("keys", "1")
        session.wait_output("keys?")
        session.send("\x03")
        self.assertEqual(session.wait_exit(), -signal.SIGINT)
        self.assertTrue(in_cooked_mode(session))

    def test_sigtstp_restores_and_sigcont_takes_the_terminal_again(self):
        session = self.start("editor", "hide", "keys", "1")
        session.wait_output("keys?")
        session.signal(signal.SIGTSTP)
        # Its own session has no shell to resume it, so it runs on at once:
        # restored first, then raw again with the page drawn anew.
        session.wait_until(lambda: session.raw.count(b"\x1b[?2004h") == 2 and b"keys?" in session.raw.split(b"\x1b[?2004h")[2])
        stopped_part = session.raw.split(b"\x1b[?2004h")[1]
        self.assertIn(b"\x1b[?2004l", stopped_part)
        self.assertIn(SHOW, stopped_part)
        self.assertTrue(in_raw_mode(session.modes()))
        session.send("k")
        session.wait_output("key=107")
        self.assertEqual(session.wait_exit(), 0)
        self.assertEqual(session.modes(), session.initial_modes)

    def test_editor_turns_bracketed_paste_on_and_off(self):
        session = self.start("editor", "keys", "1")
        session.wait_output("\x1b[?2004h")
        session.send("\x1b[200~qyy\x1b[201~k")  # The paste gives no key.
        session.wait_output("key=107")
        self.assertEqual(session.wait_exit(), 0)
        self.assertIn(b"\x1b[?2004l", session.raw.split(b"\x1b[?2004h")[-1])


class KeysTypedAhead(ProbeTest):
    def test_keys_typed_during_a_slow_step_are_keys_and_ctrl_c_interrupts(self):
        session = self.start("ahead", "sleep", "1500", "keys", "3")
        session.wait_output("sleeping")
        modes = session.modes()
        self.assertEqual(modes[LFLAG] & (termios.ECHO | termios.ICANON), 0, modes)
        self.assertEqual(modes[IFLAG] & termios.ICRNL, 0, modes)
        self.assertTrue(modes[LFLAG] & termios.ISIG, modes)  # Ctrl-C still interrupts.
        session.send("a\x7f\r")
        session.wait_output("key=13")
        self.assertEqual(key_codes(session), [97, 8, 13])  # RET as RET, not LF.
        self.assertNotIn(b"a", session.raw.split(b"sleeping")[1].split(b"keys?")[0])  # Not echoed.
        self.assertEqual(session.wait_exit(), 0)
        self.assertEqual(session.modes(), session.initial_modes)

    def test_ctrl_c_interrupts_a_slow_step(self):
        session = self.start("ahead", "sleep", "5000", "keys", "1")
        session.wait_output("sleeping")
        session.send("\x03")
        self.assertEqual(session.wait_exit(), -signal.SIGINT)
        self.assertEqual(session.modes(), session.initial_modes)


class ConsoleTranslation(ProbeTest):
    def test_program_text_reads_as_utf8(self):
        session = self.start("text", "hide", "show")
        self.assertEqual(session.wait_exit(), 0)
        self.assertEqual(session.rows()[0], "左矢印キーを押して下さい.")
        self.assertNotIn(b"\x1b[>5", session.raw)
        self.assertIn(HIDE + SHOW, session.raw)

    def test_clearing_homes_the_cursor(self):
        session = self.start("text", "clear")
        self.assertEqual(session.wait_exit(), 0)
        self.assertEqual(session.rows()[0], "top")
        self.assertEqual(session.rows()[1], "")


if __name__ == "__main__":
    run_tests(2)
