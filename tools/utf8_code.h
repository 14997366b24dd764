#pragma once
// The UTF-8 bytes of a code point from U+0080 to U+FFFF, for the tools that
// walk every such character (the browser build's CP932 table and the test
// that compares its conversions with the native ones).
#include <cstdint>
#include <string>

inline std::string utf8_of_code(std::uint32_t code) {
  std::string out;
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
  return out;
}
