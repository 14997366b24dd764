"""Plumbing shared by the end-to-end tests of the editor: a scratch DOS drive
with the two configuration files, the real program on a pseudo-terminal,
keys typed as a terminal sends them, and the screen read back through a
terminal emulator (pyte).

Rows are compared as the emulator shows them, with trailing ASCII blanks
dropped (a trailing full-width blank, as in "する　", stays).
"""
import fcntl
import os
import re
import select
import shutil
import stat
import struct
import tempfile
import termios
import time
import unicodedata

import pyte

from settings_source import TOOL_CONFIG, text_lines

COLUMNS, ROWS = 80, 25

UP, DOWN, RIGHT, LEFT = b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D"
RET, DEL = b"\r", b"\x7f"

# C: is the scratch directory; the macros live in C:\MAC.
HVQ_CFG_LINES = ["; terminal settings", "senddirectory   c:\\up", "macrodirectory  c:\\mac"]

TITLE = " " * 14 + "Vusk Utility    version 2.7"

# The 40-byte labels of items 1 to 35, as they stand on the screen.
LABELS = {
    1: "  1. [ ログファイル名ヘッダ  (必須) ] : ",
    2: "  2. [ テキストディレクトリ  (必須) ] : ",
    3: "  3. [ 処理中のメモの内容           ] : ",
    4: "  4. [ 処理後のメモの内容           ] : ",
    5: "  5. [ メール自動受信 (Text&Binary) ] : ",
    6: "  6. [ メール受信後削除             ] : ",
    7: "  7. [ メッセージボード未読処理     ] : ",
    8: "  8. [ ファイルボード新規検索       ] : ",
    9: "  9. [ FreePost記録処理             ] : ",
    10: " 10. [ アクセスログを記録           ] : ",
    11: " 11. [ オートログイン               ] : ",
    12: " 12. [ オートログオフ               ] : ",
    13: " 13. [ ログオフ待機時のログクローズ ] : ",
    14: " 14. [ ボードリストの作成・更新     ] : ",
    15: " 15. [ 巡回ボード設定 (要BoardList) ] : ",
    16: " 16. [ ユーザーリストの記録         ] : ",
    17: " 17. [ プロフィールの記録           ] : ",
    18: " 18. [ 転送処理ファイル名           ] : ",
    19: " 19. [ Simfile の処理               ] : ",
    20: " 20. [ Genfile の処理               ] : ",
    21: " 21. [ Padfile の処理               ] : ",
    22: " 22. [ Txtfile の処理               ] : ",
    23: " 23. [ バックログ記録の禁止         ] : ",
    24: " 24. [ 処理中の画面表示を停止       ] : ",
    25: " 25. [ アクセス毎ログ               ] : ",
    26: " 26. [ 受信メールを分割記録         ] : ",
    27: " 27. [ ファイル新規検索を分割記録   ] : ",
    28: " 28. [ FreePostを分割記録           ] : ",
    29: " 29. [ アクセスログを分割記録       ] : ",
    30: " 30. [ 電報の自動返信処理           ] : ",
    31: " 31. [ リバース接続                 ] : ",
    32: " 32. [ 外部マクロ起動               ] : ",
    33: " 33. [ 終了時に他のマクロに移行     ] : ",
    34: " 34. [ アップロードプロトコル       ] : ",
    35: " 35. [ ダウンロードプロトコル       ] : ",
}
ON, OFF = "する　", "しない"

# Prompt area texts (rows 22 and 23), trailing blanks dropped.
MOVE_HELP = "        [↑][↓][8][2]: 移動  [←][→][4][6]: ページ切替"
FIRST_PAGE_HELP = [MOVE_HELP, "        [RET][SPACE]: 変更  [Q]: 終了"]
PAGE_HELP = [MOVE_HELP, "        [RET][SPACE]: 変更  [Q]: 戻る"]  # Second page and board list.
MACRO_HELP = ["        [↑][↓][8][2]: 移動  [RET][SPACE]: 追加・変更",
              "        [I]: 挿入  [D]: 削除  [Q]: 戻る"]
END_QUESTION = ["              設定を終了しますか？ ( Yes / No )", ""]
SAVE_QUESTION = ["              設定結果を保存しますか？ ( Yes / No )", ""]
INPUT_PROMPT = "    入力 >"


def input_hint(limit, label):
    return "     [ 半角 %d 文字までで、%sを入力してください。]" % (limit, label)


def show(rows):
    return "\n".join("%2d|%s" % (i + 1, row) for i, row in enumerate(rows))


def hexdump(data):
    return "\n".join("%04x  %s  %s" % (i, data[i:i + 16].hex(" "),
                                       "".join(chr(b) if 32 <= b < 127 else "." for b in data[i:i + 16]))
                     for i in range(0, len(data), 16))


