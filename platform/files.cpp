// Text and byte files for both hosts. Reading is buffered with a fast search
// for line ends; saves go through a temporary file renamed over the target.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_view.h"
#include "platform/host.h"

bool open_text_file(InputFile& file, std::string_view dos_path) {
  file = InputFile{};
  std::string host;
  if (!host_path_of(dos_path, host)) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
  file.fd = fd;
  return true;
}

namespace {

// The buffer holds the block read, then a map of its line stops: bit i of
// map word w is set when byte 64 * w + i is a CR or a 0x1A. The map is made
// once per block, in one pass without branches; a line's end is then a
// shift and a bit scan away, where a fresh search for every line would make
// each line wait for the search of the line before.
constexpr std::size_t block_size = 1 << 16;
constexpr std::size_t map_words = block_size / 64;
static_assert(sizeof InputFile::buffer == block_size + map_words * sizeof(std::uint64_t));

// Bit i set where at[i] is a CR or 0x1A, the two bytes a line stops at.
std::uint64_t stop_bits16(const char* at) {
#if defined(__SSE2__)
  __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                             _mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x1A)));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
#else
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 16; ++i) bits |= std::uint64_t{at[i] == '\r' || at[i] == 0x1A} << i;
  return bits;
#endif
}

std::uint64_t stop_bits64(const char* at) {
  return stop_bits16(at) | stop_bits16(at + 16) << 16 | stop_bits16(at + 32) << 32 |
         stop_bits16(at + 48) << 48;
}

std::uint64_t map_word(const InputFile& file, std::size_t w) {
  std::uint64_t word;
  std::memcpy(&word, file.buffer + block_size + w * sizeof word, sizeof word);
  return word;
}

void map_stops(InputFile& file) {
  std::size_t words = (file.end + 63) / 64;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t word = stop_bits64(file.buffer + 64 * w);
    std::memcpy(file.buffer + block_size + w * sizeof word, &word, sizeof word);
  }
  if (file.end % 64 != 0) {  // Bytes past the end are left over from before.
    std::uint64_t last = map_word(file, words - 1) & ((std::uint64_t{1} << file.end % 64) - 1);
    std::memcpy(file.buffer + block_size + (words - 1) * sizeof last, &last, sizeof last);
  }
}

