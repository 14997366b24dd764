"""The DOS view of an ordinary machine, on the real program: directories
and arguments whose names CP932 lacks, «c:name» relative to drive C:'s
current directory, the file that the search found being the file read, an
installed program keeping VUSK.CFG in the user's configuration directory,
and failure messages followed by the line that names the file or the drive
mapping that failed. Run as: host_names.py <vusk> <fault_write_shim.so>."""
import os
import shutil
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fault_support import (SETTINGS_CANNOT_OPEN, TOOL_CONFIG, Machine, cp932, lines,  # noqa: E402
                           needs_root, settings_source)
from harness import run_tests  # noqa: E402
from pty_screen import Terminal  # noqa: E402

TOOL_CONFIG_READ = cp932("VUSK.CFG の読み込み : \"")
NOT_FOUND = lines("VUSK.CFG が見つかりませんでした.\n")
ORDINARY_USER = 65534


class HostNames(Machine):
    def expect_run(self, result, *shown):
        self.assertEqual(result.returncode, 0, result.stdout[-300:])
        for text in shown:
            self.assertIn(text, result.stdout)

    def test_current_directory_without_a_cp932_form(self):
        cafe = os.path.join(self.root, "café")
        os.rename(self.work, cafe)
        result = self.run_vusk("-C", "abcd", cwd=cafe)
        self.expect_run(result, TOOL_CONFIG_READ)
        self.assertNotIn(NOT_FOUND, result.stdout)

    def test_program_directory_without_a_cp932_form(self):
        naive = os.path.join(self.root, "naïve")
        os.rename(self.bin, naive)
        self.vusk = os.path.join(naive, "vusk")
        os.rename(os.path.join(self.work, "VUSK.CFG"), os.path.join(naive, "VUSK.CFG"))
        self.expect_run(self.run_vusk("-C", "abcd"), TOOL_CONFIG_READ)

    def test_argument_without_a_cp932_form(self):
        self.put(os.path.join(self.mac, "aéb.mac"), settings_source(header=b"aeb"), 0o600)
        self.expect_run(self.run_vusk("-C", "aéb.mac"), cp932("設定内容の読み込み : \""))
        self.assertIn("aeb.MAC", os.listdir(self.mac))

    def test_drive_relative_name_from_the_drives_current_directory(self):
        """«c:smpl» from C:\\hvq is C:\\hvq\\smpl.mac, not C:\\smpl.mac."""
        hvq = os.path.join(self.drive, "hvq")
        self.put(os.path.join(hvq, "smpl.mac"), settings_source(header=b"smpl", memo=b"the one"), 0o600)
        decoy = os.path.join(self.drive, "smpl.mac")
        self.put(decoy, settings_source(header=b"smpl", memo=b"a decoy"), 0o600)
        shutil.move(os.path.join(self.work, "VUSK.CFG"), os.path.join(self.bin, "VUSK.CFG"))
        before = self.bytes_of(decoy)
        self.expect_run(self.run_vusk("-C", "c:smpl", cwd=hvq))
        self.assertEqual(self.bytes_of(decoy), before)
        self.assertIn(b"the one", self.bytes_of(os.path.join(hvq, "smpl.mac")))
        self.assertTrue(os.path.isfile(os.path.join(hvq, "smpl.MBC")))
        self.assertFalse(os.path.exists(os.path.join(self.drive, "smpl.MBC")))

    def test_found_file_is_read_beside_a_case_variant_of_its_directory(self):
        conf, empty = os.path.join(self.root, "x", "Conf"), os.path.join(self.root, "x", "conf")
        os.makedirs(conf)
        os.makedirs(empty)
        os.rename(os.path.join(self.work, "VUSK.CFG"), os.path.join(conf, "VUSK.CFG"))
        result = self.run_vusk("-C", "abcd", PATH=conf + ":/usr/bin:/bin")
        self.expect_run(result, TOOL_CONFIG_READ)
        self.assertEqual(os.listdir(empty), [])


class FailureLines(Machine):
    """The line after the program's own message: the file and its host path,
    or the drive mapping that failed."""

    def test_each_failure_names_what_failed(self):
        nowhere = os.path.join(self.root, "nowhere")
        rows = [
            ("a missing settings file", ("-C", "nothere"), {},
             lines("ファイル c:\\hvq\\mac\\nothere.mac はホストの ") + os.path.join(self.mac, "nothere.mac").encode() +
             lines(" です.\n")),
            ("an unmapped drive", ("-C", "d:\\abcd"), {},
             lines("ドライブ D: は割り当てられていません (環境変数 VUSK_DRIVE_D で割り当てます).\n")),
            ("a drive whose directory is missing", ("-C", "e:\\abcd"), {"VUSK_DRIVE_E": nowhere},
             lines("環境変数 VUSK_DRIVE_E の ") + nowhere.encode() + lines(" はディレクトリではありません.\n")),
        ]
        for what, args, env, line in rows:
            with self.subTest(what):
                result = self.run_vusk(*args, **env)
                self.assertEqual(result.returncode, 1)
                self.assertSameBytes(SETTINGS_CANNOT_OPEN + line, result.stdout[-len(SETTINGS_CANNOT_OPEN + line):],
                                     what)