class Checks:
    """The failures of one scenario of a test case, collected so that one
    run reports every difference it saw; leaving the block fails the test
    with all of them:

        with Checks(self) as checks:
            checks.rows("first page", FIRST_PAGE, term.rows())
    """

    def __init__(self, test):
        self.test = test
        self.failures = []

    def __enter__(self):
        return self

    def __exit__(self, *ending):
        if self.failures:
            self.test.fail("%d of the checks failed:\n%s" % (len(self.failures), "\n".join(
                "FAIL: " + failure for failure in self.failures)))

    def check(self, condition, message):
        if not condition:
            self.failures.append(message() if callable(message) else message)
        return condition

    def rows(self, name, expected, actual, only=None):
        """Row by row; only: the row numbers (from 1) to compare."""
        numbers = only or range(1, ROWS + 1)
        bad = ["  row %2d expected %r\n         got      %r" % (n, expected[n - 1], actual[n - 1])
               for n in numbers if expected[n - 1] != actual[n - 1]]
        self.check(not bad, lambda: "%s differs:\n%s\nscreen:\n%s" % (name, "\n".join(bad), show(actual)))

    def bytes_equal(self, name, expected, actual):
        self.check(expected == actual, lambda: "%s differs\nexpected:\n%s\ngot:\n%s" % (
            name, hexdump(expected), hexdump(actual if actual is not None else b"")))


def pc98_row(line, columns):
    """A row as the PC-98 shows it. The cell after a double-width character
    holds "", so joining the cells gives the text as shown (pyte's own
    display trips over a stub left alone when a wide character is
    overwritten); a pair that the terminal draws one column wide (East Asian
    ambiguous width) is followed by the blank that makes its two columns,
    which belongs to it."""
    text, x = [], 0
    while x < columns:
        data = line[x].data
        text.append(data)
        narrow_pair = len(data) == 1 and unicodedata.east_asian_width(data) == "A" and ord(data) > 0x7F
        x += 2 if narrow_pair and x + 1 < columns and line[x + 1].data == " " else 1
    return "".join(text).rstrip(" ")


def screen(rows_by_number):
    """A whole expected screen from {row number: text}; other rows empty."""
    rows = [""] * ROWS
    for number, text in rows_by_number.items():
        rows[number - 1] = text
    return rows


