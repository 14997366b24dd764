"""Two users of one machine: the victim (uid 65534) keeps a PC-98 drive in
directories that everyone may write (sticky, as /tmp), where the other user
(uid 1000) plants files, case variants, links, FIFOs and directories. The
victim's runs read only the victim's own files, write only where the victim
meant, never leave the drive, never leave the password readable by others
and never delete a file they did not make; the other user's files are
neither read nor written (checked by their bytes). Root's runs follow the
same rule in a shared directory. Run as root."""
import ctypes
import os
import shutil
import socket
import stat
import subprocess
import sys

from fault_support import (BINARY_CANNOT_CREATE, FILE_NAMED, LOG_CANNOT_OPEN, PASSWORD, REFUSED_FOREIGN_FILE,
                           SETTINGS_CANNOT_OPEN, SETTINGS_CANNOT_WRITE, TOOL_CONFIG, TOOL_CONFIG_ANSWERS, Machine,
                           lines, needs_root, settings_source)
from harness import run_tests

VICTIM = 65534
OTHER = 1000
SHARED = 0o1777
EVIL = b'    $M = "evil.mbc"'
REFUSED_NOT_A_FILE = lines("通常のファイルではない (FIFO、ソケットまたはデバイスの) ため、書き込みを中止しました.\n")
DIRECTORY_NOT_SYNCED = lines("ディレクトリをディスクに書き込めなかったため、保存は確かではありません.\n")
READ_REFUSED_FOREIGN = lines("他のユーザーが書き込めるディレクトリにある他のユーザーのファイルのため、読み込みませんでした.\n")
NUL_REFUSED = lines("名前に NUL 文字 (0x00) があるため、使いませんでした.\n")
LINKED_LINK = lines("複数のハードリンクを持つシンボリックリンクを経由するため、使いませんでした.\n")
NAME_APPEARED = lines("保存中に同じ名前のファイルが現れたため、書き込みを中止しました.\n")
ERROR_TEXTS = {"EMFILE": "Too many open files", "EACCES": "Permission denied", "ENOENT": "No such file or directory",
               "ENOMEM": "Cannot allocate memory"}


def system_error(name):
    """The reason line of a failure that the system gave."""
    return lines("原因: システムのエラー %s (%s).\n" % (name, ERROR_TEXTS[name]))


TOOL_CONFIG_NOT_FOUND = lines("VUSK.CFG が見つかりませんでした.\n")
EXAMPLE_LOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "c", "hvq", "log", "today.log")


@needs_root
class SharedDrive(Machine):
    def setUp(self):
        super().setUp()
        self.open_to_others()
        for directory in (self.work, self.drive, os.path.dirname(self.mac), self.mac):
            os.chmod(directory, SHARED)
        for path in (os.path.join(self.work, "VUSK.CFG"), os.path.join(self.work, "HVQ.CFG"), self.settings_path):
            self.own(path)
        os.chown(self.bin, VICTIM, VICTIM)  # Where a new VUSK.CFG goes.
        self.home = os.path.join(self.root, "home")  # The victim's private directory, off the drive.
        os.mkdir(self.home, 0o700)
        self.own(self.home)

    @staticmethod
    def own(path, user=VICTIM):
        os.lchown(path, user, user)

    def plant(self, path, data=b"", mode=0o666, target=None):
        if target is not None:
            os.symlink(target, path)
        elif data is None:
            os.mkdir(path, 0o777)
            os.chmod(path, 0o777)
        else:
            self.put(path, data, mode)
        self.own(path, OTHER)

    def victim(self, *args, **how):
        return self.run_vusk(*args, user=VICTIM, **how)

    def other_can_read(self, path):
        return subprocess.run(["setpriv", "--reuid=%d" % OTHER, "--regid=%d" % OTHER, "--clear-groups", "cat", path],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def assertSaved(self, result, path=None):
        self.assertEqual(result.returncode, 0, result.stdout[-300:])
        written = self.bytes_of(path or self.settings_path)
        self.assertIn(b'$P = "' + PASSWORD + b'"', written)
        self.assertNotIn(b"evil", written)


class Password(SharedDrive):
    def test_saved_settings_are_never_readable_by_others(self):
        """cp -r under umask 022 gives 0644; a hard link to a 0644 file of
        the user the same."""
        notes = os.path.join(self.mac, "notes.txt")
        for what in ("a 0644 settings file", "a hard link to a 0644 file"):
            with self.subTest(what):
                for name in os.listdir(self.mac):
                    os.remove(os.path.join(self.mac, name))
                if what.startswith("a hard"):
                    self.put(notes, settings_source(), 0o644)
                    self.own(notes)
                    os.link(notes, self.settings_path)
                else:
                    self.put(self.settings_path, settings_source(), 0o644)
                    self.own(self.settings_path)
                result = self.victim("-C", "abcd")
                self.assertSaved(result)
                for name in ("abcd.mac", "abcd.MBC"):
                    path = os.path.join(self.mac, name)
                    self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600, name)
                    self.assertEqual(os.stat(path).st_uid, VICTIM, name)
                    self.assertFalse(self.other_can_read(path), name)
                if what.startswith("a hard"):
                    self.assertSameBytes(settings_source(), self.bytes_of(notes))
                    self.assertEqual(stat.S_IMODE(os.stat(notes).st_mode), 0o644)


