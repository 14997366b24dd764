"""The files' privacy and the reader's limits, on the real program: new
settings files and binary macros are 0600 and replaced ones keep their
mode, owner and group; a read-only file is not replaced; links and files
that another user planted in a shared directory neither redirect a save
nor are read as configuration; the password is in the files (the terminal
needs it) but in no output; a log header cannot lead a save out of the
macro directory; hostile settings files (long lines, missing quotes, lone
lead bytes at a line's end, 0x5C trail bytes at a value's end) are read
without harm. Run as root, with users 65534 (the victim) and 1000 (the
other user)."""
import os
import stat

from fault_support import (BINARY_CANNOT_CREATE, PASSWORD, REFUSED_FOREIGN_FILE, REFUSED_FOREIGN_VARIANT,
                           REFUSED_READ_ONLY, SETTINGS_CANNOT_WRITE,
                           TOOL_CONFIG, TOOL_CONFIG_ANSWERS, Machine, lines, needs_root, settings_source)
from harness import run_tests

VICTIM = 65534
OTHER = 1000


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

    def test_replaced_files_keep_their_mode_unless_they_hold_the_password(self):
        for password, settings_mode, binary_mode in ((b"", 0o640, 0o604), (PASSWORD, 0o600, 0o600)):
            with self.subTest(password=password):
                self.put(os.path.join(self.mac, "abcd.MBC"), b"old", 0o604)
                self.put(self.settings_path, settings_source(password=password), 0o640)
                result = self.run_vusk("-C", "abcd")
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.mode("abcd.mac"), settings_mode)
                self.assertEqual(self.mode("abcd.MBC"), binary_mode)


class ReadOnlyAndGroups(Machine):
    def test_read_only_settings_file_is_not_replaced(self):
        os.chmod(self.settings_path, 0o444)
        before = self.snapshot(self.mac)
        result = self.run_vusk("-C", "abcd")
        self.assertEqual(result.returncode, 1)
        self.assertFailedOn(result.stdout, SETTINGS_CANNOT_WRITE + REFUSED_READ_ONLY, self.settings_path)
        self.assertEqual(self.snapshot(self.mac), before)

    @needs_root
    def test_replaced_file_keeps_its_group(self):
        """A -rw-r----- me:staff file without a password: the group's members
        keep their access, and the user's own group gains none where the
        group cannot be kept."""
        self.open_to_others()
        os.chown(self.mac, VICTIM, VICTIM)
        cases = [("root saves a user's file", dict(), (VICTIM, OTHER, 0o640)),
                 ("a member of the group", dict(user=VICTIM, groups=(OTHER,)), (VICTIM, OTHER, 0o640)),
                 ("not a member of the group", dict(user=VICTIM), (VICTIM, VICTIM, 0o600))]
        for what, how, (owner, group, mode) in cases:
            with self.subTest(what):
                for name in self.mac_entries():
                    os.remove(os.path.join(self.mac, name))
                self.put(self.settings_path, settings_source(password=b""), 0o640)
                os.chown(self.settings_path, VICTIM, OTHER)
                result = self.run_vusk("-C", "abcd", **how)
                self.assertEqual(result.returncode, 0, result.stdout[-200:])
                st = os.stat(self.settings_path)
                self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (owner, group, mode))


