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

from terminal_session import TerminalSession

VUSK = sys.argv[2] if len(sys.argv) > 2 else "vusk"
HIDE = b"\x1b[?25l"
SHOW = b"\x1b[?25h"
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


def text_of(session):
    return session.output.decode("utf-8", "replace")


def shown_codes(session):
    return [int(code) for code in re.findall(r"キーコード: +(\d+)\r", text_of(session))]


class FirstRun(unittest.TestCase):
    def setUp(self):
        # The program directory is searched for VUSK.CFG, so the program runs
        # from a copy in a directory of its own; HOME and PATH lead nowhere.
        self.directory = tempfile.mkdtemp(prefix="vusk_first_run_")
        self.addCleanup(shutil.rmtree, self.directory)
        self.program = os.path.join(self.directory, "vusk")
        shutil.copy(VUSK, self.program)
        self.env = {"LC_ALL": "C.UTF-8", "HOME": self.directory, "PATH": "/usr/bin:/bin", "TERM": "xterm"}

    def start(self):
        session = TerminalSession([self.program], env=self.env, cwd=self.directory)
        self.addCleanup(session.close)
        return session

    def screen_holds(self, session, text):
        return lambda: any(text in line for line in session.lines())

    def test_questions_in_japanese_and_four_arrow_codes(self):
        session = self.start()
        session.wait_until(self.screen_holds(session, "使用機種は？  (1) PC98/EPSON  (2) DOS/V"))
        self.assertTrue(any("VUSK.CFG 作成のため、次の質問にお答え下さい." in line for line in session.lines()))
        session.send("1")
        session.wait_until(self.screen_holds(session, "機種: PC98/EPSON"))
        arrows = [("左", b"\x1b[D", 8), ("右", b"\x1b[C", 12), ("上", b"\x1b[A", 11), ("下", b"\x1b[B", 10)]
        for count, (direction, sent, _) in enumerate(arrows, 1):
            session.wait_until(self.screen_holds(session, direction + "矢印キーを押して下さい."))
            time.sleep(0.1)
            session.send(sent)
            session.wait_until(lambda: len(shown_codes(session)) == count)
        self.assertEqual(shown_codes(session), [code for _, _, code in arrows])
        session.wait_until(lambda: "VUSK.CFG の書き込み" in text_of(session) and
                           "Completed" in text_of(session).split("VUSK.CFG の書き込み")[1])
        with open(os.path.join(self.directory, "VUSK.CFG"), "rb") as config:
            self.assertEqual(config.read(),
                             b"; Vusk.exe version 2.7\r\n\r\nmachine\t\tPC98\r\n"
                             b"key_left\t8\r\nkey_right\t12\r\nkey_up\t\t11\r\nkey_down\t10\r\n")
        if session.process.poll() is None:  # The run goes on, to the editor.
            session.process.send_signal(signal.SIGTERM)
        session.finish()
        self.assertEqual(session.settings(), session.settings_before)

    def test_sigterm_while_waiting_restores_the_terminal(self):
        session = self.start()
        session.wait_until(self.screen_holds(session, "使用機種は？"))
        self.assertNotEqual(session.settings(), session.settings_before)
        session.process.send_signal(signal.SIGTERM)
        self.assertEqual(session.finish(), -signal.SIGTERM)  # Ended by the signal itself.
        self.assertEqual(session.settings(), session.settings_before)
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
                session = TerminalSession([self.program, "smpl"], env=self.env, cwd=self.cwd)
                self.addCleanup(session.close)
                editor_shown = lambda: any("ログファイル名ヘッダ" in line for line in session.lines())
                session.wait_until(lambda: editor_shown() or session.process.poll() is not None)
                if not editor_shown():
                    self.skipTest("this build's run does not start the editor")
                self.assertIn(HIDE, session.output)
                session.process.send_signal(number)
                self.assertEqual(session.finish(), -number)
                self.assertEqual(session.settings(), session.settings_before)
                self.assertIn(SHOW, session.output.split(HIDE)[-1])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
