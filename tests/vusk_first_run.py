"""The real program's first run in a fresh directory: the VUSK.CFG questions
in readable Japanese on a UTF-8 terminal, the arrow keys as a terminal sends
them, and the terminal left as it was however the run ends.
Run: vusk_first_run.py <host_probe> <vusk>."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import run_tests
from pty_screen import Terminal

VUSK = sys.argv[2] if len(sys.argv) > 2 else "vusk"
HIDE = b"\x1b[?25l"
SHOW = b"\x1b[?25h"
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


def text_of(session):
    return session.raw.decode("utf-8", "replace")


def shown_codes(session):
    return [int(code) for code in re.findall(r"キーコード: +(\d+)\r", text_of(session))]


TOOL_CONFIG = (b"; Vusk.exe version 2.7\r\n\r\nmachine\t\tPC98\r\n"
               b"key_left\t8\r\nkey_right\t12\r\nkey_up\t\t11\r\nkey_down\t10\r\n")
ARROWS = [("左", b"\x1b[D", 8), ("右", b"\x1b[C", 12), ("上", b"\x1b[A", 11), ("下", b"\x1b[B", 10)]


class FirstRun(unittest.TestCase):
    def setUp(self):
        # The program directory is searched for VUSK.CFG, so the program runs
        # from a copy in a directory of its own; HOME and PATH lead nowhere.
        self.directory = tempfile.mkdtemp(prefix="vusk_first_run_")
        self.addCleanup(shutil.rmtree, self.directory)
        self.program = os.path.join(self.directory, "vusk")
        shutil.copy(VUSK, self.program)
        self.env = {"LC_ALL": "C.UTF-8", "HOME": self.directory, "PATH": "/usr/bin:/bin", "TERM": "xterm"}
        self.config = os.path.join(self.directory, ".config", "vusk", "VUSK.CFG")

    def start(self, args=()):
        session = Terminal(self.program, list(args), env=self.env, cwd=self.directory)
        self.addCleanup(session.close)
        return session

    def screen_holds(self, session, text):
        return lambda: any(text in line for line in session.rows())

    def answer(self, session, before_arrows=()):
        """Machine 1, then each arrow key; before_arrows go first, one at a time."""
        session.wait_until(self.screen_holds(session, "使用機種は？  (1) PC98/EPSON  (2) DOS/V"))
        session.send("1")
        session.wait_until(self.screen_holds(session, "機種: PC98/EPSON"))
        for count, (direction, sent, _) in enumerate(ARROWS, 1):
            session.wait_until(self.screen_holds(session, direction + "矢印キーを押して下さい."))
            for key in before_arrows if count == 1 else ():
                bells = session.raw.count(b"\a")
                session.send(key)
                session.wait_until(lambda: session.raw.count(b"\a") > bells)
                time.sleep(0.05)  # A lone Esc is a key once nothing follows it.
            time.sleep(0.1)
            session.send(sent)
            session.wait_until(lambda: len(shown_codes(session)) == count)

    def written(self, session):
        raw = text_of(session)
        return "VUSK.CFG の書き込み" in raw and "Completed" in raw.split("VUSK.CFG の書き込み")[1]

    def test_questions_in_japanese_and_four_arrow_codes(self):
        session = self.start()
        session.wait_until(self.screen_holds(session, "使用機種は？  (1) PC98/EPSON  (2) DOS/V"))
        self.assertTrue(any("VUSK.CFG 作成のため、次の質問にお答え下さい." in line for line in session.rows()))
        self.answer(session)
        self.assertEqual(shown_codes(session), [code for _, _, code in ARROWS])
        session.wait_until(lambda: self.written(session))
        with open(self.config, "rb") as config:
            self.assertEqual(config.read(), TOOL_CONFIG)
        if session.running():  # The run goes on, to the editor.
            session.signal(signal.SIGTERM)
        session.wait_exit()
        self.assertEqual(session.modes(), session.initial_modes)

    def test_arrow_questions_refuse_keys_the_editor_needs(self):
        """RET, Esc, blank, Q, q, 2 and Ctrl-D at the left arrow question: a
        bell each, the question stays, and the arrow after them is taken."""
        session = self.start(["-C"])
        refused = [b"\r", b"\x1b", b" ", b"Q", b"q", b"2", b"\x04"]
        self.answer(session, refused)
        self.assertEqual(shown_codes(session), [code for _, _, code in ARROWS])
        self.assertEqual(text_of(session).count("左矢印キーを押して下さい."), 1)
        session.wait_until(lambda: self.written(session))
        with open(self.config, "rb") as config:
            self.assertEqual(config.read(), TOOL_CONFIG)

    def test_held_arrow_and_split_sequences_give_four_different_codes(self):
        """A held left arrow (20 repeats in one burst, then more while the
        next question shows) answers the left question only; an arrow whose
        [ the link delays past the ESC timeout gives no answer, one delayed
        60 ms is the arrow."""
        def held_left(session, direction, sent):
            if direction == "左":
                session.send(sent * 20)
            elif direction == "右":
                bells = session.raw.count(b"\a")
                session.send(b"\x1b[D" * 3)  # Repeats still coming: the code is taken.
                session.wait_until(lambda: session.raw.count(b"\a") > bells)
                session.send(sent)
            else:
                session.send(sent)

        def split_link(session, direction, sent):
            if direction == "左":
                bells = session.raw.count(b"\a")
                session.send(sent[:1])  # Delayed past the timeout: the ESC key, then no key.
                session.wait_until(lambda: session.raw.count(b"\a") > bells)
                time.sleep(0.05)
                session.send(sent[1:])
                time.sleep(0.3)
            session.send(sent[:1])
            time.sleep(0.06)
            session.send(sent[1:])

        for name, press in (("held", held_left), ("split", split_link)):
            with self.subTest(name):
                if os.path.exists(self.config):
                    os.remove(self.config)
                session = self.start(["-C"])
                session.wait_until(self.screen_holds(session, "使用機種は？  (1) PC98/EPSON  (2) DOS/V"))
                session.send("1")
                for count, (direction, sent, _) in enumerate(ARROWS, 1):
                    session.wait_until(self.screen_holds(session, direction + "矢印キーを押して下さい."))
                    press(session, direction, sent)
                    session.wait_until(lambda: len(shown_codes(session)) == count)
                session.wait_until(lambda: self.written(session))
                self.assertEqual(shown_codes(session), [code for _, _, code in ARROWS])
                with open(self.config, "rb") as config:
                    self.assertEqual(config.read(), TOOL_CONFIG)
                session.wait_exit()
                self.assertEqual(session.modes(), session.initial_modes)

    def test_where_it_was_written_stays_until_a_key_or_a_second(self):
        for ending in ("a second", "a key"):
            with self.subTest(ending):
                if os.path.exists(self.config):
                    os.remove(self.config)
                session = self.start()
                self.answer(session)
                session.wait_until(lambda: self.written(session))
                written_at = time.monotonic()
                editor = lambda: any("ログファイル名ヘッダ" in line for line in session.rows())
                session.pump(0.5)
                self.assertFalse(editor(), "the editor cleared the lines at once")
                self.assertTrue(any("VUSK.CFG の書き込み" in line for line in session.rows()))
                if ending == "a key":
                    session.send(b"\x1b[B")  # Also the editor's first key.
                session.wait_until(editor, 3)
                waited = time.monotonic() - written_at
                if ending == "a second":
                    self.assertGreater(waited, 0.9)
                else:
                    self.assertLess(waited, 0.9)
                    # The key that ended the pause moved the editor to item 2.
                    highlighted = lambda row: any(cell.reverse for cell in session.screen.buffer[row - 1].values())
                    session.wait_until(lambda: highlighted(4) and not highlighted(3))
                session.signal(signal.SIGTERM)
                session.wait_exit()

    def test_created_in_the_users_directory_beside_a_writable_program(self):
        """README's install into ~/.local: the program's directory is
        writable, yet VUSK.CFG goes to ~/.config/vusk."""
        local_bin = os.path.join(self.directory, ".local", "bin")
        os.makedirs(local_bin)
        self.program = os.path.join(local_bin, "vusk")
        shutil.copy(VUSK, self.program)
        session = self.start(["-C"])
        self.answer(session)
        session.wait_until(lambda: self.written(session))
        session.wait_exit()
        self.assertEqual(os.listdir(local_bin), ["vusk"])
        with open(self.config, "rb") as config:
            self.assertEqual(config.read(), TOOL_CONFIG)
        self.assertIn("VUSK.CFG の書き込み : \"Z:%s\" ... Wait\b\b\b\bCompleted" %
                      self.config.replace("/", "\\"), text_of(session))

    def test_sigterm_while_waiting_restores_the_terminal(self):
        session = self.start()
        session.wait_until(self.screen_holds(session, "使用機種は？"))
        self.assertNotEqual(session.modes(), session.initial_modes)
        session.signal(signal.SIGTERM)
        self.assertEqual(session.wait_exit(), -signal.SIGTERM)  # Ended by the signal itself.
        self.assertEqual(session.modes(), session.initial_modes)
        self.assertFalse(os.path.exists(os.path.join(self.directory, "VUSK.CFG")))

    def test_closed_input_ends_within_a_second(self):
        started = time.monotonic()
        with open("/dev/null", "rb") as null:
            result = subprocess.run([self.program], stdin=null, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, env=dict(self.env, LC_ALL="C"),
                                    cwd=self.directory, timeout=5)  # The program's own bytes.
        self.assertEqual(result.returncode, 1)
        self.assertLess(time.monotonic() - started, 1.0)
        self.assertTrue(result.stdout.endswith(
            "\aError: キー入力が終わりました (標準入力が閉じられています).\r\n".encode("cp932")))


class EditorEnds(unittest.TestCase):
    """The editor hides the cursor; every signal that ends the program shows
    it again and puts the terminal's settings back."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="vusk_editor_")
        self.addCleanup(shutil.rmtree, self.directory)
        drive_c = os.path.join(self.directory, "c")
        shutil.copytree(os.path.join(EXAMPLES, "c"), drive_c)
        self.program = os.path.join(self.directory, "vusk")
        shutil.copy(VUSK, self.program)
        self.cwd = os.path.join(drive_c, "hvq")
        self.env = {"LC_ALL": "C.UTF-8", "HOME": self.directory, "PATH": "/usr/bin:/bin",
                    "TERM": "xterm", "VUSK_DRIVE_C": drive_c}

    def test_signals_while_the_editor_waits(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=number):
                session = Terminal(self.program, ["smpl"], env=self.env, cwd=self.cwd)
                self.addCleanup(session.close)
                editor_shown = lambda: any("ログファイル名ヘッダ" in line for line in session.rows())
                session.wait_until(lambda: editor_shown() or not session.running())
                self.assertTrue(editor_shown(), "the run did not start the editor: %r" % session.rows())
                self.assertIn(HIDE, session.raw)
                session.signal(number)
                self.assertEqual(session.wait_exit(), -number)
                self.assertEqual(session.modes(), session.initial_modes)
                self.assertIn(SHOW, session.raw.split(HIDE)[-1])


if __name__ == "__main__":
    run_tests(2)
