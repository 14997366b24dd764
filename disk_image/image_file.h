#pragma once
// The bytes of a disk image file, as the host gives them: a reader and a
// writer of byte ranges. Everything in this room works through it, so the
// same code serves a file on the host, the browser's memory and the tests'
// strings. Every byte that comes through it is outside input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImageFile {
  void* context = nullptr;
  // Reads count bytes at offset; count never passes size. False on failure.
  bool (*read)(void* context, std::uint64_t offset, char* into, std::size_t count) = nullptr;
  // Writes count bytes at offset (the file may grow). False on failure.
  bool (*write)(void* context, std::uint64_t offset, const char* from, std::size_t count) = nullptr;
  std::uint64_t size = 0;  // Bytes the file holds now.
};

// Reads the range; the part past the file's end reads as zeros, since some
// emulators grow an image only as the guest writes it.
bool read_image(const ImageFile& image, std::uint64_t offset, char* into, std::size_t count);
// Writes the range and keeps size up to date.
bool write_image(ImageFile& image, std::uint64_t offset, std::string_view bytes);

// A run of the image file's bytes: a piece of a file or of a partition.
struct ImageRun {
  std::uint64_t offset = 0;  // In the image file.
  std::uint64_t length = 0;
};

// The range lies whole inside one of the runs.
bool runs_hold(const std::vector<ImageRun>& runs, std::uint64_t offset, std::uint64_t length);
// Reads count bytes from position at of the bytes that runs hold in turn
// (a file inside the image); false when the range passes their end.
bool read_runs(const ImageFile& image, const ImageRun* runs, std::size_t run_count, std::uint64_t at,
               char* into, std::size_t count);

// An image held in a string, for the tests and the fuzz target.
ImageFile string_image(std::string& bytes);

// Little-endian fields of the formats.
std::uint16_t le16(const char* at);
std::uint32_t le32(const char* at);
void put_le16(char* at, std::uint16_t value);
void put_le32(char* at, std::uint32_t value);
