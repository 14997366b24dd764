// One source for every machine: the compiler's generic vectors give SSE2
// or AVX2 on x86-64, NEON on arm64 and SIMD128 in the browser. On x86-64
// the search is compiled twice, with 32-byte vectors for AVX2 and 16-byte
// ones for the baseline, and the machine picks once. Only the step from
// flag bytes to bits is the machine's own where it has an instruction for
// it (x86-64, SIMD128).
#include "import/board_scan.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <bit>
#include <cstring>
#include <utility>

namespace {

using Narrow = unsigned char __attribute__((vector_size(16)));
using Wide = unsigned char __attribute__((vector_size(32)));

// Positions a chunk holds: four vectors, whose flags are tested at once.
template <class Vector>
constexpr std::size_t chunk_size = 4 * sizeof(Vector);

// The flagged positions of a chunk, from one bit per position, below to.
[[gnu::always_inline]] inline std::size_t put_flagged(std::uint64_t* bits, std::size_t bit_words,
                                                      std::size_t at, std::size_t to,
                                                      std::uint32_t* flagged) {
  if (to - at < 64 * bit_words) {  // The last chunk of a range: no bits from to on.
    for (std::size_t i = 0; i < bit_words; ++i) {
      std::size_t before_to = to - at > 64 * i ? to - at - 64 * i : 0;
      if (before_to < 64) bits[i] &= (std::uint64_t{1} << before_to) - 1;
    }
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < bit_words; ++i, at += 64) {
    // The first two without a branch that depends on their number (lines
    // are seldom shorter than 32 bytes); the top bit keeps an empty word
    // from the zero test of countr_zero.
    std::uint64_t word = bits[i];
#pragma GCC unroll 2
    for (std::size_t k = 0; k < 2; ++k, word &= word - 1) {
      std::uint64_t stopped = word | std::uint64_t{1} << 63;
      flagged[count] = static_cast<std::uint32_t>(at + static_cast<std::size_t>(std::countr_zero(stopped)));
      count += word != 0;
    }
    for (; word != 0; word &= word - 1)
      flagged[count++] = static_cast<std::uint32_t>(at + static_cast<std::size_t>(std::countr_zero(word)));
  }
  return count;
}

// The first test of the sizeof(Vector) positions from p on (0xFF or 0):
// a line end, or a few other control bytes, just before, and the colon of
// a board line. Apart from the board lines, few positions of a log pass
// it, so that most chunks need no more than these two bytes of each.
template <class Vector>
[[gnu::always_inline]] inline void colon_after_line_end(const char* p, Vector& passed) {
  Vector before, fifth;  // Bytes p - 1 and p + 4 of each position p.
  std::memcpy(&before, p - 1, sizeof(Vector));
  std::memcpy(&fifth, p + 4, sizeof(Vector));
  passed = reinterpret_cast<Vector>((before | 7) == 0x0F) & reinterpret_cast<Vector>(fifth == ':');
}

// The rest of the rule, for the positions that passed the first test.
template <class Vector>
[[gnu::always_inline]] inline void board_flags(const char* p, Vector& flags) {
  Vector sixth, fifteenth;  // Bytes p + 5 and p + 14.
  std::memcpy(&sixth, p + 5, sizeof(Vector));
  std::memcpy(&fifteenth, p + 14, sizeof(Vector));
  flags &= reinterpret_cast<Vector>(sixth == ' ') & reinterpret_cast<Vector>(fifteenth == ' ');
}

template <class Vector>
[[gnu::always_inline]] inline bool any_flag(const Vector* flags) {
  Vector any = flags[0] | flags[1] | flags[2] | flags[3];
  std::uint64_t halves[sizeof(Vector) / 8];
  std::memcpy(halves, &any, sizeof halves);
  std::uint64_t seen = 0;
  for (std::uint64_t half : halves) seen |= half;
  return seen != 0;
}

#if defined(__x86_64__) || defined(__wasm_simd128__)
// Bit n set where byte n of flags is 0xFF: the machine's own instruction.
[[gnu::always_inline]] inline std::uint64_t byte_mask(const Narrow& flags) {
#if defined(__x86_64__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(flags)));
#else
  return wasm_i8x16_bitmask(reinterpret_cast<v128_t>(flags));
#endif
}

// The two halves of a wide vector, for the 16-byte instruction.
template <std::size_t... n>
[[gnu::always_inline]] inline void halves(const Wide& flags, Narrow& low, Narrow& high,
                                          std::index_sequence<n...>) {
  low = __builtin_shufflevector(flags, flags, n...);
  high = __builtin_shufflevector(flags, flags, (n + 16)...);
}

[[gnu::always_inline]] inline std::uint64_t vector_mask(const Narrow& flags) { return byte_mask(flags); }
[[gnu::always_inline]] inline std::uint64_t vector_mask(const Wide& flags) {
  Narrow low, high;
  halves(flags, low, high, std::make_index_sequence<16>{});
  return byte_mask(low) | byte_mask(high) << 16;
}

// The flagged positions of a chunk from its flag vectors, inlined into the
// search loop.
template <class Vector>
[[gnu::always_inline]] inline std::size_t put_chunk(const Vector* flags, std::size_t at, std::size_t to,
                                                    std::uint32_t* flagged) {
  std::uint64_t bits[chunk_size<Vector> / 64] = {};
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k)
    bits[k * sizeof(Vector) / 64] |= vector_mask(flags[k]) << k * sizeof(Vector) % 64;
  return put_flagged(bits, chunk_size<Vector> / 64, at, to, flagged);
}
#else
// The same bytes as 64-bit lanes.
using NarrowLanes = std::uint64_t __attribute__((vector_size(16)));

