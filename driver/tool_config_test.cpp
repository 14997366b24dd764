/*
 * Checks how the machine kind and the four arrow codes get into tool_config and out again: parsed
 * from a file, written to one, and asked for at the keyboard. The tests share the global
 * tool_config and a scripted host that supplies keys and captures console bytes, so both are reset
 * before a test or table row that depends on them. Fatal paths run inside exit_code_of, which
 * gives the exit code back to the test. Files are compared byte for byte, and so is most console
 * output, so a changed prompt order, line end or progress text fails here.
 */
#include "driver/tool_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "tests/unit_support.h"
#include "base/machine_kind.h"
#include "files/file_description_test_support.h"
#include "texts.h"

namespace {

using namespace std::string_literals;

class ToolConfigTest : public testing::Test {
 protected:
  // The global tool_config outlives a test, so without this reset a test would start from codes an
  // earlier one stored.
  void SetUp() override {
    reset_scripted_host();
    tool_config = ToolConfig{};
  }
  // Reads bytes as VUSK.CFG, starting from values that no file row sets, so
  // that "unchanged" shows.
  void read_file(const std::string& bytes) {
    dir.write("vusk.cfg", bytes);
    tool_config = ToolConfig{};
    // The default machine is pc98 and the default key_left is 8. Starting from dos_v and 99
    // instead lets a row tell a value that was read from one that was left alone.
    tool_config.machine = MachineKind::dos_v;
    tool_config.key_left = 99;
    read_tool_config("vusk.cfg");
  }
  ScratchDirectory dir;
};

// One input file and what tool_config holds after it. key_left stands in for all four arrows,
// which go through the same table and number parser; a row that sets nothing expects dos_v, 99 and
// an empty version.
struct ReadRow {
  std::string file;
  MachineKind machine;
  std::uint16_t key_left;
  std::string version;
};

TEST_F(ToolConfigTest, ReaderTakesWhatItUnderstands) {
  const MachineKind pc98 = MachineKind::pc98, dos_v = MachineKind::dos_v;
  // Numbers are range-checked first and then taken modulo 65536: 65537 gives 1, -65535 gives 65536
  // - 65535 = 1, and 2147483648 is one past the signed limit, so 99 stays. A key needs no
  // separator after it, hence "key_left8" gives 8. With a bare LF the machine value becomes
  // "PC98\nkey_left", which matches neither machine name. A marker without a version still counts
  // as a later line and empties the version.
  const ReadRow rows[] = {
      {"machine pc98\r\n", pc98, 99, ""},
      {"machine\tPC98 ; note\r\n", pc98, 99, ""},
      {"machine EPSON\r\n", dos_v, 99, ""},
      {"machine\t\tPC98\r\nmachine dos/v\r\n", dos_v, 99, ""},  // The later line wins.
      {"Machine PC98\r\n machine PC98\r\n", dos_v, 99, ""},     // Keys match exactly, from byte one.
      {"key_left 75\r\n", dos_v, 75, ""},
      {"key_left $1b\r\n", dos_v, 27, ""},
      {"key_left -1\r\n", dos_v, 65535, ""},
      {"key_left +12\r\n", dos_v, 12, ""},
      {"key_left 0x08\r\n", dos_v, 99, ""},
      {"key_left\r\n", dos_v, 99, ""},
      {"key_left 8a\r\n", dos_v, 99, ""},
      {"key_left8\r\n", dos_v, 8, ""},
      {"key_left\t12;left\r\n", dos_v, 12, ""},
      {"key_left 65537\r\n", dos_v, 1, ""},
      {"key_left 2147483647\r\n", dos_v, 65535, ""},
      {"key_left 2147483648\r\n", dos_v, 99, ""},
      {"key_left -2147483648\r\n", dos_v, 0, ""},
      {"key_left -2147483649\r\n", dos_v, 99, ""},
      {"key_left -65535\r\n", dos_v, 1, ""},
      {"key_left $FFFFFFFF\r\n", dos_v, 65535, ""},
      {"key_left $00000001a\r\n", dos_v, 26, ""},  // Leading zeros add no bits.
      {"key_left $100000000\r\n", dos_v, 99, ""},
      {"key_left $\r\n", dos_v, 99, ""},
      {"key_left -$1\r\n", dos_v, 99, ""},
      {"key_left +\r\n", dos_v, 99, ""},
      {"; Vusk.exe version 2.7 beta\r\n", dos_v, 99, "2.7b"},
      {"; Vusk.exe version  2.6\r\n", dos_v, 99, "2.6"},
      {"; vusk.exe version 2.7\r\n", dos_v, 99, ""},
      {"; Vusk.exe version 2.7\r\n; Vusk.exe version \r\n", dos_v, 99, ""},
      {"machine PC98\rkey_left 5\r", pc98, 5, ""},      // CR-only line ends.
      {"machine PC98\nkey_left 5\r\n", dos_v, 99, ""},  // A bare LF ends no line.
      {"key_left 3\r\n\x1akey_left 4\r\n", dos_v, 3, ""},
      {"\x00\xff\x1b[2J\x81\r\n\x82\xa0key_left 1\r\nkey_left 6\r\n"s, dos_v, 6, ""},
      {"; " + std::string(300, 'a') + "key_left 5\r\nkey_left7\r\n", dos_v, 7, ""},
      {"", dos_v, 99, ""},
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(escaped(row.file));
    read_file(row.file);
    EXPECT_EQ(tool_config.machine, row.machine);
    EXPECT_EQ(tool_config.key_left, row.key_left);
    EXPECT_EQ(tool_config.version.view(), row.version);
  }
}

TEST_F(ToolConfigTest, ReaderSetsEveryKeyAndReportsProgress) {
  // The new values differ from the defaults 8, 12, 11 and 10, so a key stored in the wrong field
  // shows. "$a" is 10, -2 wraps to 65534, and 0 is stored like any other code.
  read_file("; Vusk.exe version 2.7\r\n\r\nkey_right 1\r\nkey_up $a\r\nkey_down -2\r\nkey_left 0\r\n");
  EXPECT_EQ(tool_config.key_left, 0);
  EXPECT_EQ(tool_config.key_right, 1);
  EXPECT_EQ(tool_config.key_up, 10);
  EXPECT_EQ(tool_config.key_down, 65534);
  EXPECT_EQ(tool_config.version.view(), "2.7");
  EXPECT_BYTES(std::string(texts::tool_config_reading) + "vusk.cfg\" ... Wait\b\b\b\bCompleted\r\n",
               captured_console());
}

TEST_F(ToolConfigTest, ReaderFailures) {
  // Opening fails before begin_progress runs, so this output has no "Wait" line; the read failure
  // further down does have one.
  const std::string cannot_open = "\r\n" + std::string(texts::tool_config_cannot_open) + "\r\n";
  EXPECT_EQ(exit_code_of([] { read_tool_config("missing.cfg"); }), 1);
  EXPECT_BYTES(cannot_open + file_named_line("missing.cfg", dir.host("missing.cfg")),
               take_captured_console());
  // A directory under the file's name must be reported just like a missing file.
  dir.make_directory("vusk.cfg");
  EXPECT_EQ(exit_code_of([] { read_tool_config("vusk.cfg"); }), 1);
  EXPECT_BYTES(cannot_open + file_named_line("vusk.cfg", dir.host("vusk.cfg")), take_captured_console());
  // Reading this process's memory from address 0 opens fine and then fails.
  EXPECT_EQ(exit_code_of([] { read_tool_config("Z:\\proc\\self\\mem"); }), 1);
  // The four backspaces take the cursor back over "Wait", so the outcome word overwrites it on the
  // screen.
  EXPECT_BYTES(std::string(texts::tool_config_reading) + "Z:\\proc\\self\\mem\" ... Wait\b\b\b\bError\r\n" +
                   std::string(texts::tool_config_cannot_read) + "\r\n" +
                   cp932("ファイル Z:\\proc\\self\\mem はホストの /proc/self/mem です.") + "\r\n",
               take_captured_console());
}

TEST_F(ToolConfigTest, WriterBytes) {
  // Writes the defaults from SetUp. Their version is empty, yet the marker says 2.7, because the
  // writer uses program_version and not the field.
  write_tool_config("vusk.cfg");
  EXPECT_BYTES(
      "; Vusk.exe version 2.7\r\n\r\nmachine\t\tPC98\r\nkey_left\t8\r\n"
      "key_right\t12\r\nkey_up\t\t11\r\nkey_down\t10\r\n",
      dir.read("vusk.cfg"));
  EXPECT_BYTES(std::string(texts::tool_config_writing) + "vusk.cfg\" ... Wait\b\b\b\bCompleted\r\n",
               captured_console());

  // The initializer follows the member order: version, machine, left, right, up, down. The 2.6
  // must not reach the file. 65535 and 0 are the longest and shortest codes; zero still needs its
  // one digit.
  tool_config = ToolConfig{Text<4>(std::string_view("2.6")), MachineKind::dos_v, 65535, 0, 23323, 100};
  write_tool_config("vusk.cfg");
  EXPECT_BYTES(
      "; Vusk.exe version 2.7\r\n\r\nmachine\t\tDOS/V\r\nkey_left\t65535\r\n"
      "key_right\t0\r\nkey_up\t\t23323\r\nkey_down\t100\r\n",
      dir.read("vusk.cfg"));
}

TEST_F(ToolConfigTest, WrittenFileReadsBack) {
  // These values differ from the defaults, so a line lost in either direction shows. Codes 27 and
  // 1 would be refused as typed answers, but the file reader accepts them.
  const ToolConfig written{Text<4>(), MachineKind::dos_v, 27, 65535, 0x5b1b, 1};
  tool_config = written;
  write_tool_config("vusk.cfg");
  tool_config = ToolConfig{};
  read_tool_config("vusk.cfg");
  EXPECT_EQ(tool_config.version.view(), "2.7");
  EXPECT_EQ(tool_config.machine, written.machine);
  EXPECT_EQ(tool_config.key_left, written.key_left);
  EXPECT_EQ(tool_config.key_right, written.key_right);
  EXPECT_EQ(tool_config.key_up, written.key_up);
  EXPECT_EQ(tool_config.key_down, written.key_down);
}

TEST_F(ToolConfigTest, WriterFailures) {
  // No second path is given, so the first failed creation is final.
  EXPECT_EQ(exit_code_of([] { write_tool_config("no\\such\\dir\\vusk.cfg"); }), 1);
  EXPECT_BYTES("\r\n" + std::string(texts::tool_config_cannot_open) + "\r\n" +
                   file_named_line("no\\such\\dir\\vusk.cfg", dir.host("no/such/dir/vusk.cfg")),
               take_captured_console());

  // A write that fails midway is a disk write error, and the old file stays.
  dir.write("vusk.cfg", "old");
  // SIGXFSZ by default kills the process; ignored, it lets the write past the limit return an
  // error that the writer can report.
  auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit previous_limit;
  ::getrlimit(RLIMIT_FSIZE, &previous_limit);
  rlimit tiny = previous_limit;
  // Ten bytes are fewer than the marker line alone, which has 22 and its CR LF. Only the soft
  // limit drops, so it can be raised again afterwards.
  tiny.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  // The code is kept and checked later because the limit holds for the whole process; it is lifted
  // before anything else writes.
  int code = exit_code_of([] { write_tool_config("vusk.cfg"); });
  ::setrlimit(RLIMIT_FSIZE, &previous_limit);
  ::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(code, 101);
  EXPECT_EQ(dir.read("vusk.cfg"), "old");
  // Only vusk.cfg may remain; a leftover temporary file would make the count 2.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.host(""))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

TEST_F(ToolConfigTest, QuestionsRepeatUntilOneOrTwo) {
  // The first four keys are not "1" or "2", so the machine question appears five times in all. The
  // last four answer left, right, up and down in that order.
  script_keys({"3", "a", "\r", "\x82\xa0", "1", "\x08", "\x0c", "\x0b", "\x0a"});
  tool_config.machine = MachineKind::dos_v;
  ask_tool_config();
  EXPECT_EQ(tool_config.machine, MachineKind::pc98);
  EXPECT_EQ(tool_config.key_left, 8);
  EXPECT_EQ(tool_config.key_right, 12);
  EXPECT_EQ(tool_config.key_up, 11);
  EXPECT_EQ(tool_config.key_down, 10);
  // No scripted key may be left over: each question took exactly what was meant for it.
  EXPECT_EQ(keys_left(), 0u);
  std::string question = "\r\n" + std::string(texts::ask_machine) + "\r\n";
  std::string expected = "\r\n" + std::string(texts::ask_intro) + "\r\n" + question + question + question +
                         question + question + std::string(texts::ask_machine_answer) + "PC98/EPSON\r\n";
  const std::string_view prompts[] = {texts::ask_key_left, texts::ask_key_right, texts::ask_key_up,
                                      texts::ask_key_down};
  // Codes are right-aligned in five columns, as write_number(code, 5) prints them.
  const char* codes[] = {"    8", "   12", "   11", "   10"};
  for (int i = 0; i < 4; ++i) {
    expected +=
        "\r\n" + std::string(prompts[i]) + "\r\n" + std::string(texts::ask_key_code) + codes[i] + "\r\n";
  }
  expected += "\r\n";
  EXPECT_BYTES(expected, captured_console());
}

TEST_F(ToolConfigTest, ArrowQuestionsTakeWhatCanBeAnArrow) {
  // "\0" "2" works out to the code 0x32 however it was typed; a character
  // of two bytes (CP932 "あ") is one key and one 16-bit code; letters are
  // the extended codes of DOS/V arrows.
  script_keys({std::string_view("\x00\x32", 2), "\x82\xa0", "K", "H", "\x1e"});
  // An older version set beforehand must survive, since the questions change only the machine and
  // the arrows.
  tool_config.version.assign("2.6");
  ask_tool_config();
  EXPECT_EQ(tool_config.machine, MachineKind::dos_v);
  // The first byte is the low one: 0x82 + 0xA0 * 256 = 130 + 40960 = 41090.
  EXPECT_EQ(tool_config.key_left, 41090);
  EXPECT_EQ(tool_config.key_right, 'K');
  EXPECT_EQ(tool_config.key_up, 'H');
  EXPECT_EQ(tool_config.key_down, 0x1e);
  EXPECT_EQ(tool_config.version.view(), "2.6");
  const std::string shown = captured_console();
  EXPECT_NE(shown.find(std::string(texts::ask_machine_answer) + "DOS/V\r\n"), std::string::npos);
  EXPECT_NE(shown.find(std::string(texts::ask_key_code) + "41090\r\n"), std::string::npos);
  EXPECT_NE(shown.find(std::string(texts::ask_key_code) + "   75\r\n"), std::string::npos);
}

// A held arrow sends its repeats in one burst: the first answers its
// question, the rest were waiting when the next question came and are
// dropped, and a later repeat of a code already taken rings and is not
// taken. The rest of a sequence whose ESC the link delayed is no answer.
TEST_F(ToolConfigTest, ArrowQuestionsTakeOneFreshKeyEach) {
  // In the first row the left question takes one of four repeats and the other three are dropped
  // before the right question; the fifth rings because 8 is already given, then the right arrow is
  // taken. In the last row the lone ESC rings. A "[" on its own would pass can_be_arrow, so the
  // rest of that sequence must not arrive as a key.
  const struct {
    const char* what;
    std::vector<std::string> pieces;  // A pause between pieces.
    std::size_t bells;
  } rows[] = {
      {"a held left arrow", {"1", "\x1b[D\x1b[D\x1b[D\x1b[D", "\x1b[D\x1b[C", "\x1b[A", "\x1b[B"}, 1},
      {"the same code again", {"1", "\x1b[D", "\x1b[D", "\x1b[C", "\x1b[C", "\x1b[A", "\x1b[B"}, 2},
      {"an ESC delayed from its [", {"1", "\x1b", "[D", "\x1b[D", "\x1b[C\x1b[C", "\x1b[A", "\x1b[B"}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    reset_scripted_host();
    tool_config = ToolConfig{};
    // The expected codes equal the defaults, so the fields start at 0 to prove that they were
    // really set.
    tool_config.key_left = tool_config.key_right = tool_config.key_up = tool_config.key_down = 0;
    for (std::size_t i = 0; i < row.pieces.size(); ++i) {
      // The pause separates bursts: keys within one piece are waiting together, while the next
      // piece comes later as fresh input.
      if (i > 0) script_pause(300);
      script_terminal_bytes(row.pieces[i]);
    }
    ask_tool_config();
    EXPECT_EQ(tool_config.key_left, 8);
    EXPECT_EQ(tool_config.key_right, 12);
    EXPECT_EQ(tool_config.key_up, 11);
    EXPECT_EQ(tool_config.key_down, 10);
    std::string shown = captured_console();
    EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\a')), row.bells)
        << escaped(shown);
  }
}

// A key the editor uses for something else, or a control byte that no
// keyboard sends for an arrow, rings the bell and the question stays; the
// arrow after it is taken.
TEST_F(ToolConfigTest, ArrowQuestionsRefuseOtherKeys) {
  // The last three and "\x04" are refused by the range test or its Tab exception: 0x01 and 0x04
  // lie below 0x08, and 0x1a falls between 0x0C and 0x1C. The others are keys listed in
  // can_be_arrow.
  const std::string_view refused[] = {"\r", " ", "\x1b", "q",    "Q",    "2",    "4",
                                      "6",  "8", "\x04", "\x7f", "\x09", "\x01", "\x1a"};
  for (std::string_view key : refused) {
    SCOPED_TRACE(escaped(std::string(key)));
    reset_scripted_host();
    tool_config = ToolConfig{};
    // If the refused key were taken as the left arrow, the answers would shift by one and key_down
    // would end as 11 instead of 10.
    script_keys({"1", key, "\x08", "\x0c", "\x0b", "\x0a"});
    ask_tool_config();
    EXPECT_EQ(tool_config.key_left, 8);
    EXPECT_EQ(tool_config.key_down, 10);
    // One bell stands between the question and its code, which also shows that the prompt is not
    // printed again after a refusal.
    std::string expected_left =
        "\r\n" + std::string(texts::ask_key_left) + "\r\n\a" + std::string(texts::ask_key_code) + "    8\r\n";
    EXPECT_NE(captured_console().find(expected_left), std::string::npos) << escaped(captured_console());
  }
}

}  // namespace