// Reads and maps the next block. A CR that ended the previous block takes a
// leading LF of this one with it.
bool refill(InputFile& file) {
  ssize_t n;
  do {
    n = ::read(file.fd, file.buffer, block_size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  file.start = 0;
  file.end = static_cast<std::size_t>(n);
  if (n == 0) {
    file.at_end = true;
    return true;
  }
  map_stops(file);
  if (file.pending_lf) {
    file.pending_lf = false;
    if (file.buffer[0] == '\n') file.start = 1;
  }
  return true;
}

// Position of the first CR or 0x1A from file.start on, or file.end.
std::size_t next_stop(const InputFile& file) {
  std::size_t w = file.start / 64;
  std::uint64_t bits = map_word(file, w) >> (file.start % 64);
  if (bits != 0) return file.start + static_cast<std::size_t>(std::countr_zero(bits));
  std::size_t words = (file.end + 63) / 64;
  for (++w; w < words; ++w) {
    bits = map_word(file, w);
    if (bits != 0) return 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
  }
  return file.end;
}

// A line shorter than this is copied in one fixed-size piece, so that no
// branch depends on its length. Bytes copied past its end are not kept, and
// the map behind the block keeps the copy inside the buffer.
constexpr std::size_t short_line = 128;
static_assert(short_line <= LineText::capacity);
static_assert(block_size + short_line <= sizeof InputFile::buffer);

}  // namespace

LineRead read_text_line(InputFile& file, LineText& line) {
  line.clear();
  bool began = false;  // Some byte of this line was consumed.
  for (;;) {
    if (file.start == file.end) {
      if (file.at_end) return began ? LineRead::line : LineRead::end;
      if (!refill(file)) return LineRead::error;
      continue;
    }
    std::size_t stop = next_stop(file);
    std::size_t length = stop - file.start;
    const char* from = file.buffer + file.start;
    if (line.empty() && length < short_line) {
      std::memcpy(line.bytes, from, short_line);
      line.length = static_cast<std::uint8_t>(length);
    } else if (line.size() < line.capacity) {
      line.append(std::string_view(from, length));
    }  // Past 255 bytes the rest of the line is only scanned, never copied.
    began = began || length != 0;
    if (stop == file.end) {
      file.start = file.end;
      continue;
    }
    if (file.buffer[stop] == 0x1A) {
      file.ctrl_z_met = true;
      file.at_end = true;
      file.start = file.end;
      return began ? LineRead::line : LineRead::end;
    }
    file.start = stop + 1;
    if (file.start < file.end) {
      if (file.buffer[file.start] == '\n') ++file.start;
    } else {
      file.pending_lf = true;
    }
    return LineRead::line;
  }
}

void close_text_file(InputFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
}

namespace {

bool copy_text(char (&to)[4096], const std::string& from) {
  if (from.size() >= sizeof to) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

mode_t default_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool flush(OutputFile& file) {
  std::size_t done = 0;
  while (!file.failed && done < file.used) {
    ssize_t n = ::write(file.fd, file.buffer + done, file.used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) file.failed = true;
    else done += static_cast<std::size_t>(n);
  }
  file.used = 0;
  return !file.failed;
}

}  // namespace

bool create_file(OutputFile& file, std::string_view dos_path, bool private_file) {
  file.fd = -1;
  file.failed = false;
  file.used = 0;
  std::string host;
  if (!host_path_of(dos_path, host)) return false;
  // Replace the real file behind a symlink, not the link.
  char resolved[PATH_MAX];
  if (::realpath(host.c_str(), resolved) != nullptr) host = resolved;
  struct stat info;
  bool exists = ::stat(host.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) return false;
  mode_t mode = exists ? (info.st_mode & 07777) : (private_file ? 0600 : default_file_mode());
  std::size_t slash = host.rfind('/');
  std::string directory = slash == std::string::npos ? "." : host.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  std::string temporary = (slash == std::string::npos ? "" : directory) + "." + name + ".XXXXXX";
  if (!copy_text(file.target, host) || !copy_text(file.temporary, temporary)) return false;
  int fd = ::mkostemp(file.temporary, O_CLOEXEC);
  if (fd < 0) return false;
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(file.temporary);
    return false;
  }
  file.fd = fd;
  return true;
}

bool write_file(OutputFile& file, std::string_view bytes) {
  while (!file.failed && !bytes.empty()) {
    std::size_t room = sizeof file.buffer - file.used;
    std::size_t n = bytes.size() < room ? bytes.size() : room;
    std::memcpy(file.buffer + file.used, bytes.data(), n);
    file.used += n;
    bytes.remove_prefix(n);
    if (file.used == sizeof file.buffer) flush(file);
  }
  return !file.failed;
}

bool write_file_line(OutputFile& file, std::string_view line) {
  write_file(file, line);
  return write_file(file, "\r\n");
}

bool finish_file(OutputFile& file) {
  bool ok = flush(file) && ::fsync(file.fd) == 0;
  if (::close(file.fd) != 0) ok = false;
  file.fd = -1;
  if (ok && ::rename(file.temporary, file.target) == 0) return true;
  ::unlink(file.temporary);
  return false;
}

void discard_file(OutputFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  ::unlink(file.temporary);
}

bool is_existing_file(std::string_view dos_path) {
  std::string host;
  struct stat info;
  return host_path_of(dos_path, host) && ::stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void current_directory(LineText& out) {
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) {
    out.assign("Z:\\");
    return;
  }
  dos_path_of(here, out);
}

void absolute_path(std::string_view dos_path, LineText& out) {
  LineText here;
  std::string_view rest = dos_path;
  std::string_view drive;
  std::vector<std::string_view> names;
  bool has_drive = rest.size() >= 2 && rest[1] == ':' &&
                   ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  if (has_drive) {
    drive = rest.substr(0, 2);  // "C:x" is taken from the drive's root: one current directory only.
    rest.remove_prefix(2);
  } else {
    current_directory(here);
    drive = here.view().substr(0, 2);
    std::string_view directory = here.view().substr(here.size() < 3 ? here.size() : 3);
    bool from_root = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    while (!from_root && !directory.empty()) names.push_back(take_dos_component(directory));
  }
  while (!rest.empty()) {
    std::string_view name = take_dos_component(rest);
    if (name.empty() || name == ".") continue;
    if (name != "..") names.push_back(name);
    else if (!names.empty()) names.pop_back();
  }
  out.assign(drive);
  out.push_back('\\');
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out.append(names[i]);
  }
}