// Where byte n of the flag bits of a chunk comes from in the lanes
// gathered by gather_flag_bits (byte 0, 1, 4 and 5 of lane j: vector 0, 1,
// 2 and 3's flags of its positions 8j to 8j + 7), so that the bits come
// out in position order.
template <std::size_t lanes>
constexpr int flag_byte_source(std::size_t n) {
  constexpr int byte_of_vector[4] = {0, 1, 4, 5};
  return n < 4 * lanes ? static_cast<int>((n % lanes) * 8) + byte_of_vector[n / lanes] : static_cast<int>(n);
}

template <class Vector, std::size_t... n>
[[gnu::always_inline]] inline void put_in_position_order(Vector& gathered, std::index_sequence<n...>) {
  gathered = __builtin_shufflevector(gathered, gathered, flag_byte_source<sizeof(Vector) / 8>(n)...);
}

// One bit per flag byte (0xFF or 0) of the four vectors, in position
// order, into the first chunk_size / 8 bytes of bits. All in the vector
// registers: each byte keeps a bit of its own within its 64-bit lane, the
// lane is OR-ed down to one byte (two vectors at a time once a half lane
// is enough), the four vectors' bytes go side by side and one shuffle puts
// them in order. (A vector stored and read back in pieces stalls, and a
// multiply per eight flags in general registers costs more than these few
// vector steps.)
template <class Vector, class Lanes>
[[gnu::always_inline]] inline void gather_flag_bits(const Vector* flags, Vector& bits) {
  static_assert(sizeof(Lanes) == sizeof(Vector));
  const Lanes bit_of_byte = Lanes{} + 0x8040201008040201u, low_half = Lanes{} + 0xFFFFFFFFu,
              first_bytes = Lanes{} + 0x000000FF000000FFu;
  Lanes pairs[2];
#pragma GCC unroll 2
  for (std::size_t k = 0; k < 2; ++k) {
    Lanes even = reinterpret_cast<Lanes>(flags[k]) & bit_of_byte;
    Lanes odd = reinterpret_cast<Lanes>(flags[k + 2]) & bit_of_byte;
    Lanes pair = ((even | even >> 32) & low_half) | (odd | odd << 32) >> 32 << 32;
    pair |= pair >> 16;
    pair |= pair >> 8;
    pairs[k] = pair & first_bytes;  // Vector k in byte 0 of each lane, vector k + 2 in byte 4.
  }
  bits = reinterpret_cast<Vector>(pairs[0] | pairs[1] << 8);
  put_in_position_order(bits, std::make_index_sequence<sizeof(Vector)>{});
}

// The flagged positions of a chunk from its flag vectors. Apart from the
// search loop (not inlined there), so that the loop keeps its constants in
// the vector registers instead of making them again in every round.
template <class Vector>
[[gnu::noinline]] std::size_t put_chunk(const Vector* flags, std::size_t at, std::size_t to,
                                        std::uint32_t* flagged) {
  Vector gathered;
  gather_flag_bits<Vector, NarrowLanes>(flags, gathered);
  std::uint64_t bits[chunk_size<Vector> / 64];
  std::memcpy(bits, &gathered, sizeof bits);
  return put_flagged(bits, chunk_size<Vector> / 64, at, to, flagged);
}
#endif

// Inlined into each compiled version, so that its vectors are that
// version's registers.
template <class Vector>
[[gnu::always_inline]] inline std::size_t scan_with(const char* bytes, std::size_t from, std::size_t to,
                                                    std::uint32_t* flagged) {
  std::size_t count = 0;
  for (std::size_t at = from; at < to; at += chunk_size<Vector>) {
    Vector flags[4];
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) colon_after_line_end(bytes + at + k * sizeof(Vector), flags[k]);
    if (!any_flag(flags)) continue;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) board_flags(bytes + at + k * sizeof(Vector), flags[k]);
    if (any_flag(flags)) count += put_chunk(flags, at, to, flagged + count);
  }
  return count;
}

std::size_t scan_narrow(const char* bytes, std::size_t from, std::size_t to, std::uint32_t* flagged) {
  return scan_with<Narrow>(bytes, from, to, flagged);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t scan_wide(const char* bytes, std::size_t from, std::size_t to,
                                                      std::uint32_t* flagged) {
  return scan_with<Wide>(bytes, from, to, flagged);
}
const BoardScan all_scans[] = {scan_wide, scan_narrow};
// AVX2 in the processor, and its 32-byte registers kept by the system
// (bits 1 and 2 of XCR0). Asked only here, when a log is imported:
// __builtin_cpu_supports would have every feature probed at the start of
// every run, each CPUID a trap into the hypervisor on a virtual machine.
bool wide_runs() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0)
    return false;
  unsigned xcr0, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  return (xcr0 & 6) == 6 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2) != 0;
}
#else
const BoardScan all_scans[] = {scan_narrow};
bool wide_runs() { return false; }
#endif

}  // namespace

static_assert(board_scan_reach >= chunk_size<Wide> + 14);

std::span<const BoardScan> board_scans() {
  std::span<const BoardScan> scans(all_scans);
  return wide_runs() ? scans : scans.last(1);
}

BoardScan board_scan() {
  static const BoardScan chosen = board_scans().front();
  return chosen;
}
