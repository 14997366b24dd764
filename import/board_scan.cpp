// One source for every machine: the compiler's generic vectors give SSE2
// or AVX2 on x86-64 and NEON on arm64. On x86-64 the search is compiled
// twice, with 32-byte vectors for AVX2 and 16-byte ones for the baseline,
// and the machine picks once.
#include "import/board_scan.h"

#include <bit>
#include <cstring>

namespace {

using Narrow = unsigned char __attribute__((vector_size(16)));
using Wide = unsigned char __attribute__((vector_size(32)));
// The same bytes as 64-bit lanes.
using NarrowLanes = std::uint64_t __attribute__((vector_size(16)));
using WideLanes = std::uint64_t __attribute__((vector_size(32)));

// Positions a chunk holds: four vectors, whose flags are tested at once.
template <class Vector>
constexpr std::size_t chunk_size = 4 * sizeof(Vector);

// One bit per flag byte (0xFF or 0) of eight: byte i's lowest bit goes to
// bit 56 + i of the product, and no two bytes meet on the way.
unsigned byte_flags(std::uint64_t word) {
  return static_cast<unsigned>(((word & 0x0101010101010101u) * 0x0102040810204080u) >> 56);
}

// One bit per flag byte of the vectors, in order, from their 64-bit lanes
// (not through memory: a vector stored and read back in pieces stalls).
template <class Vector, class Lanes>
[[gnu::always_inline]] inline void put_flag_bits(const Vector* vectors, std::size_t count,
                                                 std::uint64_t* bits) {
  static_assert(sizeof(Lanes) == sizeof(Vector));
  constexpr std::size_t lanes_per_vector = sizeof(Vector) / 8;
  for (std::size_t i = 0; i < count * lanes_per_vector / 8; ++i) bits[i] = 0;
#pragma GCC unroll 16
  for (std::size_t lane = 0; lane < count * lanes_per_vector; ++lane) {
    Lanes lanes = reinterpret_cast<Lanes>(vectors[lane / lanes_per_vector]);
    bits[lane / 8] |= std::uint64_t{byte_flags(lanes[lane % lanes_per_vector])} << (8 * (lane % 8));
  }
}

// The flagged positions of a chunk, from one bit per position, up to to.
// Apart from the vector code, so the chunks without a flag stay short.
std::size_t put_flagged(const std::uint64_t* bits, std::size_t bit_words, std::size_t at, std::size_t to,
                        std::uint32_t* flagged) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < bit_words; ++i, at += 64) {
    for (std::uint64_t word = bits[i]; word != 0; word &= word - 1) {
      std::size_t position = at + static_cast<std::size_t>(std::countr_zero(word));
      if (position >= to) return count;
      flagged[count++] = static_cast<std::uint32_t>(position);
    }
  }
  return count;
}

// Inlined into each compiled version, so that its vectors are that
// version's registers.
template <class Vector, class Lanes>
[[gnu::always_inline]] inline std::size_t scan_with(const char* bytes, std::size_t from, std::size_t to,
                                                    std::uint32_t* flagged) {
  constexpr std::size_t width = sizeof(Vector);
  const Vector seven = Vector{} + 7, line_end = Vector{} + 0x0F, colon = Vector{} + ':',
               blank = Vector{} + ' ', ctrl_z = Vector{} + 0x1A;
  std::size_t count = 0;
  for (std::size_t at = from; at < to; at += chunk_size<Vector>) {
    Vector flags[4];
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) {
      const char* p = bytes + at + k * width;
      Vector before, fifth, sixth;  // Bytes p - 1, p + 4 and p + 5 of each position p.
      std::memcpy(&before, p - 1, width);
      std::memcpy(&fifth, p + 4, width);
      std::memcpy(&sixth, p + 5, width);
      Vector board = reinterpret_cast<Vector>((before | seven) == line_end) &
                     reinterpret_cast<Vector>(fifth == colon) & reinterpret_cast<Vector>(sixth == blank);
      flags[k] = board | reinterpret_cast<Vector>(before == ctrl_z);
    }
    Vector any = flags[0] | flags[1] | flags[2] | flags[3];
    std::uint64_t halves[width / 8];
    std::memcpy(halves, &any, sizeof halves);
    std::uint64_t seen = 0;
    for (std::uint64_t half : halves) seen |= half;
    if (seen == 0) continue;
    std::uint64_t bits[chunk_size<Vector> / 64];
    put_flag_bits<Vector, Lanes>(flags, 4, bits);
    count += put_flagged(bits, chunk_size<Vector> / 64, at, to, flagged + count);
  }
  return count;
}

std::size_t scan_narrow(const char* bytes, std::size_t from, std::size_t to, std::uint32_t* flagged) {
  return scan_with<Narrow, NarrowLanes>(bytes, from, to, flagged);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t scan_wide(const char* bytes, std::size_t from, std::size_t to,
                                                      std::uint32_t* flagged) {
  return scan_with<Wide, WideLanes>(bytes, from, to, flagged);
}
const BoardScan all_scans[] = {scan_wide, scan_narrow};
bool wide_runs() { return __builtin_cpu_supports("avx2"); }
#else
const BoardScan all_scans[] = {scan_narrow};
bool wide_runs() { return false; }
#endif

}  // namespace

static_assert(board_scan_reach >= chunk_size<Wide> + 6);

std::span<const BoardScan> board_scans() {
  std::span<const BoardScan> scans(all_scans);
  return wide_runs() ? scans : scans.last(1);
}

BoardScan board_scan() {
  static const BoardScan chosen = board_scans().front();
  return chosen;
}
