"""The files' privacy and the reader's limits, on the real program: new
settings files and binary macros are 0600 and replaced ones keep their
mode; the password is in the files (the terminal needs it) but in no
output; a log header cannot lead a save out of the macro directory; hostile
settings files (long lines, missing quotes, lone lead bytes at a line's
end, 0x5C trail bytes at a value's end) are read without harm."""
import os
import stat
import unittest

from fault_support import (PASSWORD, SETTINGS_CANNOT_WRITE, Machine, settings_source)


def tree(root):
    out = {}
    for where, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(where, name)
            st = os.lstat(path)
            data = Machine.bytes_of(path) if stat.S_ISREG(st.st_mode) else None
            out[os.path.relpath(path, root)] = (data, stat.S_IMODE(st.st_mode))
    return out


class Modes(Machine):
    def mode(self, name):
        return stat.S_IMODE(os.stat(os.path.join(self.mac, name)).st_mode)

    def test_new_files_are_private_whatever_the_umask(self):
        for mask in (0o000, 0o022, 0o077):
            with self.subTest(umask=oct(mask)):
                for name in self.mac_entries():
                    os.remove(os.path.join(self.mac, name))
                old = os.umask(mask)
                try:
                    result = self.run_vusk(stdin=b"\rabcd\rqyy")  # New settings saved from the editor.
                finally:
                    os.umask(old)
                self.assertEqual(result.returncode, 0, result.stdout[-200:])
                self.assertEqual(self.mac_entries(), ["abcd.MAC", "abcd.MBC"])
                self.assertEqual(self.mode("abcd.MAC"), 0o600)
                self.assertEqual(self.mode("abcd.MBC"), 0o600)

    def test_replaced_files_keep_their_mode(self):
        self.put(os.path.join(self.mac, "abcd.MBC"), b"old", 0o604)
        os.chmod(self.settings_path, 0o640)
        result = self.run_vusk("-C", "abcd")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.mode("abcd.mac"), 0o640)
        self.assertEqual(self.mode("abcd.MBC"), 0o604)


class Password(Machine):
    def test_password_only_in_the_files(self):
        runs = {"save": self.run_vusk("-C", "abcd"),
                "save on a full disk": self.run_vusk("-C", "abcd", preload=True, VUSK_FAULT_SPACE=10),
                "binary macro on a full disk": self.run_vusk("-C", "abcd", preload=True,
                                                              VUSK_FAULT_SPACE=900),
                "editor until the input ends": self.run_vusk("abcd", stdin=b"6" + b"2" * 13)}
        for what, result in runs.items():
            with self.subTest(what):
                self.assertNotIn(PASSWORD, result.stdout + result.stderr)
        self.assertIn(b'$P = "' + PASSWORD + b'"', self.bytes_of(self.settings_path))
        self.assertIn(PASSWORD, self.bytes_of(os.path.join(self.mac, "abcd.MBC")))


class LogHeader(Machine):
    """A settings file made elsewhere names files by its log header; one that
    would leave the macro directory is refused, and nothing is written."""

    def test_header_with_separators_is_refused(self):
        for header in (b"..\\a", b"../a", b"c:ab", b"\\ab", b"a/b", b"/", b":"):
            with self.subTest(header=header):
                self.put(self.settings_path, settings_source(header=header), 0o600)
                before = tree(self.root)
                result = self.run_vusk("-C", "abcd")
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stdout.endswith(SETTINGS_CANNOT_WRITE), result.stdout[-160:])
                self.assertEqual(tree(self.root), before)

    def test_double_byte_header_with_a_0x5c_trail_is_a_name(self):
        self.put(self.settings_path, settings_source(header="表示".encode("cp932")), 0o600)
        result = self.run_vusk("-C", "abcd", LC_ALL="C.UTF-8")  # Host names in UTF-8.
        self.assertEqual(result.returncode, 0, result.stdout[-200:])
        self.assertIn("表示.MAC", os.listdir(self.mac))
        self.assertIn("表示.MBC", os.listdir(self.mac))


class HostileSettingsFiles(Machine):
    VERSION = b"; Vusk.exe version 2.7\r\n    $x = \"abcd\"\r\n"
    CASES = {
        "long lines": b'    $A = "' + b"x" * 400 + b'"\r\n    $y = "' + b"\\\\" * 300 + b'"\r\n;' + b"y" * 70000 + b"\r\n",
        "missing quotes": b'    $A = "open\r\n    $C = "\\"\r\n    $L = "a.mac;b\r\n    $P = "pw\r\n',
        "lone lead bytes at line ends": b'    $A = "ab\x95\r\n    $B = "\x95\r\n    $M = "\xe0\r\n'
                                        b'; // Start of brd //\r\n;o\x81\r\n;x  12: \xfc\r\n; // End of brd //\r\n',
        "0x5C trail bytes at value ends": b'    $A = "\x95\\"\r\n    $B = "\x83\\\\"\r\n    $C = "\x95\\\\\\""\r\n'
                                          b'    $y = "c:\\\\\x95\\"\r\n',
        "no line end at all": b'    $A = "' + b"\x95" * 300,
    }

    def test_read_and_written_back_sanely(self):
        for what, body in self.CASES.items():
            with self.subTest(what):
                self.put(self.settings_path, self.VERSION + body, 0o600)
                result = self.run_vusk("-C", "abcd")
                self.assertEqual(result.returncode, 0, result.stdout[-200:] + result.stderr[-2000:])
                self.assertEqual(result.stderr, b"")
                written = self.bytes_of(self.settings_path)
                self.assertTrue(written.endswith(b"\r\n"))
                for line in written[:-2].split(b"\r\n"):
                    self.assertLessEqual(len(line), 255)
                    self.assertNotIn(b"\r", line)
                    self.assertNotIn(b"\n", line)
                # Each value's closing quote is its own: the line parses back.
                again = self.run_vusk("-C", "abcd")
                self.assertEqual(again.returncode, 0)
                self.assertEqual(self.bytes_of(self.settings_path).split(b"\r\n")[4:],
                                 written.split(b"\r\n")[4:])


if __name__ == "__main__":
    unittest.main()
