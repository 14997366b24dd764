"""The screen on a real pseudo-terminal: hostile texts from a settings file
and from a log reach it without raw control bytes, and the reverse
connection's password typed on the second page never appears on it."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fault_support import PASSWORD, Machine, settings_source  # noqa: E402
from harness import run_tests  # noqa: E402
from pty_screen import Terminal  # noqa: E402

# Sequences a terminal would act on: a title change, a full reset, a clear,
# a colour, a bell; each one ends with a visible marker.
HOSTILE = [b"\x1b]0;PWNA\x07", b"\x1bcPWNB", b"\x1b[2JPWNC", b"\x07PWND", b"\x1b[31mPWNE"]


def screen_text(session):
    return "\n".join(session.rows())


class HostileTexts(Machine):
    def start(self, *args):
        session = Terminal(self.vusk, args, env=self.env(), cwd=self.work)
        self.addCleanup(session.close)
        session.wait_output(b"\x1b[?25l", 10)
        session.pump(0.3)
        return session

    def assert_no_raw_sequences(self, session):
        for sequence in HOSTILE:
            marker = sequence[-4:]
            raw = sequence[:-4]
            self.assertNotIn(raw + marker, session.raw, sequence)

    def test_settings_file_texts(self):
        memo = HOSTILE[0][:14] + b"x"                 # $A: escaped value, 15 bytes shown on page 1
        self.put(self.settings_path, settings_source(
            memo=memo, others={"k": HOSTILE[1][:12], "M": HOSTILE[2][:12]},
            boards=[(True, b"  12: General"), (False, b"  13: " + HOSTILE[3] + b" " + HOSTILE[4])]), 0o600)
        session = self.start("abcd")
        shown = screen_text(session)
        self.assertIn("?]0;PWNA?", shown)
        session.send(b"6")                            # The second page: items 18 and 33.
        session.wait_until(lambda: "?cPWNB" in screen_text(session))
        self.assertIn("?[2JPWNC", screen_text(session))
        session.send(b"6")                            # The patrol board list.
        session.wait_until(lambda: "?PWND" in screen_text(session))
        self.assertIn("?[31mPWNE", screen_text(session))
        self.assert_no_raw_sequences(session)
        session.signal(signal.SIGTERM)
        session.wait_exit(5)

    def test_log_texts(self):
        log = os.path.join(self.work, "today.log")
        self.put(log, b"  21: general  " + HOSTILE[0] + b"\r\n  22: notice   " + HOSTILE[2] + b"\r\n")
        session = self.start("-L" + log, "abcd")
        session.send(b"66")                           # To the patrol board list.
        session.wait_until(lambda: "PWNA" in screen_text(session))
        self.assertIn("?]0;PWNA?", screen_text(session))
        self.assertIn("?[2JPWNC", screen_text(session))
        self.assert_no_raw_sequences(session)
        session.signal(signal.SIGTERM)
        session.wait_exit(5)


class CommandLineTexts(Machine):
    """In command-line mode too (a pipe here), no byte of a file, an
    argument or the environment reaches the output as a control: a log
    header, a macro directory from HVQ.CFG and an argument that hold a
    cursor-position request, a reset or a title change show them as "?"."""

    def test_outside_texts_show_controls_as_question_marks(self):
        odd = os.path.join(self.drive, "hvq", "m\x1b[6n")
        os.mkdir(odd)
        self.put(os.path.join(odd, "abcd.mac"), settings_source(), 0o600)
        cases = [
            ("a cursor-position request as the log header", dict(header=b"\x1b[6n"), (), 0, b"?[6n.mac"),
            ("a reset as the log header", dict(header=b"\x1bcPW"), (), 0, b"?cPW.mac"),  # 4 bytes are kept.
            ("a title change as the log header", dict(header=b"\x1b]0\x07"), (), 0, b"?]0?.mac"),
            ("a macro directory from HVQ.CFG", dict(directory=b"c:\\hvq\\m\x1b[6n\\"), (), 0, b"m?[6n\\abcd.mac"),
            ("an argument", {}, ("ab\x1b[6n",), 1, b"ab?[6n.mac"),
        ]
        for what, how, arguments, code, shown in cases:
            with self.subTest(what):
                self.put(self.settings_path, settings_source(header=how.get("header", b"abcd")), 0o600)
                directory = how.get("directory", b"c:\\hvq\\mac")
                self.put(os.path.join(self.work, "HVQ.CFG"), b"macrodirectory " + directory + b"\r\n")
                result = self.run_vusk("-C", *(arguments or ("abcd",)))
                self.assertEqual(result.returncode, code, result.stdout[-300:])
                self.assertIn(shown, result.stdout)
                self.assertNotIn(b"\x1b", result.stdout + result.stderr)


class TypedPassword(Machine):
    def test_password_is_never_shown(self):
        os.remove(self.settings_path)  # New settings: no password yet.
        session = Terminal(self.vusk, [], env=self.env(), cwd=self.work)
        self.addCleanup(session.close)
        session.wait_output(b"\x1b[?25l", 10)
        prompts = lambda: session.raw.count("入力 >".encode())  # noqa: E731
        session.send(b"\r")                          # Item 1: the log header.
        session.wait_until(lambda: prompts() == 1)
        session.send(b"abcd\r")
        session.wait_output(b"\x1b[3;41H\x1b[37;7mabcd", 5)
        session.send(b"6")                            # The second page.
        session.wait_until(lambda: "リバース接続" in screen_text(session))
        session.send(b"2" * 13 + b"\r")              # Item 31, reverse connection.
        session.wait_until(lambda: prompts() == 2)
        session.send(b"myid\r")
        session.wait_until(lambda: prompts() == 3)
        session.send(PASSWORD + b"\r")
        session.wait_output(b"*" * len(PASSWORD), 5)
        session.pump(0.3)
        for _ in range(3):                            # Back to the first page, then the end.
            if "終了しますか" in screen_text(session):
                break
            session.send(b"q")
            session.pump(0.5)
        session.send(b"y")
        session.wait_until(lambda: "保存しますか" in screen_text(session))
        session.send(b"y")
        self.assertEqual(session.wait_exit(10), 0)
        self.assertNotIn(PASSWORD, session.raw)
        self.assertNotIn(PASSWORD.decode(), screen_text(session))
        saved = self.bytes_of(os.path.join(self.mac, "abcd.MAC"))
        self.assertIn(b'$P = "' + PASSWORD + b'"', saved)
        self.assertIn(b'$J = "REV"', saved)


if __name__ == "__main__":
    run_tests(2)
