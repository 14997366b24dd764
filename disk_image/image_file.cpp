/*
 * Moves byte ranges between callers and an image through the callbacks of ImageFile, so no caller
 * needs to know what holds the bytes. read_runs splits a range over its runs and passes each piece
 * to read_image, which zero-fills what lies past the end of the image. string_image supplies
 * callbacks over a string, and the little-endian helpers work byte by byte, whatever the host's
 * byte order or alignment.
 */
#include "disk_image/image_file.h"

#include <cstring>

bool read_image(const ImageFile& image, std::uint64_t offset, char* into, std::size_t count) {
  std::size_t held = 0;
  // The test also keeps the unsigned subtraction from wrapping. With size 100, offset 90 and count
  // 20, held is 10 and the last 10 bytes become zeros; from offset 100 on, the callback is not
  // called at all.
  if (offset < image.size)
    held = image.size - offset < count ? static_cast<std::size_t>(image.size - offset) : count;
  if (held > 0 && !image.read(image.context, offset, into, held)) return false;
  std::memset(into + held, 0, count - held);
  return true;
}

bool write_image(ImageFile& image, std::uint64_t offset, std::string_view bytes) {
  if (bytes.empty()) return true;
  if (!image.write(image.context, offset, bytes.data(), bytes.size())) return false;
  // The size grows only after a successful write and never shrinks here.
  if (offset + bytes.size() > image.size) image.size = offset + bytes.size();
  return true;
}

bool runs_hold(const std::vector<ImageRun>& runs, std::uint64_t offset, std::uint64_t length) {
  for (const ImageRun& run : runs) {
    // Written with subtractions because offset + length could overflow. In a run at 100 of length
    // 50, offset 140 admits 10 bytes but not 11. A range that spans two adjoining runs is refused.
    if (offset >= run.offset && offset - run.offset <= run.length &&
        length <= run.length - (offset - run.offset))
      return true;
  }
  return false;
}

bool read_runs(const ImageFile& image, const ImageRun* runs, std::size_t run_count, std::uint64_t at,
               char* into, std::size_t count) {
  for (std::size_t i = 0; i < run_count && count > 0; ++i) {
    // Skipping a run makes at relative to the next one: with runs of 10 and 20 bytes, position 12
    // becomes position 2 of the second.
    if (at >= runs[i].length) {
      at -= runs[i].length;
      continue;
    }
    std::uint64_t left = runs[i].length - at;
    std::size_t piece = left < count ? static_cast<std::size_t>(left) : count;
    if (!read_image(image, runs[i].offset + at, into, piece)) return false;
    into += piece;
    count -= piece;
    at = 0;
  }
  // Bytes still wanted here lie past the last run; into may already hold the part before them.
  return count == 0;
}

namespace {

bool read_string(void* context, std::uint64_t offset, char* into, std::size_t count) {
  const std::string& bytes = *static_cast<std::string*>(context);
  if (offset > bytes.size() || bytes.size() - offset < count) return false;
  std::memcpy(into, bytes.data() + offset, count);
  return true;
}

bool write_string(void* context, std::uint64_t offset, const char* from, std::size_t count) {
  std::string& bytes = *static_cast<std::string*>(context);
  if (offset + count > bytes.size()) bytes.resize(static_cast<std::size_t>(offset + count));
  std::memcpy(bytes.data() + offset, from, count);
  return true;
}

}  // namespace

// The result keeps a pointer to the caller's string, which must outlive it and stay in place. Its
// size is taken once, so later growth must go through write_image to be seen.
ImageFile string_image(std::string& bytes) {
  return ImageFile{&bytes, read_string, write_string, bytes.size()};
}

std::uint16_t le16(const char* at) {
  // Without the step through unsigned char, a byte such as 0xFF could sign-extend and spoil the
  // high half.
  auto byte = [at](int i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(at[i])); };
  return static_cast<std::uint16_t>(byte(0) | byte(1) << 8);
}

std::uint32_t le32(const char* at) {
  return static_cast<std::uint32_t>(le16(at)) | static_cast<std::uint32_t>(le16(at + 2)) << 16;
}

void put_le16(char* at, std::uint16_t value) {
  at[0] = static_cast<char>(value & 0xFF);
  at[1] = static_cast<char>(value >> 8);
}

void put_le32(char* at, std::uint32_t value) {
  put_le16(at, static_cast<std::uint16_t>(value & 0xFFFF));
  put_le16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
