// The line rule of read_text_line, checked against a plain byte-by-byte
// reading of it, on files whose line ends, 0x1A bytes and long lines fall on
// and around the edges of the reader's blocks; and the blocks of
// read_text_block on the same files, which must give back every byte once,
// with the bytes in front of each block and the zeros behind it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "hosts/scripted/scripted_host.h"
#include "tests/unit_support.h"

namespace {

constexpr std::size_t block = text_file_block_size;
constexpr std::size_t slice = 4096;  // A run of lines, to end close together.

std::vector<std::string> lines_read(const std::string& bytes) {
  put_file("lines.txt", bytes);
  std::vector<std::string> lines;
  InputFile* file = open_text_file("lines.txt");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return lines;
  LineRead got;
  LineText line;
  while ((got = read_text_line(file, line)) == LineRead::line) lines.emplace_back(line.view());
  EXPECT_EQ(got, LineRead::end);
  EXPECT_EQ(read_text_line(file, line), LineRead::end);  // The end stays the end.
  close_text_file(file);
  return lines;
}

// Each block holds the file's bytes from where the one before stopped
// giving new ones, the two bytes in front of it (CR LF before the file) and
// zeros behind it; the last block ends with the file.
void expect_blocks(const std::string& bytes, const std::string& what) {
  put_file("blocks.txt", bytes);
  InputFile* file = open_text_file("blocks.txt");
  ASSERT_NE(file, nullptr);
  const std::string file_with_front = "\r\n" + bytes;
  std::size_t offset = 0;  // Of the block's first byte in the file.
  TextBlock part;
  do {
    ASSERT_TRUE(read_text_block(file, part)) << what;
    std::string at = what + ", block at " + std::to_string(offset);
    ASSERT_LE(offset + part.size, bytes.size()) << at;
    ASSERT_TRUE(std::string_view(part.bytes - 2, part.size + 2) ==
                file_with_front.substr(offset, part.size + 2))
        << at;
    ASSERT_EQ(std::string(part.bytes + part.size, text_block_slack), std::string(text_block_slack, '\0'))
        << at;
    if (part.last) {
      EXPECT_EQ(offset + part.size, bytes.size()) << at;
      EXPECT_LE(part.size, text_block_overlap) << at;
    } else if (part.size > text_block_overlap) {
      offset += part.size - text_block_overlap;
    }
  } while (!part.last);
  close_text_file(file);
}

void expect_rule(const std::string& bytes, const std::string& what) {
  std::vector<std::string> expected = lines_by_rule(bytes);
  std::vector<std::string> actual = lines_read(bytes);
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_BYTES(expected[i], actual[i]) << what << ", line " << i + 1;
  }
  expect_blocks(bytes, what);
}

class LineReadingTest : public testing::Test {
 protected:
  void SetUp() override { reset_scripted_host(); }
  ScratchDirectory scratch_;
};

// Filler of plain lines, so that the byte of interest lands at `at`.
std::string filler(std::size_t at) {
  std::string bytes;
  while (bytes.size() + 70 <= at)
    bytes += std::string(68, static_cast<char>('a' + bytes.size() % 26)) + "\r\n";
  bytes += std::string(at - bytes.size(), 'z');
  return bytes;
}

TEST_F(LineReadingTest, LineEndsAroundTheBlockEdge) {
  const std::string tails[] = {
      "\r\nnext\r\n",
      "\rnext\r\n",
      "\r\n\r\n",
      "\r\r\n",
      "\n\r\nx",
      "\x1A"
      "after\r\n",
      "\r\x1A"
      "after",
      "\r\n\x1A",
      "\r",
      "\r\n",
  };
  for (std::size_t at = block - 3; at <= block + 2; ++at) {
    for (const std::string& tail : tails) {
      expect_rule(filler(at) + tail, "byte " + std::to_string(at) + " " + escaped(tail));
    }
  }
  expect_rule(filler(block), "exactly one block, no line end");
  // A short last block: behind its end the buffer still holds line ends of
  // the block before.
  std::string stale;
  while (stale.size() < block) stale += "abcde\r\n";
  stale.resize(block);
  expect_rule(stale + "abc", "short last block without a line end");
  expect_rule(filler(2 * block - 1) + "\r", "two blocks ended by a CR");
}

