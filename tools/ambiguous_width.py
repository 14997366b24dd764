#!/usr/bin/env python3
"""Prints the table of terminal/console_translator.cpp: the code points of CP932
double-byte characters whose East Asian width is not Wide or Fullwidth, as
inclusive ranges. A terminal may draw these one column wide."""
import unicodedata


def narrow_candidates():
    found = set()
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            try:
                ch = bytes([lead, trail]).decode("cp932")
            except UnicodeDecodeError:
                continue
            if unicodedata.east_asian_width(ch) not in "WF":
                found.add(ord(ch))
    return sorted(found)


def ranges(points):
    out = []
    for p in points:
        if out and out[-1][1] == p - 1:
            out[-1][1] = p
        else:
            out.append([p, p])
    return out


rows = ranges(narrow_candidates())
for i in range(0, len(rows), 4):
    print("    " + " ".join("{0x%04X, 0x%04X}," % (a, b) for a, b in rows[i:i + 4]))