class CaseVariants(SharedDrive):
    def test_another_users_variant_is_neither_read_nor_written(self):
        os.rename(self.settings_path, os.path.join(self.mac, "abcd.MAC"))  # The writer's own form.
        planted = settings_source(password=b"") + EVIL + b"\r\n"
        self.plant(os.path.join(self.mac, "ABCD.MAC"), planted)
        log = os.path.join(os.path.dirname(self.mac), "log")
        os.mkdir(log)
        self.put(os.path.join(log, "today.log"), self.bytes_of(EXAMPLE_LOG))
        self.own(log)
        self.own(os.path.join(log, "today.log"))
        result = self.victim("-C", "-Lc:\\hvq\\log\\today.log", "abcd")
        self.assertSaved(result, os.path.join(self.mac, "abcd.MAC"))
        self.assertSameBytes(planted, self.bytes_of(os.path.join(self.mac, "ABCD.MAC")))
        self.assertEqual(sorted(os.listdir(self.mac)), ["ABCD.MAC", "abcd.MAC", "abcd.MBC"])

    def test_another_users_directory_variant_is_passed_over(self):
        hvq = os.path.dirname(self.mac)
        mine = os.path.join(hvq, "MAC")
        os.rename(self.mac, mine)
        os.chmod(mine, 0o700)
        self.own(mine)
        self.plant(self.mac, None)
        self.plant(os.path.join(self.mac, "abcd.mac"), settings_source(password=b"") + EVIL + b"\r\n")
        theirs = self.snapshot(self.mac)
        result = self.victim("-C", "abcd")
        self.assertSaved(result, os.path.join(mine, "abcd.mac"))
        self.assertEqual(self.snapshot(self.mac), theirs)
        self.assertIn("abcd.MBC", os.listdir(mine))


class TerminalConfiguration(SharedDrive):
    """The search finds the victim's HVQ.CFG; the file then opened by its
    lower-cased name is the same one, not another user's hvq.cfg."""

    def test_planted_lower_case_name(self):
        evil = os.path.join(self.drive, "evil")
        self.plant(evil, None)
        plants = {"a redirecting file": dict(data=b"macrodirectory c:\\evil\\\r\n"),
                  "a FIFO": dict(fifo=True), "a link to /dev/zero": dict(target="/dev/zero")}
        for what, how in plants.items():
            with self.subTest(what):
                planted = os.path.join(self.work, "hvq.cfg")
                if how.get("fifo"):
                    os.mkfifo(planted, 0o666)
                    self.own(planted, OTHER)
                else:
                    self.plant(planted, how.get("data", b""), target=how.get("target"))
                self.put(self.settings_path, settings_source(), 0o600)
                result = self.victim("-C", "abcd", timeout=10)
                self.assertSaved(result)
                self.assertEqual(os.listdir(evil), [])
                os.remove(planted)


