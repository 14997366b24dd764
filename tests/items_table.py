#!/usr/bin/python3
"""The table of the 35 settings items in README and in the manual page: both
give the same rows, and what they say each item is carried by is what the
program does. A settings file that sets only one option code turns on that
item alone on the editor's pages; the protocol codes pick the protocols in
the order the table gives; the variables shown on the pages reach their
items; and a next macro adds "OO" to the saved codes.

Usage: items_table.py <vusk> <source-dir>
"""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import run_tests  # noqa: E402
from pty_screen import LABELS, ON, RIGHT, Checks, Drive, Terminal, show  # noqa: E402
from settings_source import text_lines  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"
SOURCE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "."

PROTOCOLS = ["YMODEM", "YMODEM-G", "ZMODEM", "MLINK"]  # The order the table's codes follow.
# Variables the pages show, a value for each, and the item that shows it.
SHOWN = {"$x": ("abcd", 1, "abcd"), "$y": ("c:\\\\tx\\\\", 2, "c:\\tx\\"), "$A": ("memo one", 3, "memo one"),
         "$B": ("memo two", 4, "memo two"), "$k": ("xfer.dat", 18, "xfer.dat"),
         "$M": ("next.mac", 33, "next.mac"), "$J": ("REV", 31, ON)}
HIDDEN = {"$C", "$I", "$P", "$L"}  # Kept off the pages: the reply, the reverse ID and password, the macros.


def readme_rows(source):
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    table = text.split("## The 35 settings items", 1)[-1].split("\n## ", 1)[0]
    return [(int(n), what.strip(), re.findall(r"`([^`]+)`", carriers))
            for n, what, carriers in re.findall(r"^\| (\d+) \|(.*)\|(.*)\|$", table, re.M)]


def manual_rows(source):
    with open(os.path.join(source, "doc", "vusk.1"), encoding="utf-8") as f:
        text = f.read()
    return [(int(n), what, re.split(r",? ", carriers)) for n, what, carriers in
            re.findall(r"^(\d+)\|(.*)\|(.*)$", text, re.M)]


def item_values(program, lines):
    """What the two settings pages show for each item, the settings file
    being the version line and the given lines."""
    # Only the lines under test, so that no other variable or code can turn an item on.
    values = {}
    with Drive() as drive:
        drive.write("mac/abcd.mac", text_lines(["; Vusk.exe version 2.7"] + lines))
        with Terminal(program, ["abcd"], drive) as term:
            pages = []
            if term.wait_for(lambda rows: rows[2].startswith(LABELS[1].rstrip())):
                pages.append(term.rows())
                term.key(RIGHT)
                if term.wait_for(lambda rows: any(row.startswith(LABELS[18]) for row in rows)):
                    pages.append(term.rows())
            for rows in pages:
                for row in rows:
                    for item, label in LABELS.items():
                        if row.startswith(label.rstrip()):
                            values[item] = row[len(label):]
            if len(values) != 35:
                values["screen"] = show(term.rows())
    return values


def flags_on(values):
    return sorted(item for item, value in values.items() if value == ON)


def check_option_codes(checks, program, rows):
    """Each yes/no code alone turns on its item and no other."""
    flag_rows = [(n, c) for n, _, carriers in rows for c in carriers
                 if re.fullmatch(r"[A-Z]{2}", c) and n not in (4, 33, 34, 35)]
    checks.check(len(flag_rows) == 26, "the table gives 26 yes/no codes (item 31 has none): %r" % flag_rows)
    for item, code in flag_rows:
        values = item_values(program, ['    $x = "abcd"', '    $z = "%s YY ZY"' % code])
        checks.check(flags_on(values) == [item], "%s turns on item %d alone: on %r\n%s"
                     % (code, item, flags_on(values), values.get("screen", "")))
        checks.check("screen" not in values, lambda: "both pages show all 35 items for %s:\n%s"
                     % (code, values["screen"]))
    values = item_values(program, ['    $x = "abcd"', '    $B = "memo two"', '    $z = "AT YY ZY"'])
    checks.check("オートメッセージ" in values.get(4, ""), "AT gives item 4 the automatic message: %r" % values)


def check_protocols(checks, program, rows):
    codes = {n: carriers for n, _, carriers in rows if n in (34, 35)}
    for i in range(len(PROTOCOLS)):
        upload, download = (i + 1) % len(PROTOCOLS), i
        z = "%s %s" % (codes[35][download], codes[34][upload])
        values = item_values(program, ['    $x = "abcd"', '    $z = "%s"' % z])
        checks.check(values.get(34, "").rstrip() == PROTOCOLS[upload] and
                     values.get(35, "").rstrip() == PROTOCOLS[download],
                     "%s: item 34 shows %s and item 35 %s: %r" % (z, PROTOCOLS[upload], PROTOCOLS[download],
                                                                  (values.get(34), values.get(35))))


def check_variables(checks, program, rows):
    variables = {c: n for n, _, carriers in rows for c in carriers if c.startswith("$")}
    checks.check(set(variables) == set(SHOWN) | HIDDEN, "the table's variables: %r" % sorted(variables))
    lines = ['    %s = "%s"' % (name, value) for name, (value, _, _) in SHOWN.items()]
    values = item_values(program, lines)
    for name, (_, item, shown) in SHOWN.items():
        checks.check(variables.get(name) == item, "the table gives %s to item %d" % (name, item))
        checks.check(values.get(item) == shown, "%s shows as item %d: %r, expected %r"
                     % (name, item, values.get(item), shown))


def check_next_macro_code(checks, program):
    with Drive() as drive:
        drive.write("mac/abcd.mac", text_lines(["; Vusk.exe version 2.7", '    $x = "abcd"', '    $M = "next.mac"']))
        done = subprocess.run([program, "-C", "abcd"], cwd=drive.root, env=drive.environment(),
                              stdin=subprocess.DEVNULL, capture_output=True)
        saved = drive.read("mac/abcd.mac") or b""
    checks.check(done.returncode == 0 and re.search(rb'\$z = "[^"]*\bOO\b', saved),
                 "a next macro adds OO to the saved codes: %r" % saved)


class ItemsTable(unittest.TestCase):
    def test_readme_and_manual_give_items_1_to_35(self):
        with Checks(self) as checks:
            rows = readme_rows(SOURCE)
            checks.check([n for n, _, _ in rows] == list(range(1, 36)), "README lists items 1 to 35: %r" % rows)
            checks.check(rows == manual_rows(SOURCE), "README and the manual page give the same items:\n%r\n%r"
                         % (rows, manual_rows(SOURCE)))

    def test_option_codes(self):
        with Checks(self) as checks:
            check_option_codes(checks, PROGRAM, readme_rows(SOURCE))

    def test_protocols(self):
        with Checks(self) as checks:
            check_protocols(checks, PROGRAM, readme_rows(SOURCE))

    def test_variables(self):
        with Checks(self) as checks:
            check_variables(checks, PROGRAM, readme_rows(SOURCE))

    def test_next_macro_code(self):
        with Checks(self) as checks:
            check_next_macro_code(checks, PROGRAM)


if __name__ == "__main__":
    run_tests(2)
