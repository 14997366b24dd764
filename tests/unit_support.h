#pragma once
// The helpers every unit test shares: CP932 bytes of readable texts, a
// readable dump of bytes, whole-byte comparison, the exit code of a step
// that ends the program, and a fresh scratch directory per test.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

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
  return testing::AssertionFailure()
         << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\n--- expected:\n"
         << escaped(expected) << "\n--- actual:\n"
         << escaped(actual);
}

#define EXPECT_BYTES(expected, actual) EXPECT_TRUE(same_bytes((expected), (actual)))
#define ASSERT_BYTES(expected, actual) ASSERT_TRUE(same_bytes((expected), (actual)))