class Root(SharedDrive):
    def test_root_does_not_fill_another_users_files(self):
        """Empty 0666 abcd.MAC and ABCD.MBC of another user in the shared
        macro directory: root's save is refused and leaves them empty."""
        smpl = os.path.join(self.mac, "smpl.mac")
        os.rename(self.settings_path, smpl)
        os.chown(smpl, 0, 0)
        for name in ("abcd.MAC", "ABCD.MBC"):
            self.plant(os.path.join(self.mac, name))
        for name in ("VUSK.CFG", "HVQ.CFG"):  # Files of the victim's would not count for root here.
            self.own(os.path.join(self.work, name), 0)
        for who in ("root", "the victim"):
            with self.subTest(who):
                self.own(smpl, 0 if who == "root" else VICTIM)
                run = self.run_vusk if who == "root" else self.victim
                result = run("-C", "c:\\hvq\\mac\\smpl")
                self.assertEqual(result.returncode, 1, result.stdout[-300:])
                self.assertFailedOn(result.stdout, SETTINGS_CANNOT_WRITE + REFUSED_FOREIGN_FILE)
                for name in ("abcd.MAC", "ABCD.MBC"):
                    st = os.stat(os.path.join(self.mac, name))
                    self.assertEqual((st.st_size, st.st_uid, stat.S_IMODE(st.st_mode)), (0, OTHER, 0o666), name)
                self.assertEqual(sorted(os.listdir(self.mac)), ["ABCD.MBC", "abcd.MAC", "smpl.mac"])


class Directories(SharedDrive):
    def test_another_users_directory_on_the_way_is_not_taken(self):
        box = os.path.join(self.mac, "box")
        self.plant(box, None)
        self.plant(os.path.join(box, "abcd.mac"), settings_source(password=b"") + EVIL + b"\r\n")
        theirs = self.snapshot(box)
        self.put(os.path.join(self.work, "HVQ.CFG"), b"macrodirectory c:\\hvq\\mac\\box\r\n")
        self.own(os.path.join(self.work, "HVQ.CFG"))
        result = self.victim("-C", "abcd")
        self.assertEqual(result.returncode, 1, result.stdout[-300:])
        self.assertFailedOn(result.stdout, SETTINGS_CANNOT_OPEN + READ_REFUSED_FOREIGN)
        self.assertEqual(self.snapshot(box), theirs)

    def test_tool_config_in_another_users_private_directory_is_not_read(self):
        """A 0755 directory of the other user in the shared drive, on PATH."""
        theirs = os.path.join(self.drive, "tools")
        self.plant(theirs, None)
        os.chmod(theirs, 0o755)
        planted = TOOL_CONFIG.replace(b"PC98", b"DOS/V")
        self.plant(os.path.join(theirs, "VUSK.CFG"), planted, 0o644)
        os.remove(os.path.join(self.work, "VUSK.CFG"))
        result = self.victim("-C", "abcd", stdin=TOOL_CONFIG_ANSWERS, PATH=theirs + ":/usr/bin:/bin")
        self.assertSaved(result)
        self.assertIn(TOOL_CONFIG_NOT_FOUND, result.stdout)
        self.assertSameBytes(planted, self.bytes_of(os.path.join(theirs, "VUSK.CFG")))