@needs_root
class PlantedFiles(Machine):
    """Another user plants links and files in a sticky, world-writable
    directory (as /tmp) where the victim keeps a settings file «abcd.mac»:
    the victim's other files and the other user's files receive nothing,
    and a refused save says why."""

    def plant(self, path, target=None, data=b"", mode=0o666):
        if target is None:
            self.put(path, data, mode)
        else:
            os.symlink(target, path)
        os.lchown(path, OTHER, OTHER)

    def test_planted_links_and_files(self):
        self.open_to_others()
        home = os.path.join(self.root, "home")
        os.mkdir(home, 0o700)
        os.chown(home, VICTIM, VICTIM)
        os.chown(self.bin, VICTIM, VICTIM)
        notes, profile = os.path.join(home, "notes.txt"), os.path.join(home, ".profile")
        settings = ("-C", None)  # None: the victim's settings file in the shared directory.
        sticky, group_shared = 0o1777, 0o777  # As /tmp; as a macro directory that a group shares.
        rows = [
            # what, directory mode, planted: name -> (link target or None, data), arguments,
            # exit code, message, settings saved
            ("a case variant links to the victim's file", sticky, {"ABCD.MAC": (notes, b"")}, settings,
             0, b"", True),
            # Another user's entries are as if absent: the victim's own abcd.mac is the one saved.
            ("the exact name links to the victim's file", sticky, {"abcd.MAC": (notes, b"")}, settings,
             0, b"", True),
            ("the exact name links to the other user's 0666 file", group_shared,
             {"loot": (None, b""), "abcd.MAC": ("loot", b"")}, settings, 0, b"", True),
            # The pair goes in place whole or not at all.
            ("the other user's 0666 binary macro", group_shared, {"abcd.MBC": (None, b"")}, settings,
             1, BINARY_CANNOT_CREATE + REFUSED_FOREIGN_FILE, False),
            ("the other user's case variant of the binary macro", group_shared, {"ABCD.MBC": (None, b"")},
             settings, 1, BINARY_CANNOT_CREATE + REFUSED_FOREIGN_VARIANT, False),
            ("a vusk.cfg link in the shared current directory", sticky, {"vusk.cfg": (profile, b"")},
             ("-C", "abcd"), 0, lines("VUSK.CFG が見つかりませんでした.\n"), True),
            ("an HVQ.CFG of the other user in the shared current directory", sticky,
             {"HVQ.CFG": (None, b"macrodirectory z:" + self.root.encode() + b"\\loot\r\n")},
             ("-C", "abcd"), 0, lines("HVQ.CFG は見つかりませんでした.\n"), True),
        ]
        for number, (what, mode, planted, args, code, message, saved) in enumerate(rows):
            with self.subTest(what):
                for path in (notes, profile):
                    self.put(path, b"the victim's own words\n", 0o600)
                    os.chown(path, VICTIM, VICTIM)
                shared = os.path.join(self.root, "shared%d" % number)
                os.mkdir(shared)
                os.chmod(shared, mode)
                mine = os.path.join(shared, "abcd.mac")
                self.put(mine, settings_source(), 0o600)
                os.chown(mine, VICTIM, VICTIM)
                for name, (target, data) in planted.items():
                    self.plant(os.path.join(shared, name), target, data)
                for name in [n for n in os.listdir(self.bin) if n != "vusk"]:
                    os.remove(os.path.join(self.bin, name))
                before = {path: self.bytes_of(path) for path in (notes, profile)}
                theirs = {name: self.snapshot(shared).get(name) for name in planted}
                arguments = [a if a is not None else os.path.join(shared, "abcd") for a in args]
                result = self.run_vusk(*arguments, user=VICTIM, cwd=shared if "abcd" in args else None,
                                       stdin=TOOL_CONFIG_ANSWERS)
                self.assertEqual({path: self.bytes_of(path) for path in (notes, profile)}, before)
                self.assertEqual({name: self.snapshot(shared).get(name) for name in planted}, theirs)
                self.assertEqual(result.returncode, code, result.stdout[-300:])
                self.assertIn(message, result.stdout)
                if code == 1:
                    self.assertFailedOn(result.stdout, message)
                self.assertEqual(self.bytes_of(mine) != settings_source(), saved)
                if "vusk.cfg" in planted:
                    self.assertSameBytes(TOOL_CONFIG, self.bytes_of(os.path.join(self.bin, "VUSK.CFG")))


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


HEADER_REFUSED = lines("ログファイル名ヘッダに \\ / : または NUL が含まれるため、書き込みを中止しました.\n")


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
                self.assertTrue(result.stdout.endswith(SETTINGS_CANNOT_WRITE + HEADER_REFUSED), result.stdout[-160:])
                self.assertEqual(tree(self.root), before)

    def test_double_byte_header_with_a_0x5c_trail_is_a_name(self):
        self.put(self.settings_path, settings_source(header="表示".encode("cp932")), 0o600)
        result = self.run_vusk("-C", "abcd", LC_ALL="C.UTF-8")  # Host names in UTF-8.
        self.assertEqual(result.returncode, 0, result.stdout[-200:])
        self.assertIn("表示.MAC", os.listdir(self.mac))
        self.assertIn("表示.MBC", os.listdir(self.mac))


class HostileSettingsFiles(Machine):
    # Literal bytes: each case is a malformed file, the subject of the test.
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
    run_tests(2)
