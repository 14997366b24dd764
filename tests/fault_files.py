"""Directories and files that cannot be used: a macro directory that is
missing or not writable, configuration, settings and log files that are
directories, dangling symlinks, FIFOs or devices, paths too long for the
program's texts, a PATH entry that holds ";", a standard output that is
full, a standard input that ends while a key is awaited."""
import os
import resource
import subprocess
import time

from fault_support import (COMPLETED_TAIL, FILE_NAMED, KEYBOARD_CLOSED, LOG_CANNOT_OPEN, PASSWORD,
                           SETTINGS_CANNOT_OPEN, linux_only, SETTINGS_CANNOT_WRITE, TOOL_CONFIG, TOOL_CONFIG_CANNOT_OPEN,
                           Machine, board_log, lines, settings_source)
from harness import run_tests

HVQ_NOT_FOUND = lines("HVQ.CFG は見つかりませんでした.\n")
TOOL_CONFIG_NOT_FOUND = lines("VUSK.CFG が見つかりませんでした.\n")
CWD_UNNAMED = lines("カレントディレクトリに名前がないため (削除されたか、深すぎます)、相対パスは使えません.\n")
OUT_OF_DESCRIPTORS = lines("原因: システムのエラー EMFILE (Too many open files).\n")


def dos(host_path):
    return "Z:" + host_path.replace("/", "\\")


class MacroDirectory(Machine):
    """New settings saved from the editor (keys from a pipe: item 1 gets the
    log header, Q, yes to the end, yes to the save) into the macro directory
    of HVQ.CFG, which cannot take them."""
    KEYS = b"\rabcd\rqyy"

    def run_with_macro_directory(self, dos_directory, user=None):
        self.put(os.path.join(self.work, "HVQ.CFG"), b"macrodirectory " + dos_directory + b"\r\n")
        return self.run_vusk(stdin=self.KEYS, user=user)

    def expect_refused(self, result, what, why=b""):
        self.assertEqual(result.returncode, 1, what)
        # Nothing was begun: the message follows the editor's last screen.
        self.assertFailedOn(result.stdout, b"\x1b[2J\x1b[>5l" + SETTINGS_CANNOT_WRITE + why, what=what)

    def test_saves_into_a_usable_directory(self):
        result = self.run_with_macro_directory(b"c:\\hvq\\mac")
        self.assertEqual(result.returncode, 0, result.stdout[-200:])
        self.assertEqual(self.mac_entries(), ["abcd.MBC", "abcd.mac"])

    def test_missing_directory(self):
        before = self.snapshot(self.mac)
        result = self.run_with_macro_directory(b"c:\\hvq\\gone")
        self.expect_refused(result, "missing")
        self.assertFalse(os.path.exists(os.path.join(self.drive, "hvq", "gone")))
        self.assertEqual(self.snapshot(self.mac), before)

    def test_directory_under_a_regular_file(self):
        self.put(os.path.join(self.drive, "hvq", "file"), b"a plain file")
        result = self.run_with_macro_directory(b"c:\\hvq\\file\\mac")
        self.expect_refused(result, "parent is a file")
        self.assertEqual(self.bytes_of(os.path.join(self.drive, "hvq", "file")), b"a plain file")

    def test_read_only_directory(self):
        # Root writes into a read-only directory: as root (in CI), the tree
        # and the run are another user's.
        user = None
        if os.geteuid() == 0:
            user = 1000
            self.open_to_others()
            for where, dirs, files in os.walk(self.root):
                for name in dirs + files:
                    os.lchown(os.path.join(where, name), user, user)
        os.chmod(self.mac, 0o555)
        before = self.snapshot(self.mac)
        result = self.run_with_macro_directory(b"c:\\hvq\\mac", user)
        self.expect_refused(result, "read-only", lines("原因: システムのエラー EACCES (Permission denied).\n"))
        self.assertEqual(self.snapshot(self.mac), before)

    def test_target_that_is_a_directory(self):
        os.remove(self.settings_path)
        os.mkdir(os.path.join(self.mac, "abcd.MAC"))
        result = self.run_with_macro_directory(b"c:\\hvq\\mac")
        self.expect_refused(result, "abcd.MAC is a directory")
        self.assertEqual(os.listdir(os.path.join(self.mac, "abcd.MAC")), [])
        self.assertEqual(self.mac_entries(), ["abcd.MAC"])


