#!/usr/bin/python3
"""README's first run, end to end, as README itself gives it: the commands of
its steps run in a shell with the example drive, the editor on a terminal,
the <kbd> keys of each step typed in order, the screens compared with
README's pictures, then the written files and the command-line import of
the same section. Nothing of the walk-through is written down twice, so the
prose cannot drift from what is tested.

Usage: walkthrough.py <vusk> <source-dir> [--print]
  --print  prints the screens as the program draws them, for README,
           instead of comparing them with README's; every other check runs.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests  # noqa: E402
from pty_screen import DOWN, LEFT, RET, RIGHT, UP, Checks, Terminal, show  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"
SOURCE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "."
PRINTING = "--print" in sys.argv[3:]

SECTION = "## A first run with the examples"
PAGES_SECTION = "## The editor's pages"
ITEMS_SECTION = "## The 35 settings items"
KEYS = {"←": LEFT, "→": RIGHT, "↑": UP, "↓": DOWN, "RET": RET, "SPACE": b" "}


def key_bytes(name):
    """What the terminal sends for a key as README names it."""
    if name in KEYS:
        return KEYS[name]
    if len(name) == 1 and " " < name < "\x7f":
        return name.encode("ascii")
    raise AssertionError("README names the key %r, which this test cannot type" % name)


def readme_section(source, title):
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.find(title + "\n")
    if start < 0:
        raise AssertionError("README.md has no section %r" % title)
    end = text.find("\n## ", start + len(title))
    return text[start:end if end >= 0 else len(text)]


def screen_in(text, name):
    """The rows of the text block after the marker <!-- screen: name -->."""
    match = re.search(r"^( *)<!-- screen: %s -->\n *```text\n(.*?)\n *```" % re.escape(name), text, re.S | re.M)
    if not match:
        return None
    indent = len(match.group(1))
    return [row[indent:] for row in match.group(2).split("\n")]


def keys_in(text):
    """The <kbd> keys of a text, in order; «<kbd>↓</kbd> 14 times» is 14 of them."""
    keys = []
    for name, times in re.findall(r"<kbd>(.*?)</kbd>(?: (\d+) times)?", text):
        keys += [key_bytes(name)] * int(times or 1)
    return keys


class Walkthrough:
    """README's section cut into what the test needs."""

    def __init__(self, source):
        self.text = readme_section(source, SECTION)
        self.steps = re.split(r"^\d+\. ", self.text.split("\n\n1. ", 1)[1], flags=re.M)
        self.steps[-1], _, self.after_steps = self.steps[-1].partition("\n\n" + "The same import")

    def commands(self, step):
        """The shell lines of a step's code blocks (indented, outside the screens)."""
        body = re.sub(r"```text\n.*?```", "", self.steps[step - 1], flags=re.S)
        return [line.strip() for line in body.split("\n") if line.startswith(" " * 7)]

    def keys(self, step):
        return keys_in(self.steps[step - 1])

    def direct_import(self):
        lines = [line.strip() for line in self.after_steps.split("\n") if line.startswith("    vusk ")]
        return lines[0] if lines else None

    def screen(self, name):
        return screen_in(self.text, name)


class EditorPages:
    """README's section of the editor's pages: the keys before each screen,
    the screens and the table that gives each item's English."""

    SCREENS = ("second-page", "macro-list")

    def __init__(self, source):
        self.text = readme_section(source, PAGES_SECTION)
        self.items = dict((int(n), what.strip()) for n, what in
                          re.findall(r"^\| (\d+) \|(.*)\|.*\|$", readme_section(source, ITEMS_SECTION), re.M))

    def keys(self, name):
        """The keys from the screen before this one (or the start) to it."""
        at = self.text.find("<!-- screen: %s -->" % name)
        before = self.text.rfind("<!-- screen: ", 0, at)
        return keys_in(self.text[before + 1 if before >= 0 else 0:at])

    def screen(self, name):
        return screen_in(self.text, name)

    def glosses(self):
        """(item, text on the page, English) of the table after the second page."""
        return [(int(n), page.strip(), english.strip()) for n, page, english in
                re.findall(r"^\| (\d+) \| ([^|]+) \| ([^|]+) \|$", self.text, re.M)]


