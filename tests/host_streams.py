"""The host layer with its standard streams redirected, not a terminal:
exact bytes out, bytes in unchanged, the end of input, failed console
writes. Run: host_streams.py <host_probe> <vusk>."""
import os
import platform
import subprocess
import sys
import tempfile
import time
import unittest

from harness import run_tests

PROBE = sys.argv[1] if len(sys.argv) > 1 else "host_probe"
VUSK = sys.argv[2] if len(sys.argv) > 2 else "vusk"

KEYBOARD_CLOSED = "\aError: キー入力が終わりました (標準入力が閉じられています).\r\n".encode("cp932")


def run(argv, stdin=b"", stdout=subprocess.PIPE, close=None, seconds=5, locale="C"):
    """Runs with stdin from the bytes given (or a file object); close names
    a standard stream (0, 1 or 2) to close in the child. The C locale, where
    the streams carry the program's own bytes, unless told otherwise."""
    preexec = (lambda: os.close(close)) if close is not None else None
    started = time.monotonic()
    result = subprocess.run(argv, input=stdin if isinstance(stdin, bytes) else None,
                            stdin=None if isinstance(stdin, bytes) else stdin,
                            stdout=stdout, stderr=subprocess.PIPE, timeout=seconds,
                            preexec_fn=preexec, env=dict(os.environ, LC_ALL=locale))
    return result, time.monotonic() - started


class Output(unittest.TestCase):
    def test_pipe_receives_exactly_the_programs_bytes(self):
        result, _ = run([PROBE, "hide", "text", "clear", "show"])
        expected = (b"\x1b[>5h" + "左矢印キーを押して下さい.".encode("cp932") + b"\r\n" +
                    b"\x1b[2Jtop" + b"\x1b[>5l")
        self.assertEqual(result.stdout, expected)
        self.assertEqual(result.returncode, 0)

    def test_pipe_in_a_utf8_locale_gets_utf8_text(self):
        result, _ = run([PROBE, "hide", "text", "clear", "show"], locale="C.UTF-8")
        expected = ("\x1b[>5h左矢印キーを押して下さい.\r\n\x1b[2Jtop\x1b[>5l").encode("utf-8")
        self.assertEqual(result.stdout, expected)
        usage, _ = run([VUSK, "-?"], locale="C.UTF-8")
        self.assertIn("使い方".encode("utf-8"), usage.stdout)
        usage_c, _ = run([VUSK, "-?"])
        self.assertIn("使い方".encode("cp932"), usage_c.stdout)

    def test_failed_console_write_is_runtime_error_101(self):
        cases = [("vusk to /dev/full", [VUSK], "full"),
                 ("probe to /dev/full", [PROBE, "text"], "full"),
                 ("probe with stdout closed", [PROBE, "text"], "closed")]
        for what, argv, how in cases:
            with self.subTest(what):
                if how == "full":
                    with open("/dev/full", "wb") as full:
                        result, _ = run(argv, stdout=full)
                else:
                    result, _ = run(argv, close=1)
                self.assertEqual(result.returncode, 101)
                self.assertEqual(result.stderr, b"Runtime error 101\r\n")


class Charset(unittest.TestCase):
    @unittest.skipUnless(platform.system() == "Linux", "glibc's GCONV_PATH stands in the wrong table")
    def test_iconv_without_the_fullwidth_tilde_stops_the_first_conversion(self):
        # SJIS maps 0x81 0x60 to WAVE DASH, as some systems' CP932 tables do.
        # In the C locale nothing is converted, so nothing is checked.
        with tempfile.TemporaryDirectory() as gconv:
            with open(os.path.join(gconv, "gconv-modules"), "w") as modules:
                modules.write("alias\tCP932//\tSJIS//\n")
            runs = {locale: subprocess.run([VUSK, "-?"], stdin=subprocess.DEVNULL, capture_output=True, timeout=5,
                                           env=dict(os.environ, LC_ALL=locale, GCONV_PATH=gconv))
                    for locale in ("C.UTF-8", "C")}
        result = runs["C.UTF-8"]
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.isascii(), result.stdout)  # The banner at most: no text went wrong.
        self.assertEqual(result.stderr.count(b"\n"), 1)
        self.assertIn(b"U+FF5E", result.stderr)
        self.assertEqual(runs["C"].stderr, b"")
        self.assertIn("使い方".encode("cp932"), runs["C"].stdout)


class Input(unittest.TestCase):
    def test_end_of_input_ends_the_program(self):
        for what, stdin, close in (("/dev/null", "null", None), ("closed", b"", 0), ("empty pipe", b"", None)):
            with self.subTest(what):
                if stdin == "null":
                    with open("/dev/null", "rb") as null:
                        result, seconds = run([PROBE, "keys", "1"], stdin=null)
                else:
                    result, seconds = run([PROBE, "keys", "1"], stdin=stdin, close=close)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"keys?\r\n" + KEYBOARD_CLOSED)
                self.assertLess(seconds, 1.0)

    def test_bytes_pass_unchanged_one_key_each(self):
        result, _ = run([PROBE, "keys", "4"], stdin=b"\x1b[A\x7f")
        self.assertEqual(result.stdout, b"keys?\r\nkey=27\r\nkey=91\r\nkey=65\r\nkey=127\r\n")

    def test_lines_end_at_cr_or_lf(self):
        result, _ = run([PROBE, "line", "keys", "1", "line", "line"], stdin=b"abc\r\nx\xff\x83\x5c\ntail")
        self.assertEqual(result.stdout, b"line?\r\nline=616263\r\nkeys?\r\nkey=120\r\n"
                                        b"line?\r\nline=ff835c\r\nline?\r\nline=7461696c\r\n")

    def test_utf8_locale_converts_typed_characters(self):
        result, _ = run([PROBE, "keys", "2", "line"], stdin="あxログé\r".encode("utf-8"),
                        locale="C.UTF-8")
        self.assertEqual(result.stdout, ("keys?\r\nkey=41090\r\nkey=120\r\nline?\r\nline=838d834f\r\n").encode())

    def test_line_at_end_of_input(self):
        result, _ = run([PROBE, "line"], stdin=b"")
        self.assertEqual(result.stdout, b"line?\r\n" + KEYBOARD_CLOSED)
        self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    run_tests(2)
