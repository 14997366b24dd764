#pragma once
// The helpers every unit test shares: CP932 bytes of readable texts, a
// readable dump of bytes, whole-byte comparison, the exit code of a step
// that ends the program, and a fresh scratch directory per test.
#include <gtest/gtest.h>
#include <iconv.h>
#include <cerrno>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/scripted/scripted_host.h"

// The CP932 bytes of a UTF-8 text, converted by iconv itself so that an
// expectation never goes through the program's own conversion.
inline std::string cp932(std::string_view utf8) {
  iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv has no CP932";
    return {};
  }
  std::string in(utf8);
  std::string out(in.size() * 2 + 4, '\0');
  char* from = in.data();
  std::size_t from_left = in.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  std::size_t result = iconv(converter, &from, &from_left, &to, &to_left);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) ADD_FAILURE() << "no CP932 form: " << utf8;
  out.resize(out.size() - to_left);
  return out;
}

// The program's line rule, one byte at a time, as the reference for its
// readers: CR ends a line and takes an LF right after it along; 0x1A ends
// the input; a line keeps its first 255 bytes.
inline std::vector<std::string> lines_by_rule(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // Some byte of the current line was seen.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 0x1A) break;
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    if (line.size() < 255) line += c;
    open = true;
  }
  if (open) lines.push_back(line);
  return lines;
}

inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Bytes made readable in a failure message: printable ASCII as it is, ESC
// as \e, CR as \r, LF as \n and a line break, a backslash doubled, every
// other byte as \xNN.
inline std::string escaped(std::string_view bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Equal bytes, or where they first differ and both sides dumped.
inline testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return testing::AssertionFailure() << "bytes differ at offset " << at << " (expected " << expected.size()
                                     << " bytes, got " << actual.size() << ")\n--- expected:\n"
                                     << escaped(expected) << "\n--- actual:\n"
                                     << escaped(actual);
}

#define EXPECT_BYTES(expected, actual) EXPECT_TRUE(same_bytes((expected), (actual)))
#define ASSERT_BYTES(expected, actual) ASSERT_TRUE(same_bytes((expected), (actual)))

// The exit code with which action ends the program; -1 when it returns.
template <typename Action>
int exit_code_of(Action action) {
  try {
    action();
  } catch (const ProgramEnded& ended) {
    return ended.exit_code;
  }
  return -1;
}

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void put_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory, the current directory while the object lives, then
// removed with all it holds. Its path is lower case and free of symbolic
// links, because the program lower-cases the configuration paths it finds
// and opens them again.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) != nullptr) previous_ = here;
    char tmp[PATH_MAX];
    std::string base = ::realpath("/tmp", tmp) != nullptr ? tmp : "/tmp";
    for (int attempt = 0;; ++attempt) {
      path_ = base + "/vusk-test-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      if (::mkdir(path_.c_str(), 0700) == 0) break;
      if (errno != EEXIST) {
        ADD_FAILURE() << "cannot make " << path_;
        break;
      }
    }
    if (::chdir(path_.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path_;
  }
  ~ScratchDirectory() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot leave " << path_;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  // Host path of name inside the directory.
  std::string host(std::string_view name) const { return path_ + "/" + std::string(name); }
  // DOS form of the directory or of name in it on drive Z:, the host root.
  std::string dos(std::string_view name = {}) const {
    std::string text = "Z:" + (name.empty() ? path_ : host(name));
    for (char& c : text) {
      if (c == '/') c = '\\';
    }
    return text;
  }
  void make_directory(std::string_view name) const { std::filesystem::create_directories(host(name)); }
  void write(std::string_view name, std::string_view bytes) const { put_file(host(name), bytes); }
  std::string read(std::string_view name) const { return file_bytes(host(name)); }
  bool exists(std::string_view name) const { return std::filesystem::exists(host(name)); }

 private:
  std::string previous_;
  std::string path_;
};
