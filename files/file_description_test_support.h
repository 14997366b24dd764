#pragma once
// The line that the host adds after a failure message for a file, for the
// unit tests of the subsystems that print such messages.
#include <string>
#include <string_view>

#include "texts.h"

inline std::string file_named_line(std::string_view dos_path, std::string_view host_path) {
  return std::string(texts::file_described_1) + std::string(dos_path) + std::string(texts::file_described_2) +
         std::string(host_path) + std::string(texts::file_described_3) + "\r\n";
}
