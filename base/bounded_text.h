#pragma once
// A text of at most Capacity bytes (Capacity <= 255), held in place with its
// length in front, as every text of the settings and the run state is.
// Storing a longer value keeps its first bytes; nothing here allocates.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <std::size_t Capacity>
struct Text {
  static_assert(Capacity >= 1 && Capacity <= 255, "bounded texts hold 1 to 255 bytes");
  static constexpr std::size_t capacity = Capacity;

  std::uint8_t length = 0;
  char bytes[Capacity] = {};

  Text() = default;
  Text(std::string_view value) { assign(value); }  // NOLINT: texts convert freely

  std::string_view view() const { return std::string_view(bytes, length); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::size_t size() const { return length; }
  bool empty() const { return length == 0; }
  unsigned char at(std::size_t i) const { return static_cast<unsigned char>(bytes[i]); }
  unsigned char last() const { return at(length - 1); }

  void clear() { length = 0; }
  // Keeps the first Capacity bytes of value.
  void assign(std::string_view value) {
    std::size_t n = value.size() < Capacity ? value.size() : Capacity;
    if (n != 0) std::memmove(bytes, value.data(), n);
    length = static_cast<std::uint8_t>(n);
  }
  // Appends as much of value as still fits.
  void append(std::string_view value) {
    std::size_t room = Capacity - length;
    std::size_t n = value.size() < room ? value.size() : room;
    if (n != 0) std::memmove(bytes + length, value.data(), n);
    length = static_cast<std::uint8_t>(length + n);
  }
  void push_back(char c) {
    if (length < Capacity) bytes[length++] = c;
  }
  // Drops every byte from position n on.
  void cut(std::size_t n) {
    if (n < length) length = static_cast<std::uint8_t>(n);
  }
};

template <std::size_t A, std::size_t B>
bool operator==(const Text<A>& a, const Text<B>& b) {
  return a.view() == b.view();
}
template <std::size_t A>
bool operator==(const Text<A>& a, std::string_view b) {
  return a.view() == b;
}

using LineText = Text<255>;