class DotDot(SharedDrive):
    """On DOS ".." at a drive's root stays at the root."""

    def setUp(self):
        super().setUp()
        self.outside = os.path.join(self.root, "outside")  # Beside the drive's directory.
        os.mkdir(self.outside, 0o777)
        self.own(self.outside)
        self.put(os.path.join(self.outside, "smpl.mac"), settings_source(memo=b"outside"), 0o600)
        self.own(os.path.join(self.outside, "smpl.mac"))
        self.hvq = os.path.dirname(self.mac)
        for name in ("VUSK.CFG", "HVQ.CFG"):  # Found beside the program, from any directory.
            os.rename(os.path.join(self.work, name), os.path.join(self.bin, name))
        self.hvq_cfg = os.path.join(self.bin, "HVQ.CFG")

    def macro_directory(self, dos):
        self.put(self.hvq_cfg, b"macrodirectory " + dos + b"\r\n")
        self.own(self.hvq_cfg)

    def test_drive_relative_path_climbing_above_the_root(self):
        before = self.snapshot(self.outside)
        result = self.victim("-C", "c:..\\..\\..\\outside\\smpl", cwd=self.hvq)
        self.assertEqual(result.returncode, 1, result.stdout[-300:])
        self.assertFailedOn(result.stdout, SETTINGS_CANNOT_OPEN, os.path.join(self.drive, "outside", "smpl.mac"))
        self.assertEqual(self.snapshot(self.outside), before)
        inside = os.path.join(self.drive, "outside")
        os.mkdir(inside)
        self.own(inside)
        self.put(os.path.join(inside, "smpl.mac"), settings_source(header=b"smpl"), 0o600)
        self.own(os.path.join(inside, "smpl.mac"))
        self.macro_directory(b"c:..\\..\\..\\outside")
        result = self.victim("-C", "c:..\\..\\..\\outside\\smpl", cwd=self.hvq)
        self.assertSaved(result, os.path.join(inside, "smpl.mac"))
        self.assertEqual(self.snapshot(self.outside), before)

    def test_log_and_settings_names_stay_on_the_drive(self):
        result = self.victim("-C", "-L..\\..\\..\\..\\..\\..\\etc\\passwd", "abcd", cwd=self.hvq)
        self.assertEqual(result.returncode, 1, result.stdout[-300:])
        self.assertFailedOn(result.stdout, LOG_CANNOT_OPEN, os.path.join(self.drive, "etc", "passwd"))
        before = self.snapshot(self.outside)
        self.macro_directory(b"c:\\..\\..\\outside\\")
        result = self.victim("-C", "..\\..\\outside\\smpl", cwd=self.hvq)
        self.assertEqual(result.returncode, 1, result.stdout[-300:])
        self.assertEqual(self.snapshot(self.outside), before)

    def test_a_nul_byte_in_a_name_is_refused_not_cut(self):
        """Cut at its NUL, the name «..<NUL>» would be «..», and each climbs
        one directory: above the drive's root to the settings beside it."""
        before = self.snapshot(self.outside)
        for dos in (b"c:\\..\x00\\outside\\", b"c:\\hvq\\..\x00x\\..\x00\\..\x00\\outside\\"):
            with self.subTest(dos):
                self.macro_directory(dos)
                result = self.victim("-C", "smpl", cwd=self.hvq)
                self.assertEqual(result.returncode, 1, result.stdout[-300:])
                self.assertFailedOn(result.stdout, SETTINGS_CANNOT_OPEN + NUL_REFUSED)
                self.assertEqual(self.snapshot(self.outside), before)

    def test_own_link_to_a_directory_outside_the_drive_works(self):
        link = os.path.join(self.hvq, "out")
        os.symlink(self.outside, link)
        self.own(link)
        self.put(os.path.join(self.outside, "smpl.mac"), settings_source(header=b"smpl"), 0o600)
        self.own(os.path.join(self.outside, "smpl.mac"))
        self.macro_directory(b"c:\\hvq\\out\\")
        result = self.victim("-C", "c:\\hvq\\out\\smpl")
        self.assertSaved(result, os.path.join(self.outside, "smpl.mac"))
        self.assertIn("smpl.MBC", os.listdir(self.outside))