TEST_F(LineReadingTest, LongLinesAcrossBlocks) {
  const std::size_t lengths[] = {254, 255, 256, 300, block + 1000, 2 * block + 5};
  for (std::size_t length : lengths) {
    for (std::size_t at : {std::size_t{0}, block - 200, block - 1}) {
      std::string bytes = filler(at) + std::string(length, 'L') + "\r\nafter\r\n";
      expect_rule(bytes, "line of " + std::to_string(length) + " at " + std::to_string(at));
      bytes = filler(at) + std::string(length, 'L') +
              "\x1A"
              "after\r\n";
      expect_rule(bytes, "0x1A after a line of " + std::to_string(length));
    }
  }
}

// A line cut by the block edge is carried in front of the next block: kept
// parts of every size, and lines that are longer than 255 bytes only with
// the next block's bytes.
TEST_F(LineReadingTest, LinesCutByTheBlockEdge) {
  for (std::size_t before : {1u, 2u, 15u, 100u, 254u, 255u, 256u, 400u}) {
    for (std::size_t after : {0u, 1u, 14u, 100u, 254u, 255u, 256u, 1000u}) {
      std::string line = std::string(before, 'B') + std::string(after, 'A');
      for (std::size_t i = 0; i < line.size(); i += 7) line[i] = static_cast<char>('0' + i % 10);
      std::string start = filler(block - before);
      if (start.size() >= 2) start.replace(start.size() - 2, 2, "\r\n");  // A line ends just before.
      std::string what = "line of " + std::to_string(before) + " + " + std::to_string(after) + " bytes";
      expect_rule(start + line + "\r\nnext\r\n", what);
      expect_rule(start + line, what + ", the last");
      expect_rule(start + line +
                      "\x1A"
                      "gone\r\n",
                  what + ", then 0x1A");
    }
  }
}

// Line ends around a batch's capacity, batches full of empty lines, many
// line ends close together.
TEST_F(LineReadingTest, FullBatchesAndDenseLineEnds) {
  const std::string tails[] = {"\r\nx\r\n", "\r\r\n\n", "\rx", "\n\r"};
  for (std::size_t at : {slice - 2, slice - 1, slice, slice + 1, 2 * slice, 3 * slice - 1}) {
    for (const std::string& tail : tails) {
      expect_rule(filler(at) + tail + filler(slice) + "\r\n",
                  "byte " + std::to_string(at) + " " + escaped(tail));
    }
  }
  expect_rule(std::string(block + 3 * slice + 5, '\r'), "nothing but CRs");
  std::string pairs;
  while (pairs.size() < block + slice) pairs += "\r\n";
  expect_rule(pairs, "nothing but empty lines");
  std::string short_lines;
  for (std::size_t i = 0; short_lines.size() < block + 100; ++i) {
    short_lines += std::string(i % 5, 'x') + (i % 3 == 0 ? "\r" : "\r\n");
  }
  expect_rule(short_lines, "many line ends a word");
  expect_rule("", "empty file");
  expect_rule("\x1A", "only 0x1A");
  expect_rule("\n", "only an LF");
  expect_rule("x", "one byte");
}

// Lines of random lengths from 0 to 299, so line ends fall everywhere,
// lone CRs and LFs among them, a 0x1A in some files, over a few blocks.
TEST_F(LineReadingTest, RandomFiles) {
  std::mt19937 random(2704);
  for (int round = 0; round < 12; ++round) {
    std::string bytes;
    std::size_t size = block * 2 + random() % block;
    while (bytes.size() < size) {
      std::size_t length = random() % 300;
      for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(' ' + random() % 90);
      switch (random() % 8) {
        case 0:
          bytes += "\r";
          break;
        case 1:
          bytes += "\n";
          break;
        case 2:
          bytes += "\r\r\n";
          break;
        default:
          bytes += "\r\n";
          break;
      }
    }
    if (round % 3 == 0) bytes[block + random() % block] = 0x1A;
    if (round % 2 == 0) bytes.resize(bytes.size() - 1 - random() % 200);  // No line end at the end.
    expect_rule(bytes, "round " + std::to_string(round));
  }
}

}  // namespace