class UnusableFiles(Machine):
    def make(self, path, kind):
        if os.path.lexists(path):
            os.remove(path)
        if kind == "directory":
            os.mkdir(path)
        else:
            os.symlink(os.path.join(self.root, "nowhere", "x"), path)

    def test_settings_file(self):
        for kind in ("directory", "dangling symlink"):
            with self.subTest(kind):
                self.make(self.settings_path, kind)
                result = self.run_vusk("-C", "abcd")
                self.assertEqual(result.returncode, 1, kind)
                self.assertFailedOn(result.stdout, SETTINGS_CANNOT_OPEN, self.settings_path)
                self.assertEqual(self.mac_entries(), ["abcd.mac"])
                if kind == "directory":
                    os.rmdir(self.settings_path)

    def test_tool_config(self):
        """Not a file: as if there were none. The questions are asked and a new
        VUSK.CFG is made in the user's configuration directory; the odd entry
        stays."""
        for kind in ("directory", "dangling symlink"):
            with self.subTest(kind):
                cfg = os.path.join(self.work, "VUSK.CFG")
                self.make(cfg, kind)
                created = self.user_tool_config()
                if os.path.exists(created):
                    os.remove(created)
                result = self.run_vusk("-C", "abcd", stdin=b"1\x08\x0c\x0b\x0a")
                self.assertEqual(result.returncode, 0, result.stdout[-200:])
                self.assertSameBytes(TOOL_CONFIG, self.bytes_of(created), kind)
                self.assertTrue(os.path.isdir(cfg) if kind == "directory" else os.path.islink(cfg))
                if kind == "directory":
                    os.rmdir(cfg)

    def test_tool_config_questions_meet_the_end_of_input(self):
        self.make(os.path.join(self.work, "VUSK.CFG"), "directory")
        result = self.run_vusk("-C", "abcd", stdin=b"")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.endswith(KEYBOARD_CLOSED), result.stdout[-120:])
        self.assertEqual(os.listdir(self.bin), ["vusk"])

    def test_terminal_config(self):
        """Not a file: HVQ.CFG is not found, the macro directory stays empty
        and the settings file is the one in the current directory."""
        for kind in ("directory", "dangling symlink"):
            with self.subTest(kind):
                cfg = os.path.join(self.work, "HVQ.CFG")
                self.make(cfg, kind)
                self.put(os.path.join(self.work, "abcd.mac"), settings_source(), 0o600)
                result = self.run_vusk("-C", "abcd")
                self.assertEqual(result.returncode, 0, result.stdout[-200:])
                self.assertIn(HVQ_NOT_FOUND, result.stdout)
                self.assertTrue(os.path.isfile(os.path.join(self.work, "abcd.MBC")))
                for name in ("abcd.mac", "abcd.MBC"):
                    os.remove(os.path.join(self.work, name))
                if kind == "directory":
                    os.rmdir(cfg)

    def test_log(self):
        probe = self.run_vusk("-C", "-L" + os.path.join(self.root, "no.log"), "abcd")
        self.assertIn(LOG_CANNOT_OPEN, probe.stdout)
        for kind in ("directory", "dangling symlink"):
            with self.subTest(kind):
                log = os.path.join(self.work, "today.log")
                self.make(log, kind)
                before = self.snapshot(self.mac)
                result = self.run_vusk("-C", "-L" + log, "abcd")
                self.assertEqual(result.returncode, 1, kind)
                self.assertFailedOn(result.stdout, LOG_CANNOT_OPEN, log)
                self.assertEqual(self.snapshot(self.mac), before)
                if kind == "directory":
                    os.rmdir(log)


class LogReadFailures(Machine):
    """A log that cannot be read to its end (a bad disk): whichever block the
    failed read was for, the first or one of those read while another is
    scanned, the log's progress line ends in Error, the reason and the file
    follow, and nothing is saved."""
    CANNOT_READ = b'" ... Wait' + lines("\b\b\b\bError\n\aログを読み込めません.\n")

    @linux_only
    def test_read_error_in_every_kind_of_block(self):
        log = os.path.join(self.work, "today.log")
        self.put(log, board_log(110000))
        whole = self.run_vusk("-C", "-L" + log, "abcd", preload=True)
        self.assertEqual(whole.returncode, 0, whole.stdout[-300:])
        self.assertIn(b'today.log" ... Wait' + COMPLETED_TAIL, whole.stdout)
        for readable in (100000, 1500000, 2600000, 3700000):
            with self.subTest(readable):
                before = self.snapshot(self.mac)
                result = self.run_vusk("-C", "-L" + log, "abcd", preload=True, VUSK_FAULT_READ_FROM=readable)
                self.assertEqual(result.returncode, 1, result.stdout[-300:])
                self.assertFailedOn(result.stdout, self.CANNOT_READ, log, what=str(readable))
                self.assertEqual(result.stdout.count(b"Error"), 1)
                self.assertEqual(self.snapshot(self.mac), before)