class Temporaries(SharedDrive):
    def test_only_the_programs_own_temporaries_are_removed(self):
        kept = {".abcd.mac.backup": b"the user's backup", ".abcd.mac.Xy12Ab": b"rsync's temporary",
                ".abcd.MBC.backup": b"another backup"}
        for name, data in kept.items():
            self.put(os.path.join(self.mac, name), data, 0o600)
            self.own(os.path.join(self.mac, name))
        stale = os.path.join(self.mac, ".abcd.mac.vusk-Ab12Cd")  # What a killed save leaves.
        self.put(stale, settings_source(), 0o600)
        self.own(stale)
        self.plant(os.path.join(self.mac, ".abcd.mac.vusk-Zz99Zz"), b"the other user's")
        result = self.victim("-C", "abcd")
        self.assertSaved(result)
        for name, data in kept.items():
            self.assertSameBytes(data, self.bytes_of(os.path.join(self.mac, name)), name)
        self.assertFalse(os.path.exists(stale))
        self.assertEqual(self.bytes_of(os.path.join(self.mac, ".abcd.mac.vusk-Zz99Zz")), b"the other user's")


class FailedDirectorySync(SharedDrive):
    def test_failed_directory_sync_fails_the_save(self):
        result = self.victim("-C", "abcd", preload=True, VUSK_FAULT_DIRECTORY_SYNC=1)
        self.assertEqual(result.returncode, 1, result.stdout[-300:])
        self.assertFailedOn(result.stdout, SETTINGS_CANNOT_WRITE + DIRECTORY_NOT_SYNCED)

    def test_a_directory_that_cannot_be_opened_for_its_sync_refuses_the_save(self):
        """The sync goes through the descriptor of the checked directory:
        one that cannot be opened so (out of descriptors; no read
        permission) refuses the save before anything is replaced."""
        cases = {"EMFILE": dict(preload=True, VUSK_FAULT_DIRECTORY_OPEN=1), "EACCES": dict(mode=0o300)}
        for error, how in cases.items():
            with self.subTest(error):
                how = dict(how)
                self.own(self.mac, VICTIM if "mode" in how else 0)
                os.chmod(self.mac, how.pop("mode", SHARED))
                before = self.snapshot(self.mac) if error == "EMFILE" else None
                result = self.victim("-C", "abcd", **how)
                os.chmod(self.mac, SHARED)
                self.assertEqual(result.returncode, 1, result.stdout[-300:])
                self.assertFailedOn(result.stdout, SETTINGS_CANNOT_WRITE + system_error(error), what=error)
                self.assertEqual(self.mac_entries(), ["abcd.mac"])
                if before is not None:
                    self.assertEqual(self.snapshot(self.mac), before)


class SpecialTargets(SharedDrive):
    def test_fifo_or_socket_at_a_save_target_is_refused_with_the_reason(self):
        target = os.path.join(self.mac, "abcd.MBC")
        for kind in ("FIFO", "socket"):
            with self.subTest(kind):
                if kind == "FIFO":
                    os.mkfifo(target, 0o600)
                else:
                    server = socket.socket(socket.AF_UNIX)
                    server.bind(target)
                    self.addCleanup(server.close)
                self.own(target)
                before = self.bytes_of(self.settings_path)
                result = self.victim("-C", "abcd", timeout=10)
                self.assertEqual(result.returncode, 1, result.stdout[-300:])
                self.assertFailedOn(result.stdout, BINARY_CANNOT_CREATE + REFUSED_NOT_A_FILE)
                self.assertSameBytes(before, self.bytes_of(self.settings_path))  # The pair stays whole.
                os.remove(target)


class Reads(SharedDrive):
    def test_a_read_of_another_users_file_says_so(self):
        os.remove(self.settings_path)
        self.plant(os.path.join(self.mac, "ABCD.MAC"), settings_source())
        result = self.victim("-C", "abcd")
        self.assertEqual(result.returncode, 1, result.stdout[-300:])
        self.assertFailedOn(result.stdout, SETTINGS_CANNOT_OPEN + READ_REFUSED_FOREIGN)


RENAME_EXCHANGE = 2
SWAPPER = r"""
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
a, b = sys.argv[1].encode(), sys.argv[2].encode()
print("ready", flush=True)
while True:
    libc.renameat2(-100, a, -100, b, 2)
"""


LINKER = "import os, sys; os.link(sys.argv[1], sys.argv[2], follow_symlinks=False)"
PROTECTED_HARDLINKS = "/proc/sys/fs/protected_hardlinks"


