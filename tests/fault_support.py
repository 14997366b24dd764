"""Shared by the fault and security tests: a fresh machine per test (the
terminal's directories on drive C:, VUSK.CFG and HVQ.CFG in the current
directory, a settings file «abcd.mac» in the macro directory), runs of the
real program, and the program's messages as bytes.

Every test script is run as: script.py <vusk> <fault_write_shim.so>."""
import os
import re
import platform
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from settings_source import TOOL_CONFIG, settings_file

VUSK = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"
SHIM = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""
# The write shim goes in through LD_PRELOAD, and the limits are read from
# /proc: Linux only.
linux_only = unittest.skipUnless(platform.system() == "Linux", "LD_PRELOAD shim and /proc are Linux's")

PASSWORD = b"Pw9#kQz!"


# Tests that play other users (setpriv, chown) run as root.
needs_root = unittest.skipUnless(os.geteuid() == 0, "needs root to act as other users through setpriv (CI runs it as root)")


def cp932(text):
    return text.encode("cp932")


def lines(*texts):
    return b"".join(cp932(t) if isinstance(t, str) else t for t in texts).replace(b"\n", b"\r\n")


SETTINGS_CANNOT_WRITE = lines("\a設定結果を書き込めません.\n原因がどこかにないか調べて下さい.\n")
BINARY_CANNOT_CREATE = lines("\a設定ファイルを作成出来ません.\n原因がどこかにないか調べて下さい.\n")
KEYBOARD_CLOSED = lines("\aError: キー入力が終わりました (標準入力が閉じられています).\n")
SETTINGS_CANNOT_OPEN = lines("\n\aError: 設定ファイルソースを読み込めません.\n")
TOOL_CONFIG_CANNOT_OPEN = lines("\n\aError: VUSK.CFG をオープン出来ません.\n")
LOG_CANNOT_OPEN = lines("\n\aError: ログを読み込めません.\n")
REFUSED_FOREIGN_LINK = lines("他のユーザーのシンボリックリンクを経由するため、書き込みを中止しました.\n")
REFUSED_FOREIGN_FILE = lines("他のユーザーのファイルのため、書き込みを中止しました.\n")
REFUSED_READ_ONLY = lines("読み込み専用のファイルのため、書き込みを中止しました.\n")
REFUSED_FOREIGN_VARIANT = lines("大文字・小文字だけが異なる他のユーザーのファイルがあるため、書き込みを中止しました.\n")
ERROR_TAIL = b"\b\b\b\bError\r\n"
# The host's line after a failure message: the file in DOS form, then the
# host path it stood for.
FILE_NAMED = re.compile(re.escape(cp932("ファイル ")) + rb"(.*) " + re.escape(cp932("はホストの ")) + rb"(.*) " +
                        re.escape(cp932("です.")) + rb"\r\n\Z")
COMPLETED_TAIL = b"\b\b\b\bCompleted\r\n"


def board_log(count):
    """A log of count lines, each a board list's line of one of boards 1 to 30."""
    return b"".join(b"%4d: 00000000 a board of the log\r\n" % (n % 30 + 1) for n in range(count))


# What a user's file sets: the writer's variables without the unused ones.
USER_VARIABLES = ["x", "y", "z", "A", "B", "C", "I", "P", "k", "L", "M", "J"]


USER_BOARDS = [(True, b"  12: General"), (False, b"  13: Chat")]


def settings_source(header=b"abcd", memo=b"memo", password=PASSWORD, others=None, boards=USER_BOARDS):
    """A settings file as a user keeps it (the program's own layout);
    others: more variables and their values."""
    values = {"x": header, "y": b"c:\\\\hvq\\\\text\\\\", "z": b"AI BN YY ZY", "A": memo, "B": b"after",
              "I": b"myid", "P": password, "L": b"sub.mac", "J": b"TEL"}
    values.update(others or {})
    return settings_file(values, boards, name=header, variables=USER_VARIABLES)


# What a user types at the VUSK.CFG questions to get TOOL_CONFIG: the
# machine, then the four arrow keys.
TOOL_CONFIG_ANSWERS = b"1\x08\x0c\x0b\x0a"


