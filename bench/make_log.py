#!/usr/bin/env python3
"""Writes a communication log for timing the board list import.

make_log.py OUTPUT SIZE [SEED]      SIZE in bytes, or with a K or M suffix

CR LF lines of 40 to 120 bytes in Shift-JIS, about 3 % of them board lines
naming up to 180 distinct boards (the list holds 200), about 0.5 % overlong
lines of 300 to 3000 bytes. The same seed gives the same file.
"""
import random
import sys

BOARDS = 180
BOARD_SHARE = 0.03
OVERLONG_SHARE = 0.005

WORDS = [w.encode("cp932") for w in (
    "こんにちは", "メール", "受信", "ファイル", "ボード", "未読", "ログオフ",
    "電報", "自動運転", "です", "ありがとう", "よろしく", "新着", "情報",
)] + [w.encode() for w in (
    "Hello", "FreePost", "download", "ZMODEM", "OK", "the", "board", "message",
    "Re:", "user", "time", "12:34:56", ">>", "[MORE]", "Enter",
)]


def chatter(rng, low, high):
    """One non-board line body of low to high bytes."""
    target = rng.randint(low, high)
    parts = []
    size = 0
    while size < target:
        word = rng.choice(WORDS)
        parts.append(word)
        size += len(word) + 1
    return b" ".join(parts)[:target]


def board_line(rng, number):
    """«  12: 00000012 Title ...»: number right-aligned, blank at byte 15."""
    title = chatter(rng, 20, 90)
    return b"%4d: %08d %s" % (number, rng.randint(0, 99999999), title)


def line_pool(rng, size):
    pool = []
    for _ in range(size):
        roll = rng.random()
        if roll < BOARD_SHARE:
            pool.append(board_line(rng, rng.randint(1, BOARDS)))
        elif roll < BOARD_SHARE + OVERLONG_SHARE:
            pool.append(chatter(rng, 300, 3000))
        else:
            pool.append(chatter(rng, 38, 118))
    return pool


def byte_count(size):
    scale = {"K": 1000, "M": 1_000_000}.get(size[-1:].upper(), 1)
    return int(size[:-1] if scale > 1 else size) * scale


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip())
    output, wanted = sys.argv[1], byte_count(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) == 4 else 27)
    pool = line_pool(rng, 200_000)
    # Every board once at the start, so all 180 are named whatever the size.
    first = b"\r\n".join(board_line(rng, n) for n in range(1, BOARDS + 1)) + b"\r\n"
    with open(output, "wb") as out:
        block = first[:wanted]
        written = 0
        while True:
            out.write(block)
            written += len(block)
            if written >= wanted:
                break
            block = b"\r\n".join(rng.choices(pool, k=20_000)) + b"\r\n"
            block = block[: wanted - written]
        if not block.endswith(b"\r\n"):
            out.write(b"\r\n")


if __name__ == "__main__":
    main()