class HardLinkedLinks(SharedDrive):
    """Where fs.protected_hardlinks is 0, another user can hard-link anyone's
    symbolic link into a directory of theirs: the link's owner then did not
    choose that place, so such a link is not followed."""

    def setUp(self):
        super().setUp()
        try:
            with open(PROTECTED_HARDLINKS) as f:
                saved = f.read().strip()
            with open(PROTECTED_HARDLINKS, "w") as f:
                f.write("0")
        except OSError as error:
            self.skipTest("fs.protected_hardlinks cannot be set to 0 here: %s" % error)
        self.addCleanup(self.restore_sysctl, saved)

    @staticmethod
    def restore_sysctl(saved):
        with open(PROTECTED_HARDLINKS, "w") as f:
            f.write(saved)

    def test_a_symbolic_link_with_two_hard_links_is_not_followed(self):
        private = os.path.join(self.root, "private")  # Root's own, off the drive.
        os.mkdir(private, 0o700)
        for what, owner, notes_directory in (("the victim's own link", VICTIM, self.home),
                                             ("root's link", 0, private)):
            binary, link = os.path.join(self.mac, "abcd.MBC"), os.path.join(self.drive, "notes-link")
            for made in (binary, link):  # What the case before left.
                if os.path.lexists(made):
                    os.remove(made)
            with self.subTest(what):
                notes = os.path.join(notes_directory, "notes.txt")
                self.put(notes, b"my notes\n", 0o600)
                self.own(notes, owner)
                os.symlink(notes, link)  # The owner's link, in the shared drive.
                self.own(link, owner)
                for name in ("VUSK.CFG", "HVQ.CFG"):
                    self.own(os.path.join(self.work, name), owner)
                self.own(self.settings_path, owner)
                subprocess.run(["setpriv", "--reuid=%d" % OTHER, "--regid=%d" % OTHER, "--clear-groups",
                                sys.executable, "-c", LINKER, link, binary], check=True)
                self.assertEqual(os.lstat(binary).st_nlink, 2)
                result = self.run_vusk("-C", "abcd", user=owner)
                self.assertEqual(result.returncode, 1, result.stdout[-300:])
                self.assertFailedOn(result.stdout, BINARY_CANNOT_CREATE + LINKED_LINK, what=what)
                self.assertEqual(self.bytes_of(notes), b"my notes\n")


class ForeignDriveRoot(SharedDrive):
    """VUSK_DRIVE_D names a place in a shared directory where another user
    was first: their directory, or their link to one, is no drive of the
    victim's; the victim's own directory there is."""

    def test_the_drive_directory_and_each_link_to_it_belong_to_the_user_or_root(self):
        path = os.path.join(self.work, "d")  # self.work is shared.
        theirs = os.path.join(self.root, "theirs")
        cases = {"another user's directory": ("directory", OTHER), "another user's link": ("link", OTHER),
                 "the victim's own directory": ("directory", VICTIM),
                 "the victim's link to another user's directory": ("link", VICTIM)}
        for what, (kind, owner) in cases.items():
            for made in (path, theirs):  # What the case before left.
                if os.path.islink(made):
                    os.remove(made)
                elif os.path.exists(made):
                    shutil.rmtree(made)
            with self.subTest(what):
                target = path if kind == "directory" else theirs
                os.mkdir(target, 0o755)
                own_target = owner == VICTIM and kind == "directory"
                self.own(target, VICTIM if own_target else OTHER)
                settings = os.path.join(target, "abcd.mac")
                self.put(settings, settings_source(), 0o644)
                self.own(settings, VICTIM if own_target else OTHER)
                if kind == "link":
                    os.symlink(theirs, path)
                    self.own(path, owner)
                result = self.victim("-C", "d:\\abcd", VUSK_DRIVE_D=path)
                if own_target:
                    self.assertSaved(result, settings)
                else:
                    refused = lines("環境変数 VUSK_DRIVE_D の %s は他のユーザーのもの (またはそのリンクを経由) "
                                    "なので使いません.\n" % path)
                    self.assertEqual(result.returncode, 1, result.stdout[-300:])
                    self.assertSameBytes(SETTINGS_CANNOT_OPEN + refused,
                                         result.stdout[-len(SETTINGS_CANNOT_OPEN + refused):], what)
                    self.assertSameBytes(settings_source(), self.bytes_of(settings), what)


