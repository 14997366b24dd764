// Every search this machine runs (on x86-64 both the AVX2 one and the
// baseline) flags exactly the positions of its rule, written out here one
// byte at a time, on bytes dense with the bytes the rule looks at, for
// ranges of every alignment and length.
#include "import/board_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<std::uint32_t> flagged_by_rule(const std::vector<char>& bytes, std::size_t from, std::size_t to) {
  std::vector<std::uint32_t> flagged;
  for (std::size_t p = from; p < to; ++p) {
    unsigned char before = static_cast<unsigned char>(bytes[p - 1]);
    if ((before | 7) == 0x0F && bytes[p + 4] == ':' && bytes[p + 5] == ' ' && bytes[p + 14] == ' ')
      flagged.push_back(static_cast<std::uint32_t>(p));
  }
  return flagged;
}

TEST(BoardScan, EverySearchFlagsWhatItsRuleFlags) {
  ASSERT_FALSE(board_scans().empty());
  EXPECT_EQ(board_scan(), board_scans().front());
  std::mt19937 random(1220);
  const char dense[] = {'\r', '\n', ':', ' ', 0x1A, 0x08, 0x0F, 0x1F, 'a', '5'};
  for (int round = 0; round < 300; ++round) {
    std::size_t from = 1 + random() % 70;
    std::size_t to = from + random() % 3000;
    std::vector<char> bytes(to + board_scan_reach);
    for (char& byte : bytes) byte = dense[random() % sizeof dense];
    std::vector<std::uint32_t> expected = flagged_by_rule(bytes, from, to);
    for (BoardScan scan : board_scans()) {
      std::vector<std::uint32_t> flagged(to - from + board_scan_spare);
      flagged.resize(scan(bytes.data(), from, to, flagged.data()));
      ASSERT_EQ(flagged, expected) << "round " << round << ", from " << from << " to " << to;
    }
  }
}

}  // namespace