@needs_root
class InstalledProgram(Machine):
    """Installed where an ordinary user may not write, the program asks its
    questions once and keeps VUSK.CFG in ~/.config/vusk."""
    ANSWERS = (b"1", b"\x1b[D", b"\x1b[C", b"\x1b[A", b"\x1b[B")

    def install(self):
        """The program in a root-owned <root>/usr/bin, a home of the ordinary user."""
        self.open_to_others()
        prefix_bin = os.path.join(self.root, "usr", "bin")
        os.makedirs(prefix_bin)
        shutil.copy2(self.vusk, os.path.join(prefix_bin, "vusk"))
        home = os.path.join(self.root, "home")
        os.mkdir(home, 0o755)
        self.put(os.path.join(home, "abcd.mac"), settings_source(), 0o600)
        for path in (home, os.path.join(home, "abcd.mac")):
            os.chown(path, ORDINARY_USER, ORDINARY_USER)
        return prefix_bin, home

    def answer_questions(self, prefix_bin, home):
        """One run of the ordinary user that answers the five questions."""
        env = dict(self.env(), HOME=home, TERM="xterm")
        env.pop("XDG_CONFIG_HOME", None)
        arguments = ["--reuid=%d" % ORDINARY_USER, "--regid=%d" % ORDINARY_USER, "--clear-groups",
                     os.path.join(prefix_bin, "vusk"), "-C", "abcd"]
        session = Terminal(shutil.which("setpriv"), arguments, env=env, cwd=home)
        self.addCleanup(session.close)
        question = "矢印キーを押して下さい.".encode()  # The terminal shows UTF-8.
        for number, answer in enumerate(self.ANSWERS):
            session.wait_until(lambda: session.raw.count(question) >= number if number else
                               b"(2) DOS/V" in session.raw, 10)
            session.pump(0.1)
            session.send(answer)
        self.assertEqual(session.wait_exit(10), 0, bytes(session.raw[-300:]))
        return session

    def test_an_outdated_configuration_beside_the_program(self):
        """A root-owned VUSK.CFG of an earlier version beside the installed
        program: one round of questions, then a second run that asks none."""
        prefix_bin, home = self.install()
        old = lines("; Vusk.exe version 2.6\n\nmachine\t\tDOS/V\n")
        self.put(os.path.join(prefix_bin, "VUSK.CFG"), old, 0o644)
        session = self.answer_questions(prefix_bin, home)
        self.assertIn("VUSK.CFG の更新を行います.".encode(), session.raw)
        self.assertEqual(self.bytes_of(os.path.join(prefix_bin, "VUSK.CFG")), old)
        self.assertSameBytes(TOOL_CONFIG, self.bytes_of(os.path.join(home, ".config", "vusk", "VUSK.CFG")))
        self.vusk = os.path.join(prefix_bin, "vusk")
        again = self.run_vusk("-C", "abcd", user=ORDINARY_USER, cwd=home, HOME=home, XDG_CONFIG_HOME="")
        self.assertEqual(again.returncode, 0, again.stdout[-300:])
        self.assertNotIn(cp932("VUSK.CFG の更新を行います."), again.stdout)
        self.assertIn(TOOL_CONFIG_READ + b"Z:" + home.replace("/", "\\").encode() +
                      b"\\.config\\vusk\\VUSK.CFG", again.stdout)

    def test_first_and_second_run_of_an_ordinary_user(self):
        prefix_bin, home = self.install()
        self.answer_questions(prefix_bin, home)
        config = os.path.join(home, ".config", "vusk", "VUSK.CFG")
        self.assertSameBytes(TOOL_CONFIG, self.bytes_of(config))
        for directory in (os.path.dirname(config), os.path.dirname(os.path.dirname(config))):
            st = os.stat(directory)
            self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (ORDINARY_USER, 0o700), directory)
        self.assertEqual(os.listdir(prefix_bin), ["vusk"])
        # The next run finds it and asks nothing (a question would meet the end of input).
        again = self.run_vusk("-C", "abcd", user=ORDINARY_USER, cwd=home, HOME=home, XDG_CONFIG_HOME="")
        self.assertEqual(again.returncode, 0, again.stdout[-300:])
        self.assertIn(TOOL_CONFIG_READ + b"z:" + home.lower().replace("/", "\\").encode() +
                      b"\\.config\\vusk\\vusk.cfg", again.stdout)


if __name__ == "__main__":
    run_tests(2)