class Drive:
    """A scratch directory mapped as drive C:, holding VUSK.CFG, HVQ.CFG and
    the macro directory MAC."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vusk-e2e-")
        self.mac = os.path.join(self.root, "mac")
        os.mkdir(self.mac)
        self.write("VUSK.CFG", TOOL_CONFIG)
        self.write("HVQ.CFG", text_lines(HVQ_CFG_LINES))

    def write(self, relative, data, mode=0o644):
        path = os.path.join(self.root, relative)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        # An old time stamp, so that a rewrite shows even within one second.
        os.utime(path, ns=(978307200 * 10**9, 978307200 * 10**9))
        return path

    def read(self, relative):
        try:
            with open(os.path.join(self.root, relative), "rb") as f:
                return f.read()
        except OSError:
            return None

    def mode(self, relative):
        return stat.S_IMODE(os.stat(os.path.join(self.root, relative)).st_mode)

    def snapshot(self):
        """Every file below the root: bytes, mtime and mode."""
        state = {}
        for directory, _, names in os.walk(self.root):
            for name in names:
                path = os.path.join(directory, name)
                info = os.stat(path)
                with open(path, "rb") as f:
                    state[os.path.relpath(path, self.root)] = (f.read(), info.st_mtime_ns, info.st_mode)
        return state

    def environment(self):
        return {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm",
                "HOME": self.root, "VUSK_DRIVE_C": self.root}

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *ending):
        self.remove()


class Terminal:
    """A program on a fresh pseudo-terminal of the given size, its screen
    read back from pyte's cells. It runs in drive's root with drive's
    environment, or in cwd with env (None: this process's environment). The
    test keeps the slave side open, so that the terminal modes can be read
    at any time and the output stays readable after the program has ended.
    answer: whether the terminal answers cursor-position requests at once,
    as pyte computes them; a test that answers late or never passes False
    and finds the requests counted in position_requests."""

    def __init__(self, program, args, drive=None, columns=COLUMNS, rows=ROWS, env=None, cwd=None,
                 answer=True):
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.position_requests = 0
        self.screen.write_process_input = self.answer_request if answer else self.count_request
        self.raw = bytearray()  # Everything the terminal received.
        self.after_key = []     # Checks run after every key.
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.initial_modes = termios.tcgetattr(self.slave)
        if drive is not None:
            env = drive.environment() if env is None else env
            cwd = drive.root if cwd is None else cwd
        env = dict(os.environ) if env is None else env
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                os.close(self.master)
                os.close(self.slave)
                if cwd is not None:
                    os.chdir(cwd)
                os.execve(program, [program] + list(args), env)
            finally:
                os._exit(127)
        self.status = None

    def answer_request(self, data):
        """Answers a cursor position request as a terminal does."""
        self.position_requests += 1
        os.write(self.master, data.encode())

    def count_request(self, data):
        self.position_requests += 1

    # Output.
    def pump(self, seconds):
        """Reads output for up to seconds; returns early once nothing is waiting."""
        deadline = time.monotonic() + seconds
        got = False
        while True:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.master], [], [], max(0.0, left))
            if not ready:
                return got
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return got
            if not data:
                return got
            got = True
            self.raw += data
            self.stream.feed(data)

    def settle(self, quiet=0.04, limit=2.0):
        """Reads until nothing has come for quiet seconds (at most limit)."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], quiet)
            if not ready or not self.pump(0):
                return

    def rows(self):
        return [pc98_row(self.screen.buffer[y], self.screen.columns) for y in range(self.screen.lines)]

    def row(self, number):
        return self.rows()[number - 1]

    def wait_for(self, predicate, seconds=5.0):
        deadline = time.monotonic() + seconds
        while True:
            if predicate(self.rows()):
                return True
            if time.monotonic() >= deadline:
                return False
            self.pump(0.02)

    def wait_output(self, expected, seconds=5.0):
        """Reads until the output holds the bytes expected (a str in UTF-8)."""
        if isinstance(expected, str):
            expected = expected.encode()
        deadline = time.monotonic() + seconds
        while expected not in self.raw:
            if time.monotonic() > deadline:
                raise AssertionError("no %r in output %r" % (expected, bytes(self.raw[-400:])))
            self.pump(0.05)

    def wait_until(self, condition, seconds=5.0):
        """Reads until condition() holds; fails the test when it does not."""
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("condition not met; output %r" % bytes(self.raw[-400:]))
            self.pump(0.02)

    def wait_row(self, number, text, seconds=5.0):
        return self.wait_for(lambda rows: rows[number - 1] == text, seconds)

    def reversed_cells(self, row, first_column, width):
        """Whether columns first_column .. first_column + width - 1 of row
        (all counted from 1) are in reverse video."""
        line = self.screen.buffer[row - 1]
        return all(line[c].reverse for c in range(first_column - 1, first_column - 1 + width))

    # Input.
    def key(self, data):
        """One key, alone: the program reads it before the next one comes."""
        os.write(self.master, data)
        self.settle()
        for check in self.after_key:
            check()

    def send(self, data):
        """Bytes (or a str in UTF-8) as they come, nothing waited for."""
        os.write(self.master, data.encode() if isinstance(data, str) else data)

    def keys(self, *keys):
        for k in keys:
            self.key(k)

    def send_split(self, *parts, pause=0.06):
        """Bytes as a slow link delivers them: each part alone, with a pause
        between them (by default shorter than the 100 ms a lone ESC waits)."""
        for n, part in enumerate(parts):
            if n:
                time.sleep(pause)
            os.write(self.master, part)
        self.settle()

    def modes(self):
        return termios.tcgetattr(self.slave)

    def type_line(self, text, seconds=5.0):
        """Answers an input line once the program shows its prompt."""
        self.wait_for(lambda rows: rows[22].startswith(INPUT_PROMPT), seconds)
        os.write(self.master, text.encode("utf-8") + RET)
        self.settle()
        for check in self.after_key:
            check()

    # End.
    def running(self):
        """False once the program has ended; its exit status is then in status
        (a signal's as its negative number)."""
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status is None

    def signal(self, number):
        os.kill(self.pid, number)

    def wait_exit(self, seconds=5.0):
        """The exit status once the program has ended; None (and the program
        killed) when it did not end in time."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.pump(0.02)
            if not self.running():
                self.settle(0.02, 0.5)
                return self.status
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        return None

    def modes_restored(self):
        return self.modes() == self.initial_modes

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, 9)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        os.close(self.master)
        os.close(self.slave)

    def __enter__(self):
        return self

    def __exit__(self, *ending):
        self.close()


def check_clean_end(checks, term, name):
    """Exit code 0, screen cleared, cursor shown, terminal modes restored."""
    status = term.wait_exit()
    checks.check(status == 0, "%s: exit status %r, expected 0\n%s" % (name, status, show(term.rows())))
    checks.check(not term.screen.cursor.hidden, "%s: the cursor stayed hidden" % name)
    checks.check(term.modes_restored(), "%s: the terminal modes were not restored" % name)
    return status


def board_line(name, mark):
    """One line of the board list: a blank, the name padded to 48 bytes,
    " : " and the mark (at column 53)."""
    return " " + name + " " * (48 - len(name.encode("cp932"))) + " : " + ("検索する　" if mark else "検索しない")


MADE_AT = re.compile(rb"; Made at \d{4}/\d\d/\d\d \d\d:\d\d:\d\d")
