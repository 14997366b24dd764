#pragma once
// The search of a log block for the few positions where a board line may
// start, decided in vector registers, so that the lines that cannot be
// board lines cost no work of their own.
#include <cstddef>
#include <cstdint>
#include <span>

// Positions p in [from, to) where
//   (bytes[p - 1] | 7) == 0x0F && bytes[p + 4] == ':' && bytes[p + 5] == ' '
//   && bytes[p + 14] == ' '
// (a line end, or one of a few other control bytes, just before; the colon
// and blanks of a board line after the number). Every start of a board
// line is among them. Writes them in order to
// flagged and returns their number; flagged has room for to - from +
// board_scan_spare positions (the one past the number may be written
// too). Reads bytes[from - 1] to bytes[to + board_scan_reach - 1].
using BoardScan = std::size_t (*)(const char* bytes, std::size_t from, std::size_t to,
                                  std::uint32_t* flagged);
constexpr std::size_t board_scan_reach = 4 * 32 + 14;
constexpr std::size_t board_scan_spare = 1;

// The fastest search this machine runs, chosen on the first call.
BoardScan board_scan();
// Every search this machine runs, the fastest first: the same answers from
// each (tests).
std::span<const BoardScan> board_scans();
