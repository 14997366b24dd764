#!/usr/bin/env python3
"""The real program on a pseudo-terminal of 80x25 in the C.UTF-8 locale: the
first settings page as a user sees it, read back through a terminal emulator
(pyte) and compared row by row; then leaving without saving.

Usage: editor_screen.py PATH_TO_VUSK
"""
import fcntl
import os
import select
import struct
import sys
import tempfile
import termios
import time

import pyte

COLUMNS, ROWS = 80, 25

VUSK_CFG = "; Vusk.exe version 2.7\r\nmachine\t\tPC98\r\nkey_left\t8\r\nkey_right\t12\r\nkey_up\t\t11\r\nkey_down\t10\r\n"
HVQ_CFG = "senddirectory   c:\\hvq\\up\\\r\nmacrodirectory  c:\\hvq\\mac\\\r\n"

LABELS = [
    "  1. [ ログファイル名ヘッダ  (必須) ] : ",
    "  2. [ テキストディレクトリ  (必須) ] : ",
    "  3. [ 処理中のメモの内容           ] : ",
    "  4. [ 処理後のメモの内容           ] : ",
    "  5. [ メール自動受信 (Text&Binary) ] : ",
    "  6. [ メール受信後削除             ] : ",
    "  7. [ メッセージボード未読処理     ] : ",
    "  8. [ ファイルボード新規検索       ] : ",
    "  9. [ FreePost記録処理             ] : ",
    " 10. [ アクセスログを記録           ] : ",
    " 11. [ オートログイン               ] : ",
    " 12. [ オートログオフ               ] : ",
    " 13. [ ログオフ待機時のログクローズ ] : ",
    " 14. [ ボードリストの作成・更新     ] : ",
    " 15. [ 巡回ボード設定 (要BoardList) ] : ",
    " 16. [ ユーザーリストの記録         ] : ",
    " 17. [ プロフィールの記録           ] : ",
]
# New settings: memos of their own, items 7 and 11 on.
VALUES = ["", "c:\\hvq\\up\\", "自動運転中です by Vusk", "どうも～ (^^)/~"] + [
    "する　" if item in (7, 11) else "しない" for item in range(5, 18)
]
HELP = [
    "        [↑][↓][8][2]: 移動  [←][→][4][6]: ページ切替",
    "        [RET][SPACE]: 変更  [Q]: 終了",
]
END_QUESTION = "              設定結果を保存出来ませんが、"


def expected_first_page():
    rows = [""] * ROWS
    rows[0] = " " * 14 + "Vusk Utility    version 2.7"
    for i, (label, value) in enumerate(zip(LABELS, VALUES)):
        rows[2 + i] = (label + value).rstrip()
    rows[21], rows[22] = HELP
    return rows


class Terminal:
    def __init__(self, program, directory):
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.pid, self.fd = os.forkpty()
        if self.pid == 0:
            os.chdir(directory)
            env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                   "TERM": "xterm", "HOME": directory}
            os.execve(program, [program], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.status = None

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                return
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.stream.feed(data)

    def wait_for(self, predicate, seconds=5.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.pump(0.05)
            if predicate(self.rows()):
                return True
        return False

    def rows(self):
        return [line.rstrip() for line in self.screen.display]

    def send(self, keys):
        os.write(self.fd, keys)
        time.sleep(0.1)  # Keys of their own, not one group.

    def wait_exit(self, seconds=5.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.pump(0.05)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
        os.kill(self.pid, 9)
        return None


def show(rows):
    return "\n".join("%2d|%s" % (i + 1, row) for i, row in enumerate(rows))


def reversed_cells(screen, row, first, last):
    return all(screen.buffer[row][column].reverse for column in range(first, last))


def main():
    program = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        for name, text in (("VUSK.CFG", VUSK_CFG), ("HVQ.CFG", HVQ_CFG)):
            with open(os.path.join(directory, name), "w", newline="") as f:
                f.write(text)
        before = sorted(os.listdir(directory))
        term = Terminal(program, directory)
        expected = expected_first_page()
        if not term.wait_for(lambda rows: rows[22] == HELP[1]):
            failures.append("the first page did not appear:\n" + show(term.rows()))
        else:
            term.pump(0.2)
            actual = term.rows()
            for number, (want, got) in enumerate(zip(expected, actual), start=1):
                if want != got:
                    failures.append("row %d:\n  expected %r\n  got      %r" % (number, want, got))
            if not reversed_cells(term.screen, 0, 0, COLUMNS):
                failures.append("the title bar is not in reverse video across 80 columns")
            if not reversed_cells(term.screen, 2, 40, 48):
                failures.append("item 1 is not highlighted at columns 41 to 48")
            if reversed_cells(term.screen, 3, 40, 41):
                failures.append("item 2 is highlighted as well")
            if term.screen.cursor.hidden is False:
                failures.append("the cursor is visible while the page is shown")

            term.send(b"2")
            term.pump(0.3)
            if not reversed_cells(term.screen, 3, 40, 40 + len(VALUES[1])):
                failures.append("down did not highlight item 2")
            if reversed_cells(term.screen, 2, 40, 48):
                failures.append("down left item 1 highlighted")

            term.send(b"q")
            if not term.wait_for(lambda rows: rows[21] == END_QUESTION):
                failures.append("no end question:\n" + show(term.rows()))
            term.send(b"y")
        status = term.wait_exit()
        if status != 0:
            failures.append("exit status %r, expected 0" % status)
        if any(term.rows()):
            failures.append("the screen was not cleared at the end:\n" + show(term.rows()))
        if term.screen.cursor.hidden:
            failures.append("the cursor stayed hidden")
        if sorted(os.listdir(directory)) != before:
            failures.append("files changed without saving: %r" % sorted(os.listdir(directory)))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
