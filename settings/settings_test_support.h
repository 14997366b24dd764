#pragma once
// Shared pieces of the settings tests: a fresh scratch directory per test,
// a fully populated record, field-by-field comparison of two records.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/unit_support.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/settings_record.h"
#include "settings/settings_writer.h"
#include "settings/binary_macro.h"

namespace settings_test {

// Lines joined with CR LF, each one ended by it.
inline std::string crlf_lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

inline std::vector<std::string> directory_entries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Lowers the soft file size limit for the life of the object, so a write
// beyond the first few bytes of a file fails (SIGXFSZ ignored, as the host
// does).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~FileSizeLimit() { EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &saved_), 0); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

// A record with every item on and every kind of text the files must carry:
// quotes, backslashes, characters whose second byte is 0x5C, a character
// cut in half, boards with and without marks (one without a name), nine
// external macros.
// Why a log header that is no plain file name is not saved.
inline std::string header_refused_line() {
  return cp932("ログファイル名ヘッダに \\ / : または NUL が含まれるため、書き込みを中止しました.") + "\r\n";
}

inline void fill_full_record() {
  settings.log_header.assign("abcd");
  settings.text_directory.assign("c:\\hvq\\text\\");
  for (int item = 5; item <= 32; ++item) settings.item_flags[item] = item == 18 ? 0 : 1;
  settings.auto_message = true;
  settings.download_protocol.assign(protocol_zmodem);
  settings.upload_protocol.assign(protocol_mlink);
  settings.next_macro.assign("after.mac");
  settings.memo_during.assign("say \"hi\" c:\\x " + cp932("表"));
  settings.memo_after.assign(cp932("ソフト") + "\\\x95");
  settings.reply_message.assign("Thanks, \"" + cp932("表") + "\" got it \\o/");
  settings.reverse_id.assign("myid");
  settings.reverse_password.assign("s3cr3t!");
  settings.transfer_file.assign("trans.dat");
  const char* macros[] = {"m1.mac", "m2.mac", "m3.mac", "m4.mac",      "m5.mac",
                          "m6.mac", "m7.mac", "m8.mac", "external.mac"};
  for (const char* name : macros) settings.external_macros[++settings.external_macro_count].assign(name);
  struct Board {
    std::string name;
    bool marked;
  };
  const Board boards[] = {
      {"  12: General", true}, {"  13: Chat", false}, {"ab", true}, {cp932("表示板の話題"), true}, {"", true},
      {"  99: Last", false}};
  for (const Board& board : boards) {
    ++settings.board_count;
    settings.boards[settings.board_count].assign(board.name);
    settings.board_patrol[settings.board_count] = board.marked;
    if (board.marked) ++settings.patrol_count;
  }
}

// Every field of two records, texts compared by their bytes.
inline void expect_same_record(const SettingsRecord& a, const SettingsRecord& b) {
  EXPECT_EQ(a.file_version.view(), b.file_version.view());
  for (int item = 0; item <= 32; ++item) EXPECT_EQ(a.item_flags[item], b.item_flags[item]) << "item " << item;
  EXPECT_EQ(a.log_header.view(), b.log_header.view());
  EXPECT_EQ(a.text_directory.view(), b.text_directory.view());
  EXPECT_EQ(a.transfer_file.view(), b.transfer_file.view());
  EXPECT_EQ(escaped(a.memo_during), escaped(b.memo_during));
  EXPECT_EQ(escaped(a.memo_after), escaped(b.memo_after));
  EXPECT_EQ(a.auto_message, b.auto_message);
  EXPECT_EQ(escaped(a.reply_message), escaped(b.reply_message));
  EXPECT_EQ(a.reverse_id.view(), b.reverse_id.view());
  EXPECT_EQ(a.reverse_password.view(), b.reverse_password.view());
  EXPECT_EQ(a.download_protocol.view(), b.download_protocol.view());
  EXPECT_EQ(a.upload_protocol.view(), b.upload_protocol.view());
  EXPECT_EQ(a.next_macro.view(), b.next_macro.view());
  EXPECT_EQ(a.board_count, b.board_count);
  EXPECT_EQ(a.patrol_count, b.patrol_count);
  for (int slot = 1; slot <= board_slots; ++slot) {
    EXPECT_EQ(escaped(a.boards[slot]), escaped(b.boards[slot])) << "board " << slot;
    EXPECT_EQ(a.board_patrol[slot], b.board_patrol[slot]) << "board " << slot;
  }
  EXPECT_EQ(a.external_macro_count, b.external_macro_count);
  for (int slot = 1; slot <= external_macro_slots; ++slot) {
    EXPECT_EQ(a.external_macros[slot].view(), b.external_macros[slot].view()) << "macro " << slot;
  }
}

// Each test runs in a fresh temporary directory with a fresh host and
// record: base defaults, no macro directory, not in command-line mode.
class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_host();
    reset_settings();
    macro_directory.clear();
  }
  // The macro directory the writers are given (HVQ.CFG's, in a run).
  Text<67> macro_directory;
  void write_settings() { write_settings_file(macro_directory.view()); }
  void write_macro() { write_binary_macro(macro_directory.view()); }
  // The test directory in DOS form with its final "\\", as a macro
  // directory: "Z:\\tmp\\vusk-test-123-0\\".
  LineText dos_directory() const {
    LineText dos(scratch_.dos());
    dos.push_back('\\');
    return dos;
  }
  ScratchDirectory scratch_;
  const std::string& directory_ = scratch_.path();
};

}  // namespace settings_test