class Sandbox:
    """A scratch home directory for README's commands, which start in the
    source directory (step 1 copies examples/c from there), with the program
    on PATH as `vusk`."""

    def __init__(self, program, source):
        self.base = tempfile.mkdtemp(prefix="vusk-walk-")
        self.root = source  # Where the shell starts.
        self.hvq = os.path.join(self.base, "pc98", "hvq")  # Where step 1 leads.
        self.bin = os.path.join(self.base, "bin")
        os.mkdir(self.bin)
        os.symlink(program, os.path.join(self.bin, "vusk"))

    def environment(self):
        return {"PATH": self.bin + ":/usr/bin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                "TERM": "xterm", "HOME": self.base}

    def read(self, relative):
        try:
            with open(os.path.join(self.hvq, relative), "rb") as f:
                return f.read()
        except OSError:
            return b""

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *ending):
        self.remove()


def script(*lines):
    """README's shell lines as one script that stops at the first failure."""
    return "set -e\n" + "\n".join(lines) + "\n"


def started(checks, term, what, predicate):
    """Waits for a screen; when it does not come, says why, loudly."""
    if term.wait_for(predicate):
        return True
    pid, status = os.waitpid(term.pid, os.WNOHANG)
    if pid:
        term.status = os.waitstatus_to_exitcode(status)  # Reaped: close() must not kill it.
        ended = "the program ended with exit code %d" % term.status
    else:
        ended = "the program is still running"
    checks.check(False, "%s never came (%s); output %r\nscreen:\n%s" % (what, ended, bytes(term.raw[-400:]),
                                                                       show(term.rows())))
    return False


def check_saved_files(checks, sandbox, before, name):
    written = sandbox.read("mac/smpl.mac").decode("cp932")
    checks.check(written and written != before, "%s: smpl.mac was rewritten" % name)
    boards = [line for line in written.split("\r\n") if line.startswith((";o", ";x"))]
    checks.check([b[:6] for b in boards] == [";o   1", ";x   2", ";o   3", ";x   4", ";x  12"],
                 "%s: the board list kept the marks of boards 1 to 3, dropped board 9 and added 4 and 12: %r"
                 % (name, boards))
    checks.check('    $W = "   1    3 "' in written, "%s: the patrolled boards reach $W" % name)
    checks.check('    $L = "mail.mac;news.mac"' in written, "%s: the external macros are kept" % name)
    checks.check(sandbox.read("mac/smpl.MBC")[:4] == b"\x1f\x1c\x22\x00", "%s: smpl.MBC is a binary macro" % name)
    mbc = os.path.join(sandbox.hvq, "mac/smpl.MBC")
    checks.check(os.path.exists(mbc) and os.stat(mbc).st_mode & 0o777 == 0o600,
                 "%s: the new binary macro is private to its owner" % name)


