#!/usr/bin/env python3
"""README's table of messages is the one tools/make_texts makes from
base/texts.def, and make_texts refuses a text that lacks its English
meaning or what to do about it, so no text can reach README unexplained.
Run: message_table.py <make_texts> <source-dir> [--write] (--write puts
the table made afresh into README)."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

from harness import run_tests

MAKE_TEXTS = sys.argv[1] if len(sys.argv) > 1 else "make_texts"
SOURCE = sys.argv[2] if len(sys.argv) > 2 else "."
BEGIN = "<!-- messages: begin -->\n"
END = "<!-- messages: end -->\n"
README = os.path.join(SOURCE, "README.md")
DEF = os.path.join(SOURCE, "base", "texts.def")


def make_table(def_text):
    """make_texts on def_text: (exit code, table, stderr)."""
    with tempfile.TemporaryDirectory() as work:
        def_path = os.path.join(work, "texts.def")
        with open(def_path, "w", encoding="utf-8") as f:
            f.write(def_text)
        table_path = os.path.join(work, "messages.md")
        done = subprocess.run([MAKE_TEXTS, def_path, os.path.join(work, "texts.h"), table_path],
                              capture_output=True, text=True)
        return done.returncode, read(table_path) if os.path.exists(table_path) else "", done.stderr


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def readme_parts():
    text = read(README)
    start, end = text.index(BEGIN) + len(BEGIN), text.index(END)
    return text[:start], text[start:end], text[end:]


def texts_of(def_text):
    """(name, Japanese text) of every text line."""
    rows = []
    for line in def_text.splitlines():
        stripped = line.strip()
        if stripped and not stripped.startswith("#"):
            name, rest = stripped.split(None, 1)
            rows.append((name, re.match(r'"((?:\\.|[^"\\])*)"', rest).group(1)))
    return rows


class MessageTable(unittest.TestCase):
    def setUp(self):
        self.def_text = read(DEF)

    def test_readme_holds_the_table_made_from_texts_def(self):
        code, table, errors = make_table(self.def_text)
        self.assertEqual(code, 0, errors)
        self.maxDiff = None
        self.assertEqual(readme_parts()[1], table,
                         "README's table of messages is stale: run tests/message_table.py build/make_texts . --write")

    def test_every_text_has_its_row(self):
        _, table, _ = make_table(self.def_text)
        for name, japanese in texts_of(self.def_text):
            # An escaped backslash first, so that its second half starts no escape.
            piece = japanese.replace("\\\\", "\0").replace("\\a", "").replace('\\"', '"').split("\\e")[0]
            piece = piece.replace("\0", "\\").strip()
            if piece and not piece.startswith("["):  # Hints and key rows hold escapes and brackets.
                with self.subTest(name):
                    shown = piece.replace("<", "&lt;").replace(">", "&gt;")
                    self.assertTrue(shown in table, "no row holds %r" % shown)

    def test_a_text_without_its_english_is_refused(self):
        rows = [
            ("no English, no what to do", 'new_text  "新しいテキスト"'),
            ("no what to do", 'new_text  "新しいテキスト"  "A new text"'),
            ("an empty English", 'new_text  "新しいテキスト"  ""  "Do this."'),
            ("an empty what to do", 'new_text  "新しいテキスト"  "A new text"  ""'),
            ("something after the fields", 'new_text  "新しいテキスト"  "A new text"  -  x'),
        ]
        line_number = len(self.def_text.splitlines()) + 1
        for what, line in rows:
            with self.subTest(what):
                code, _, errors = make_table(self.def_text + line + "\n")
                self.assertEqual(code, 1, what)
                self.assertIn("texts.def:%d: malformed text" % line_number, errors)

    def test_a_new_text_with_its_english_gets_a_row(self):
        line = 'new_text  "\\a新しいテキスト."  "A new text."  "Do `this`."\n'
        code, table, errors = make_table(self.def_text + line)
        self.assertEqual(code, 0, errors)
        self.assertIn("| 新しいテキスト. | A new text. | Do `this`. |\n", table)


def write_readme():
    code, table, errors = make_table(read(DEF))
    if code != 0:
        sys.exit(errors)
    before, _, after = readme_parts()
    with open(README, "w", encoding="utf-8") as f:
        f.write(before + table + after)


if __name__ == "__main__":
    if "--write" in sys.argv:
        write_readme()
    else:
        run_tests(2)
