#pragma once
// Small fixtures shared by the driver's unit tests.

// A fresh directory for one test, made the current directory while the
// test runs. Its name is lower case, because the program lower-cases the
// configuration paths it finds and then opens them again.
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host_scripted.h"

class TestDirectory {
 public:
  TestDirectory() {
    char here[4096];
    if (::getcwd(here, sizeof here) != nullptr) previous_ = here;
    for (int attempt = 0;; ++attempt) {
      path_ = "/tmp/vusk-driver-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      if (::mkdir(path_.c_str(), 0700) == 0) break;
    }
    if (::chdir(path_.c_str()) != 0) path_.clear();
  }
  ~TestDirectory() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  // Host path of name inside the directory.
  std::string host(const std::string& name) const { return path_ + "/" + name; }
  // DOS form of the same path on drive Z:, the host root.
  std::string dos(const std::string& name = {}) const {
    std::string text = "Z:" + (name.empty() ? path_ : host(name));
    for (char& c : text) if (c == '/') c = '\\';
    return text;
  }
  void make_directory(const std::string& name) const { std::filesystem::create_directories(host(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(host(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }

 private:
  std::string previous_;
  std::string path_;
};

// Bytes made readable in a failure message: escapes for controls and
// non-ASCII bytes.
inline std::string escaped(const std::string& bytes) {
  std::string out;
  const char* hex = "0123456789abcdef";
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else { out += "\\x"; out += hex[c >> 4]; out += hex[c & 15]; }
  }
  return out;
}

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