class SpecialFiles(Machine):
    """Only regular files are read: a FIFO (no writer) or a device gets the
    cannot-open message at once, never a hang."""
    KINDS = ("FIFO", "/dev/zero", "/dev/urandom")

    def make(self, path, kind):
        if os.path.lexists(path):
            os.remove(path)
        if kind == "FIFO":
            os.mkfifo(path)
        else:
            os.symlink(kind, path)

    def test_settings_file_and_log(self):
        for kind in self.KINDS:
            for role in ("settings file", "log"):
                with self.subTest(kind=kind, role=role):
                    special = os.path.join(self.mac, "special.mac" if role == "settings file" else "today.log")
                    self.make(special, kind)
                    before = self.snapshot(self.mac)
                    args = ("-C", "special") if role == "settings file" else ("-C", "-L" + special, "abcd")
                    started = time.monotonic()
                    result = self.run_vusk(*args, timeout=5)
                    self.assertLess(time.monotonic() - started, 1.0)
                    self.assertEqual(result.returncode, 1)
                    expected = SETTINGS_CANNOT_OPEN if role == "settings file" else LOG_CANNOT_OPEN
                    self.assertFailedOn(result.stdout, expected, special)
                    self.assertEqual(self.snapshot(self.mac), before)


class PathsThatDoNotFit(Machine):
    """A path whose DOS form is longer than the program's 255-byte texts is
    refused or passed over whole; cut, it would name another file."""

    def test_long_log_path_is_refused(self):
        log = os.path.join(self.work, "l" * (258 - len(self.work) - 1 - 4) + ".log")
        argument = "-L" + log
        self.assertEqual(len(argument), 260)
        # What a cut DOS form "-LZ:\\..." would name instead.
        self.put(log[:255 - 4], b"a log that nobody named\r\n")
        before = self.snapshot(self.mac)
        result = self.run_vusk("-C", argument, "abcd")
        self.assertEqual(result.returncode, 1, result.stdout[-200:])
        self.assertTrue(result.stdout.endswith(lines("\aError: ログファイル名が長すぎます.\n")),
                        result.stdout[-200:])
        self.assertEqual(self.snapshot(self.mac), before)

    def test_deep_current_directory(self):
        """VUSK.CFG in a current directory whose DOS path takes 257 bytes is
        passed over; cut at 255 it would be the «vusk.c» beside it."""
        length = 257 - len("Z:") - len("\\vusk.cfg")  # Of the directory's host path.
        deep = self.root
        while len(deep) < length:
            deep = os.path.join(deep, "d" * min(100, length - len(deep) - 1))
        os.makedirs(deep)
        self.assertEqual(len("Z:" + deep + "\\vusk.cfg"), 257)
        self.put(os.path.join(deep, "VUSK.CFG"), TOOL_CONFIG)
        self.put(os.path.join(deep, "vusk.c"), b"int main() { return 0; }\n")
        before = self.snapshot(deep)
        result = self.run_vusk("-C", self.settings_path, cwd=deep, stdin=b"1\x08\x0c\x0b\x0a")
        self.assertEqual(self.snapshot(deep), before)
        self.assertEqual(result.returncode, 0, result.stdout[-200:])
        self.assertIn(lines("VUSK.CFG が見つかりませんでした.\n"), result.stdout)
        self.assertSameBytes(TOOL_CONFIG, self.bytes_of(self.user_tool_config()))