def editor_run(checks, walk, program, source):
    """Steps 1 to 4 on a terminal, then the saved files; the screens shown."""
    setup, start = walk.commands(1), walk.commands(2)
    checks.check(len(start) == 1 and start[0].startswith("vusk "), "step 2 gives one vusk command: %r" % start)
    checks.check(walk.keys(2) == [] and walk.keys(3) and walk.keys(4), "steps 3 and 4 give the keys")
    screens = {}
    with Sandbox(program, source) as sandbox:
        before = None
        with Terminal("/bin/bash", ["-c", script(*setup) + start[0]], sandbox) as term:
            if started(checks, term, "the first page", lambda rows: rows[2].startswith("  1. [")):
                before = sandbox.read("mac/smpl.mac").decode("cp932")
                screens["first-page"] = term.rows()
                term.keys(*walk.keys(3))
                if started(checks, term, "the board list", lambda rows: "雑談ボード" in rows[2]):
                    screens["board-list"] = term.rows()
                    term.keys(*walk.keys(4))
                    status = term.wait_exit()
                    checks.check(status == 0, "after step 4's keys the run ends with exit code 0, not %r\n%s"
                                 % (status, show(term.rows())))
        if before is not None:
            check_saved_files(checks, sandbox, before, "the editor run")
            for command in walk.commands(4):
                shown = subprocess.run(["/bin/bash", "-c", "set -o pipefail\n" + command], cwd=sandbox.hvq,
                                       env=sandbox.environment(), capture_output=True)
                checks.check(shown.returncode == 0 and shown.stdout.strip(),
                             "step 4's %r works: %r" % (command, shown))
    return screens


def direct_run(checks, walk, program, source):
    """The command-line import of the same section, after step 1."""
    command = walk.direct_import()
    if not checks.check(command is not None, "README gives the import without the editor"):
        return
    with Sandbox(program, source) as sandbox:
        done = subprocess.run(["/bin/bash", "-c", script(*walk.commands(1)) + command], cwd=source,
                              env=sandbox.environment(), stdin=subprocess.DEVNULL, capture_output=True)
        checks.check(done.returncode == 0, "%r ends with exit code 0: %r" % (command, done))
        check_saved_files(checks, sandbox, open(os.path.join(source, "examples/c/hvq/mac/smpl.mac"), "rb")
                          .read().decode("cp932"), command)


def pages_run(checks, walk, pages, program, source):
    """`vusk smpl` after step 1, the keys of the pages section typed up to
    each of its screens."""
    waits = {"second-page": lambda rows: rows[2].startswith(" 18. ["),
             "macro-list": lambda rows: "外部マクロ 1" in rows[2]}
    screens = {}
    with Sandbox(program, source) as sandbox:
        with Terminal("/bin/bash", ["-c", script(*walk.commands(1)) + "vusk smpl"], sandbox) as term:
            if not started(checks, term, "the first page", lambda rows: rows[2].startswith("  1. [")):
                return screens
            for name in pages.SCREENS:
                keys = pages.keys(name)
                checks.check(keys, "README gives the keys to the %s screen" % name)
                term.keys(*keys)
                if not started(checks, term, "the %s screen" % name, waits[name]):
                    break
                term.settle()
                screens[name] = term.rows()
    return screens


def check_glosses(checks, pages, second_page):
    """Each item of the second page has its row in the table, with the text
    the page shows and the English of README's table of the 35 items."""
    glosses = pages.glosses()
    checks.check([item for item, _, _ in glosses] == list(range(18, 36)),
                 "the second page's table gives items 18 to 35: %r" % [item for item, _, _ in glosses])
    for item, page, english in glosses:
        checks.check(any(row.startswith(" %d. [ %s " % (item, page)) for row in second_page),
                     "item %d shows as %r on the second page" % (item, page))
        checks.check(english == pages.items.get(item), "item %d is %r in the table of the 35 items, not %r"
                     % (item, pages.items.get(item), english))


SCRIPT_SECTION = "## Scripts and cron"


def readme_script(source, name):
    """The shell script after the marker <!-- script: name -->."""
    match = re.search(r"^<!-- script: %s -->\n```sh\n(.*?)```" % re.escape(name),
                      readme_section(source, SCRIPT_SECTION), re.S | re.M)
    return match.group(1) if match else None