class HomeUnset(SharedDrive):
    def test_root_without_home_keeps_vusk_cfg_in_its_own_home(self):
        """HOME and XDG_CONFIG_HOME unset: root's home comes from the password
        database (a private tmpfs over /root here, in a mount namespace of
        the test's own), never the program's directory."""
        if shutil.which("unshare") is None:
            self.skipTest("no unshare(1) for a private /root")
        os.remove(os.path.join(self.work, "VUSK.CFG"))
        for name in ("HVQ.CFG", "abcd.mac"):
            self.own(os.path.join(self.work if name == "HVQ.CFG" else self.mac, name), 0)
        os.chown(self.bin, 0, 0)
        answers = os.path.join(self.root, "answers")
        self.put(answers, TOOL_CONFIG_ANSWERS)
        script = ('mount -t tmpfs vusk-test /root || exit 77; "$0" -C abcd <"$1"; code=$?; '
                  'echo; echo "--- $code"; cat /root/.config/vusk/VUSK.CFG')
        env = self.env()
        for name in ("HOME", "XDG_CONFIG_HOME"):
            env.pop(name, None)
        run = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, self.vusk, answers],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.work, env=env, timeout=20)
        if run.returncode == 77:
            self.skipTest("no tmpfs can be mounted over /root here: %r" % run.stderr)
        self.assertIn(TOOL_CONFIG_NOT_FOUND, run.stdout)
        self.assertIn(b"\n--- 0\n", run.stdout, run.stdout[-300:])
        self.assertSameBytes(TOOL_CONFIG, run.stdout.split(b"\n--- 0\n", 1)[1])
        self.assertNotIn("VUSK.CFG", os.listdir(self.bin))


APPEARER = r"""
import os, signal, sys
path = sys.argv[1]
replaced = 0
def report(*_):
    print(replaced, flush=True)
    os._exit(0)
signal.signal(signal.SIGTERM, report)
print("ready", flush=True)
while True:
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    except OSError:
        continue
    os.write(fd, b"theirs")
    mine = os.fstat(fd).st_ino
    os.close(fd)
    try:
        if os.lstat(path).st_ino != mine:
            replaced += 1
        else:
            os.unlink(path)
    except OSError:
        pass
"""