class Machine(unittest.TestCase):
    """A fresh directory tree per test: <root>/work is the current
    directory, <root>/c is drive C:, c:\\hvq\\mac the macro directory."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vusk-fault-")
        self.addCleanup(self.remove_root)
        self.work = os.path.join(self.root, "work")
        self.drive = os.path.join(self.root, "c")
        self.mac = os.path.join(self.drive, "hvq", "mac")
        os.makedirs(self.work)
        os.makedirs(self.mac)
        # A copy of the program of its own, so that its directory (searched
        # for VUSK.CFG, and where a new one is created) is the test's.
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        self.vusk = os.path.join(self.bin, "vusk")
        shutil.copy2(VUSK, self.vusk)
        # The shim in the tree too, as the users that the tests play must load it
        # even when the checkout lies in a directory only its owner enters.
        self.shim = os.path.join(self.root, "shim", os.path.basename(SHIM)) if SHIM else ""
        if SHIM:
            os.makedirs(os.path.dirname(self.shim))
            shutil.copy2(SHIM, self.shim)
        self.put(os.path.join(self.work, "VUSK.CFG"), TOOL_CONFIG)
        self.put(os.path.join(self.work, "HVQ.CFG"),
                 b"senddirectory  c:\\hvq\\up\r\nmacrodirectory c:\\hvq\\mac\r\n")
        self.settings_path = os.path.join(self.mac, "abcd.mac")
        self.put(self.settings_path, settings_source(), 0o600)

    def remove_root(self):
        for where, dirs, _ in os.walk(self.root):
            for d in dirs:
                try:
                    os.chmod(os.path.join(where, d), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.root, ignore_errors=True)

    @staticmethod
    def put(path, data, mode=None):
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)

    @staticmethod
    def bytes_of(path):
        with open(path, "rb") as f:
            return f.read()

    def user_tool_config(self):
        """Where the program creates a VUSK.CFG it asked for (see env)."""
        return os.path.join(self.root, "config", "vusk", "VUSK.CFG")

    def env(self, **extra):
        # A sanitizer build lets the shim be preloaded before its runtime.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        # A VUSK.CFG the program creates stays inside the test's tree.
        env = dict(os.environ, LC_ALL="C", VUSK_DRIVE_C=self.drive, PATH="/usr/bin:/bin", ASAN_OPTIONS=asan,
                   XDG_CONFIG_HOME=os.path.join(self.root, "config"))
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def run_vusk(self, *args, stdin=b"", file_limit=None, preload=False, timeout=20, user=None,
                 groups=(), cwd=None, **extra):
        """user: run as that user id (its group id alike), in the given
        supplementary groups only."""
        env = self.env(**extra)
        if preload:
            if platform.system() != "Linux":
                raise unittest.SkipTest("the write shim is preloaded the Linux way")
            env["LD_PRELOAD"] = self.shim

        def limit():
            if file_limit is not None:
                import resource
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, resource.RLIM_INFINITY))
        command = [self.vusk] + list(args)
        if user is not None:
            membership = ["--groups=" + ",".join(map(str, groups))] if groups else ["--clear-groups"]
            command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user] + membership + command
        return subprocess.run(command, input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=cwd or self.work, env=env,
                              preexec_fn=limit, timeout=timeout)

    def open_to_others(self):
        """Lets other users reach the test's tree (mkdtemp makes it private)."""
        os.chmod(self.root, 0o755)

    def mac_entries(self):
        return sorted(os.listdir(self.mac))

    def snapshot(self, directory):
        """Name -> (bytes, mode) of every entry of directory."""
        out = {}
        for name in os.listdir(directory):
            path = os.path.join(directory, name)
            st = os.lstat(path)
            out[name] = (self.bytes_of(path) if stat.S_ISREG(st.st_mode) else None, stat.S_IMODE(st.st_mode))
        return out

    def assertFailedOn(self, output, message, host_path=None, what=""):
        """output ends with message and then the line that names the file
        (as host_path, when given)."""
        named = FILE_NAMED.search(output)
        self.assertIsNotNone(named, "%s: no line names the file: %r" % (what, output[-300:]))
        self.assertSameBytes(message, output[named.start() - len(message):named.start()], what)
        if host_path is not None:
            self.assertEqual(named.group(2), host_path.encode(), what)

    def assertSameBytes(self, expected, actual, what=""):
        if expected != actual:
            self.fail("%s: bytes differ\n--- expected:\n%r\n--- actual:\n%r" % (what, expected, actual))