def script_run(checks, walk, program, source):
    """README's script after step 1: exit code 0 and a log of CR LF lines
    that all completed; without the log, exit code 1, the files left as
    they were and the error shown plainly on the standard error."""
    boards = readme_script(source, "boards")
    if not checks.check(boards is not None, "README gives the script of its section on scripts"):
        return
    with Sandbox(program, source) as sandbox:
        path = os.path.join(sandbox.base, "vusk-boards.sh")
        with open(path, "w") as f:
            f.write(boards)
        os.chmod(path, 0o755)
        env = dict(sandbox.environment(), LANG="", LC_ALL="")  # As cron runs it.
        subprocess.run(["/bin/bash", "-c", script(*walk.commands(1))], cwd=source, env=env, check=True)
        done = subprocess.run([path], env=env, stdin=subprocess.DEVNULL, capture_output=True)
        log = sandbox.read("vusk.log")
        checks.check((done.returncode, done.stderr) == (0, b""), "the script succeeds: %r" % (done,))
        lines = log.split(b"\r\n")
        checks.check(log.endswith(b"\r\n") and not any(b"\n" in line or b"\r" in line for line in lines),
                     "the log's lines end in CR LF: %r" % log)
        checks.check(log.count(b" ... Wait\b\b\b\bCompleted\r\n") == 6,
                     "six progress lines, each Wait, four backspaces and Completed: %r" % log)
        check_saved_files(checks, sandbox, b"", "README's script")
        saved = sandbox.read("mac/smpl.mac")
        os.remove(os.path.join(sandbox.hvq, "log", "today.log"))
        done = subprocess.run([path], env=env, stdin=subprocess.DEVNULL, capture_output=True)
        checks.check(done.returncode == 1, "without the log the script fails: %r" % (done,))
        checks.check(done.stderr.startswith(b"vusk failed (exit code 1):\n") and b"\b" not in done.stderr
                     and b"\r" not in done.stderr and b"\aError: " in done.stderr,
                     "the script shows the error plainly: %r" % done.stderr)
        checks.check(sandbox.read("mac/smpl.mac") == saved, "a failed run leaves the settings file as it was")


def print_screens(screens):
    for name in [name for name in ("first-page", "board-list") + EditorPages.SCREENS if name in screens]:
        rows = list(screens[name])
        while rows and rows[-1] == "":
            rows.pop()
        print("<!-- screen: %s -->\n```text\n%s\n```" % (name, "\n".join(rows)))


class ReadmeWalkthrough(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(PROGRAM) and os.access(PROGRAM, os.X_OK),
                        "walkthrough: %s is not an executable program" % PROGRAM)
        self.walk = Walkthrough(SOURCE)

    def test_editor_run(self):
        """The screens are compared with README's or, with --print, printed."""
        with Checks(self) as checks:
            screens = editor_run(checks, self.walk, PROGRAM, SOURCE)
            for name, rows in screens.items():
                checks.check(any(rows[1:]), "the %s screen is empty" % name)
            if PRINTING:
                if not checks.failures:
                    print_screens(screens)
                return
            for name, rows in screens.items():
                expected = self.walk.screen(name)
                if checks.check(expected is not None, "README holds the %s screen" % name):
                    checks.rows("README %s screen" % name, expected + [""] * (len(rows) - len(expected)), rows)

    def test_editor_pages(self):
        """The screens of README's section on the editor's pages."""
        pages = EditorPages(SOURCE)
        with Checks(self) as checks:
            screens = pages_run(checks, self.walk, pages, PROGRAM, SOURCE)
            if PRINTING:
                if not checks.failures:
                    print_screens(screens)
                return
            for name, rows in screens.items():
                expected = pages.screen(name)
                if checks.check(expected is not None, "README holds the %s screen" % name):
                    checks.rows("README %s screen" % name, expected + [""] * (len(rows) - len(expected)), rows)
            if "second-page" in screens:
                check_glosses(checks, pages, screens["second-page"])

    def test_script(self):
        with Checks(self) as checks:
            script_run(checks, self.walk, PROGRAM, SOURCE)

    def test_direct_import(self):
        with Checks(self) as checks:
            direct_run(checks, self.walk, PROGRAM, SOURCE)


if __name__ == "__main__":
    run_tests(2, flags=("--print",))