class UnnamedCurrentDirectory(Machine):
    """A current directory deeper than PATH_MAX, or removed, has no name: it
    is no directory. The search passes it over (never taking it for Z:\\,
    the host's root), and a path relative to it is refused with the reason
    line; a path from a drive still works."""

    def unnamed_directory(self, kind):
        """A descriptor of it; the deep one holds the only HVQ.CFG."""
        if kind == "removed":
            gone = os.path.join(self.root, "gone")
            os.mkdir(gone)
            fd = os.open(gone, os.O_RDONLY | os.O_DIRECTORY)
            os.rmdir(gone)
            return fd
        fd = os.open(self.root, os.O_RDONLY | os.O_DIRECTORY)
        for _ in range(os.pathconf("/", "PC_PATH_MAX") // 200 + 1):
            os.mkdir("d" * 199, dir_fd=fd)
            deeper = os.open("d" * 199, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = deeper
        made = os.open("HVQ.CFG", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(made, b"macrodirectory c:\\hvq\\mac\r\n")
        os.close(made)
        return fd

    def test_the_search_passes_it_over_and_relative_names_are_refused(self):
        os.rename(os.path.join(self.work, "VUSK.CFG"), os.path.join(self.bin, "VUSK.CFG"))
        os.remove(os.path.join(self.work, "HVQ.CFG"))
        for kind in ("deep", "removed"):
            fd = self.unnamed_directory(kind)
            self.addCleanup(os.close, fd)
            for argument in ("c:\\hvq\\mac\\abcd", "hvq\\abcd"):
                with self.subTest(kind=kind, argument=argument):
                    result = subprocess.run([self.vusk, "-C", argument], stdout=subprocess.PIPE, env=self.env(),
                                            preexec_fn=lambda: os.fchdir(fd), pass_fds=(fd,), timeout=20)
                    self.assertIn(HVQ_NOT_FOUND, result.stdout)
                    if argument.startswith("c:"):
                        self.assertEqual(result.returncode, 0, result.stdout[-300:])
                        self.assertIn(b'$P = "' + PASSWORD + b'"', self.bytes_of(self.settings_path))
                    else:
                        self.assertEqual(result.returncode, 1, result.stdout[-300:])
                        self.assertTrue(result.stdout.endswith(SETTINGS_CANNOT_OPEN + CWD_UNNAMED),
                                        result.stdout[-300:])


class FewDescriptors(Machine):
    """With 4 to 14 descriptors the program runs out of them somewhere (a
    whole save takes 13 here): it
    then says which file it could not open and why, never that a file was
    not found (which would bring the first-run questions or another file),
    and it loses nothing."""

    def test_out_of_descriptors_is_no_missing_file(self):
        outcomes = {}
        for limit in range(4, 15):
            with self.subTest(limit=limit):
                self.put(self.settings_path, settings_source(), 0o600)
                before = self.snapshot(self.mac)

                def few():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
                # A sanitizer build's leak check needs descriptors of its own at the end.
                env = self.env()
                env["ASAN_OPTIONS"] += ":detect_leaks=0"
                result = subprocess.run([self.vusk, "-C", "abcd"], stdout=subprocess.PIPE, cwd=self.work, env=env,
                                        preexec_fn=few, stdin=subprocess.DEVNULL, timeout=20)
                self.assertNotIn(TOOL_CONFIG_NOT_FOUND, result.stdout)
                self.assertNotIn(HVQ_NOT_FOUND, result.stdout)
                outcomes[limit] = result.returncode
                if result.returncode == 0:
                    self.assertEqual(self.mac_entries(), ["abcd.MBC", "abcd.mac"])
                    self.assertIn(b'$P = "' + PASSWORD + b'"', self.bytes_of(self.settings_path))
                    continue
                self.assertEqual(result.returncode, 1, result.stdout[-300:])
                self.assertEqual(self.snapshot(self.mac), before)
                named = FILE_NAMED.search(result.stdout)
                self.assertIsNotNone(named, result.stdout[-300:])
                self.assertTrue(result.stdout[:named.start()].endswith(OUT_OF_DESCRIPTORS), result.stdout[-300:])
        print("\nexit codes by descriptor limit: %s" % outcomes, file=__import__("sys").stderr)
        self.assertIn(1, outcomes.values())  # The smallest limits are too small for a save.


class PathEntries(Machine):
    def test_entry_with_a_semicolon_is_passed_over(self):
        """PATH in DOS form joins its entries with ";": an entry «a;b» split
        there would send the search to a relative directory «b» (here a
        decoy HVQ.CFG in the current directory's «b»)."""
        os.remove(os.path.join(self.work, "HVQ.CFG"))
        os.makedirs(os.path.join(self.root, "a;b"))
        os.makedirs(os.path.join(self.work, "b"))
        self.put(os.path.join(self.work, "b", "HVQ.CFG"), b"macrodirectory c:\\decoy\r\n")
        result = self.run_vusk("-C", self.settings_path, PATH=os.path.join(self.root, "a;b") + ":/usr/bin:/bin")
        self.assertEqual(result.returncode, 0, result.stdout[-200:])
        self.assertIn(HVQ_NOT_FOUND, result.stdout)
        self.assertNotIn(lines("HVQ.CFG の読み込み"), result.stdout)


class StandardStreams(Machine):
    def test_full_standard_output(self):
        before = self.snapshot(self.mac)
        with open("/dev/full", "wb") as full:
            import subprocess
            result = subprocess.run([self.vusk, "-C", "abcd"], stdout=full, stderr=subprocess.PIPE,
                                    cwd=self.work, env=self.env(), timeout=10)
        self.assertEqual(result.returncode, 101)
        self.assertEqual(result.stderr, b"Runtime error 101\r\n")
        self.assertEqual(self.snapshot(self.mac), before)

    def test_input_ends_while_the_editor_waits(self):
        import subprocess
        before = self.snapshot(self.mac)
        for what, preexec in (("empty pipe", None), ("closed", lambda: os.close(0))):
            with self.subTest(what):
                started = time.monotonic()
                result = subprocess.run([self.vusk, "abcd"], input=b"", stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, cwd=self.work, env=self.env(),
                                        preexec_fn=preexec, timeout=10)
                self.assertLess(time.monotonic() - started, 5, what)
                self.assertEqual(result.returncode, 1, what)
                self.assertTrue(result.stdout.endswith(KEYBOARD_CLOSED), result.stdout[-120:])
                self.assertEqual(self.snapshot(self.mac), before, what)


if __name__ == "__main__":
    run_tests(2)