class AppearingName(SharedDrive):
    SAVES = 1000

    def test_a_binary_macro_that_appears_during_the_save(self):
        """The other user creates and removes its own .MBC in a loop in the
        shared macro directory, where the saver's .MBC does not exist: each
        save either places both files or is refused with the reason line and
        replaces nothing; no file of the other user's is ever replaced, by
        root neither. Header abcd replaces the settings file read; header
        efgh makes both files new."""
        cases = [("the victim, the .MAC there", VICTIM, b"abcd"), ("the victim, both new", VICTIM, b"efgh"),
                 ("root, the .MAC there", 0, b"abcd"), ("root, both new", 0, b"efgh")]
        # Refused at the check (the other user's file is there) or at the
        # rename (it appeared after the check; it may be gone again when the
        # program looks whose it was).
        refusals = [m + why for m in (SETTINGS_CANNOT_WRITE, BINARY_CANNOT_CREATE)
                    for why in (REFUSED_FOREIGN_FILE, NAME_APPEARED)]
        for what, saver, header in cases:
            with self.subTest(what):
                for name in ("VUSK.CFG", "HVQ.CFG"):
                    self.own(os.path.join(self.work, name), saver)
                self.put(self.settings_path, settings_source(header=header), 0o600)
                self.own(self.settings_path, saver)
                settings = self.settings_path if header == b"abcd" else os.path.join(self.mac, "efgh.MAC")
                binary = os.path.join(self.mac, header.decode() + ".MBC")
                appearer = subprocess.Popen(["setpriv", "--reuid=%d" % OTHER, "--regid=%d" % OTHER, "--clear-groups",
                                             sys.executable, "-c", APPEARER, binary], stdout=subprocess.PIPE)
                self.addCleanup(appearer.wait)
                self.addCleanup(appearer.kill)
                self.addCleanup(appearer.stdout.close)
                self.assertEqual(appearer.stdout.readline(), b"ready\n")
                outcomes = {"saved": 0, "refused": 0}
                for _ in range(self.SAVES // len(cases)):
                    # A replaced file is a new one: its inode tells, where its bytes may not.
                    before = os.stat(settings).st_ino if os.path.exists(settings) else None
                    result = self.run_vusk("-C", "abcd", user=saver)
                    after = os.stat(settings).st_ino if os.path.exists(settings) else None
                    try:
                        placed = os.lstat(binary).st_uid == saver
                    except FileNotFoundError:
                        placed = False
                    if result.returncode == 0:
                        outcomes["saved"] += 1
                        self.assertTrue(placed, "saved without its binary macro")
                        self.assertNotEqual(after, before)
                        os.remove(binary)
                        if header != b"abcd":
                            os.remove(settings)
                        continue
                    outcomes["refused"] += 1
                    self.assertEqual(result.returncode, 1, result.stdout[-300:])
                    self.assertFalse(placed)
                    self.assertEqual(after, before, "a new .MAC beside no .MBC of its own")
                    named = FILE_NAMED.search(result.stdout)
                    self.assertIsNotNone(named, result.stdout[-300:])
                    self.assertTrue(any(result.stdout[:named.start()].endswith(m) for m in refusals),
                                    result.stdout[-300:])
                appearer.terminate()
                replaced = int(appearer.stdout.readline())
                appearer.wait()
                print("\n%s: %s, the other user's file replaced %d times" % (what, outcomes, replaced),
                      file=sys.stderr)
                self.assertEqual(replaced, 0)
                self.assertGreater(outcomes["refused"], 0, "the race was never met")
                self.assertEqual([n for n in os.listdir(self.mac) if n.startswith(".")], [], "temporaries left")
                for name in os.listdir(self.mac):
                    if name != "abcd.mac":
                        os.remove(os.path.join(self.mac, name))


class Race(SharedDrive):
    SAVES = 300

    def test_swapping_a_directory_with_a_link_during_saves(self):
        """The other user swaps a directory of its own with a symlink to the
        victim's private directory (renameat2 RENAME_EXCHANGE) in a loop
        while the victim saves into that directory 300 times: nothing may
        land in the private directory."""
        if not hasattr(ctypes.CDLL(None), "renameat2"):
            self.fail("the C library has no renameat2")
        box, flip = os.path.join(self.mac, "box"), os.path.join(self.mac, "flip")
        self.plant(box, None)
        self.plant(os.path.join(box, "abcd.mac"), settings_source())
        self.plant(flip, target=self.home)
        self.put(os.path.join(self.home, "abcd.mac"), settings_source(), 0o600)
        self.own(os.path.join(self.home, "abcd.mac"))
        private = self.snapshot(self.home)
        self.put(os.path.join(self.work, "HVQ.CFG"), b"macrodirectory c:\\hvq\\mac\\box\r\n")
        self.own(os.path.join(self.work, "HVQ.CFG"))
        swapper = subprocess.Popen(["setpriv", "--reuid=%d" % OTHER, "--regid=%d" % OTHER, "--clear-groups",
                                    sys.executable, "-c", SWAPPER, box, flip], stdout=subprocess.PIPE)
        self.addCleanup(swapper.wait)
        self.addCleanup(swapper.kill)
        self.assertEqual(swapper.stdout.readline(), b"ready\n")
        codes = set()
        for _ in range(self.SAVES):
            codes.add(self.victim("-C", "abcd").returncode)
        self.assertEqual(self.snapshot(self.home), private)
        self.assertEqual(codes, {1})  # Refused: the directory is the other user's.


if __name__ == "__main__":
    run_tests(2)
