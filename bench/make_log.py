#!/usr/bin/env python3
"""Writes a communication log for timing the board list import.

make_log.py OUTPUT SIZE [SHAPE [SEED]]   SIZE in bytes, or with a K or M suffix

SHAPE typical (the default): CR LF lines of 40 to 120 bytes in Shift-JIS,
about 3 % of them board lines naming up to 180 distinct boards (the list
holds 200), about 0.5 % overlong lines of 300 to 3000 bytes.
SHAPE short: lines of 0 to 6 bytes; long: lines of 300 to 3000 bytes;
empty: nothing but CR LF; boards: every line a board line, 200 boards.
The same shape and seed give the same file.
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


def typical_line(rng):
    roll = rng.random()
    if roll < BOARD_SHARE:
        return board_line(rng, rng.randint(1, BOARDS))
    if roll < BOARD_SHARE + OVERLONG_SHARE:
        return chatter(rng, 300, 3000)
    return chatter(rng, 38, 118)


SHAPES = {
    "typical": typical_line,
    "short": lambda rng: bytes(rng.choice(b"abcxyz0123 :") for _ in range(rng.randint(0, 6))),
    "long": lambda rng: chatter(rng, 300, 3000),
    "empty": lambda rng: b"",
    "boards": lambda rng: board_line(rng, rng.randint(1, 200)),
}


def line_pool(rng, size, shape):
    return [SHAPES[shape](rng) for _ in range(size)]


def byte_count(size):
    scale = {"K": 1000, "M": 1_000_000}.get(size[-1:].upper(), 1)
    return int(size[:-1] if scale > 1 else size) * scale


def main():
    if len(sys.argv) not in (3, 4, 5) or (len(sys.argv) > 3 and sys.argv[3] not in SHAPES):
        sys.exit(__doc__.strip())
    output, wanted = sys.argv[1], byte_count(sys.argv[2])
    shape = sys.argv[3] if len(sys.argv) > 3 else "typical"
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) == 5 else 27)
    pool = line_pool(rng, 200_000, shape)
    # Every board once at the start, so all of them are named whatever the size.
    named = {"typical": BOARDS, "boards": 200}.get(shape, 0)
    first = b"".join(board_line(rng, n) + b"\r\n" for n in range(1, named + 1))
    with open(output, "wb") as out:
        block = first[:wanted]
        written = 0
        if not block:
            block = b"\r\n".join(rng.choices(pool, k=20_000)) + b"\r\n"
            block = block[:wanted]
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
