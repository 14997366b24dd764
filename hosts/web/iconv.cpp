// iconv for the browser build, whose C library knows no CP932 (its
// Shift_JIS maps 0x81 0x60 to WAVE DASH and lacks the NEC characters such
// as ①). It converts between CP932 and UTF-8 only, the two directions the
// program asks for, with tables generated from the build machine's iconv
// (tools/make_cp932_table), so the browser shows and takes every character
// exactly as the native program does. Linked in place of the library's own.
#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "base/sjis.h"
#include "cp932_table.h"

namespace {

enum class Direction : std::uintptr_t { none, to_utf8 = 1, to_cp932 = 2 };

Direction direction_of(iconv_t cd) { return static_cast<Direction>(reinterpret_cast<std::uintptr_t>(cd)); }

bool names(const char* name, std::string_view wanted) {
  std::string_view given(name);
  return given.size() == wanted.size() && std::equal(given.begin(), given.end(), wanted.begin(),
                                                     [](char a, char b) { return ascii_upper(a) == b; });
}

// The code point of the CP932 character at in (used: its length), 0 when
// unmapped, or -1 when its trail byte is still to come.
long cp932_char(const unsigned char* in, std::size_t left, std::size_t& used) {
  if (in[0] < 0x80) {
    used = 1;
    return in[0];
  }
  if (!is_sjis_lead(in[0])) {
    used = 1;
    return cp932_table::single[in[0]];
  }
  if (left < 2) return -1;
  used = 2;
  if (in[1] < 0x40 || in[1] > 0xFC) return 0;
  unsigned row = in[0] <= 0x9F ? in[0] - 0x81u : in[0] - 0xE0u + 31;
  return cp932_table::pair[row][in[1] - 0x40];
}

std::size_t put_utf8(unsigned long code, unsigned char* out) {
  if (code < 0x80) {
    out[0] = static_cast<unsigned char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | code >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 2;
  }
  out[0] = static_cast<unsigned char>(0xE0 | code >> 12);
  out[1] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
  return 3;
}

// The code point of the UTF-8 character at in (used: its length), 0 when
// malformed or beyond the BMP (CP932 has nothing there), or -1 when it is
// not complete yet.
long utf8_char(const unsigned char* in, std::size_t left, std::size_t& used) {
  used = in[0] < 0x80 ? 1 : in[0] >= 0xC2 && in[0] <= 0xDF ? 2 : in[0] >= 0xE0 && in[0] <= 0xEF ? 3 : 0;
  if (used == 0) {
    used = 1;
    return 0;
  }
  if (left < used) return -1;
  unsigned long code = used == 1 ? in[0] : used == 2 ? in[0] & 0x1Fu : in[0] & 0x0Fu;
  for (std::size_t i = 1; i < used; ++i) {
    if ((in[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (in[i] & 0x3Fu);
  }
  bool overlong = used == 3 && code < 0x800;
  bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return overlong || surrogate ? 0 : static_cast<long>(code);
}

// The CP932 form of a code point: one byte, two bytes, or 0 for none.
std::size_t put_cp932(unsigned long code, unsigned char* out) {
  if (code < 0x80) {
    out[0] = static_cast<unsigned char>(code);
    return 1;
  }
  const auto* begin = std::begin(cp932_table::from_unicode);
  const auto* end = std::end(cp932_table::from_unicode);
  const auto* found = std::lower_bound(
      begin, end, code, [](const cp932_table::Mapping& m, unsigned long c) { return m.unicode < c; });
  if (found == end || found->unicode != code) return 0;
  if (found->cp932 < 0x100) {
    out[0] = static_cast<unsigned char>(found->cp932);
    return 1;
  }
  out[0] = static_cast<unsigned char>(found->cp932 >> 8);
  out[1] = static_cast<unsigned char>(found->cp932 & 0xFF);
  return 2;
}

}  // namespace

extern "C" {

iconv_t iconv_open(const char* to, const char* from) {
  if (names(to, "UTF-8") && names(from, "CP932")) return reinterpret_cast<iconv_t>(Direction::to_utf8);
  if (names(to, "CP932") && names(from, "UTF-8")) return reinterpret_cast<iconv_t>(Direction::to_cp932);
  errno = EINVAL;
  return reinterpret_cast<iconv_t>(-1);
}

// Neither encoding keeps a shift state, so a reset (no input) does nothing.
std::size_t iconv(iconv_t cd, char** in, std::size_t* in_left, char** out, std::size_t* out_left) {
  Direction direction = direction_of(cd);
  if (direction != Direction::to_utf8 && direction != Direction::to_cp932) {
    errno = EBADF;
    return static_cast<std::size_t>(-1);
  }
  if (in == nullptr || *in == nullptr) return 0;
  while (*in_left > 0) {
    auto* from = reinterpret_cast<unsigned char*>(*in);
    std::size_t used = 0;
    long code =
        direction == Direction::to_utf8 ? cp932_char(from, *in_left, used) : utf8_char(from, *in_left, used);
    if (code < 0) {
      errno = EINVAL;
      return static_cast<std::size_t>(-1);
    }
    unsigned char made[4];
    std::size_t length = 0;
    auto point = static_cast<unsigned long>(code);
    if (code != 0 || from[0] == 0)  // Code 0 for a byte other than NUL: nothing maps it.
      length = direction == Direction::to_utf8 ? put_utf8(point, made) : put_cp932(point, made);
    if (length == 0) {
      errno = EILSEQ;
      return static_cast<std::size_t>(-1);
    }
    if (length > *out_left) {
      errno = E2BIG;
      return static_cast<std::size_t>(-1);
    }
    std::memcpy(*out, made, length);
    *out += length;
    *out_left -= length;
    *in += used;
    *in_left -= used;
  }
  return 0;
}

int iconv_close(iconv_t) { return 0; }

}  // extern "C"
