// Text and byte files for both hosts. Reading is buffered with a fast search
// for line ends; saves go through a temporary file renamed over the target.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VUSK_WIDE_SEARCH 1  // A variant for processors with AVX2, chosen at run time.
#elif defined(__SSE2__)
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
#include "platform/unfinished_file.h"

bool open_text_file(InputFile& file, std::string_view dos_path) {
  // Only the bookkeeping: the buffer is always written before it is read.
  file.fd = -1;
  file.start = file.scan = file.end = InputFile::carry_size;
  file.at_end = false;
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

constexpr std::size_t carry_size = InputFile::carry_size;
constexpr std::size_t block_size = InputFile::block_size;
constexpr std::size_t kept_bytes = LineText::capacity;
static_assert(kept_bytes <= carry_size);
static_assert(InputFile::slack >= 64, "a CR search reads whole 64-byte words");
static_assert(carry_size + block_size < std::uint64_t{1} << 32, "batch positions are 32-bit");

std::size_t kept(std::size_t length) { return length < kept_bytes ? length : kept_bytes; }

// Ends the input at the first 0x1A of bytes [from, from + length), if any.
void cut_at_first_ctrl_z(InputFile& file, std::size_t from, std::size_t length) {
  if (const void* ctrl_z = std::memchr(file.buffer + from, 0x1A, length)) {
    file.end = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - file.buffer);
    file.at_end = true;
  }
}

// Called once every byte read has been searched. The kept bytes of the line
// still open move in front of the block, then the next block is read in
// behind them; when the block before ended with a CR, a leading LF goes
// with that line end. With cut_at_ctrl_z the block ends at its first 0x1A;
// otherwise the caller looks for it while it searches the block.
bool refill(InputFile& file, bool cut_at_ctrl_z) {
  bool after_cr = file.end > carry_size && file.buffer[file.end - 1] == '\r';
  std::size_t keep = kept(file.end - file.start);
  if (keep != 0) std::memmove(file.buffer + carry_size - keep, file.buffer + file.start, keep);
  file.start = carry_size - keep;
  file.scan = file.end = carry_size;
  ssize_t n;
  do {
    n = ::read(file.fd, file.buffer + carry_size, block_size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  if (n == 0) {
    file.at_end = true;
    return true;
  }
  file.end = carry_size + static_cast<std::size_t>(n);
  if (cut_at_ctrl_z) cut_at_first_ctrl_z(file, carry_size, static_cast<std::size_t>(n));
  // Behind the end: no LF to take along, no CR to find.
  std::memset(file.buffer + file.end, 0, InputFile::slack);
  // The search still starts at the block, where its words are aligned.
  if (after_cr && file.buffer[carry_size] == '\n') file.start = carry_size + 1;
  return true;
}

// Where the line that ends with the CR at stop is followed by the next one.
std::size_t after_line_end(const InputFile& file, std::size_t stop) {
  return stop + 1 + (file.buffer[stop + 1] == '\n');
}

// Bit i set where at[i] is a CR; ctrl_z set when some at[i] is a 0x1A.
[[gnu::always_inline]] inline std::uint64_t cr_bits16(const char* at, bool& ctrl_z) {
#if defined(__SSE2__)
  __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  ctrl_z |= _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x1A))) != 0;
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r'))));
#else
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 16; ++i) {
    bits |= std::uint64_t{at[i] == '\r'} << i;
    ctrl_z |= at[i] == 0x1A;
  }
  return bits;
#endif
}

[[gnu::always_inline]] inline std::uint64_t cr_bits64(const char* at, bool& ctrl_z) {
  return cr_bits16(at, ctrl_z) | cr_bits16(at + 16, ctrl_z) << 16 |
         cr_bits16(at + 32, ctrl_z) << 32 | cr_bits16(at + 48, ctrl_z) << 48;
}

// The lowest set bit's index; for no bit at all some index, without the
// branch that the exact answer 64 can cost.
[[gnu::always_inline]] inline std::uint32_t lowest_bit(std::uint64_t bits) {
  return static_cast<std::uint32_t>(std::countr_zero(bits | std::uint64_t{1} << 63));
}

// The positions of the CRs of one 64-byte word, from the word's first
// byte on, go to stops; the answer is their number, two places more being
// written. No branch depends on that number (a loop runs only for a third
// CR and more), since it changes from word to word unforeseeably.
[[gnu::always_inline]] inline std::size_t put_stops(std::uint64_t bits, std::uint32_t word,
                                                    std::uint32_t* stops) {
  auto found = static_cast<std::size_t>(std::popcount(bits));
  stops[0] = word + lowest_bit(bits);
  bits &= bits - 1;
  stops[1] = word + lowest_bit(bits);
  bits &= bits - 1;
  for (std::size_t i = 2; i < found; ++i) {
    stops[i] = word + lowest_bit(bits);
    bits &= bits - 1;
  }
  return found;
}

// The positions of the CRs in bytes [from, from + length) of the buffer,
// into stops; the answer is their number. The search goes on to the end of
// the last 64-byte word, which is where a slice ends anyway or in the
// zeroed bytes behind the block. ctrl_z is set when the words searched hold
// a 0x1A: looking for it in the same pass costs less than a pass of its own.
std::size_t find_stops_basic(const char* buffer, std::size_t from, std::size_t length,
                             std::uint32_t* stops, bool& ctrl_z) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < length; at += 64) {
    std::uint64_t bits = cr_bits64(buffer + from + at, ctrl_z);
    count += put_stops(bits, static_cast<std::uint32_t>(from + at), stops + count);
  }
  return count;
}

using StopFinder = std::size_t (*)(const char*, std::size_t, std::size_t, std::uint32_t*, bool&);

#if defined(VUSK_WIDE_SEARCH)
#define VUSK_WIDE_TARGET gnu::target("avx2,bmi,bmi2,popcnt")

// The same with AVX2, and the bit operations of BMI for put_stops; the
// 0x1A bytes are gathered in a vector and tested once.
[[VUSK_WIDE_TARGET]] std::size_t find_stops_wide(const char* buffer, std::size_t from,
                                                 std::size_t length, std::uint32_t* stops,
                                                 bool& ctrl_z) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i eof = _mm256_set1_epi8(0x1A);
  __m256i eof_seen = _mm256_setzero_si256();
  std::size_t count = 0;
  for (std::size_t at = 0; at < length; at += 64) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + from + at));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + from + at + 32));
    eof_seen = _mm256_or_si256(eof_seen, _mm256_or_si256(_mm256_cmpeq_epi8(low, eof),
                                                         _mm256_cmpeq_epi8(high, eof)));
    auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)));
    auto high_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr)));
    std::uint64_t bits = low_bits | std::uint64_t{high_bits} << 32;
    count += put_stops(bits, static_cast<std::uint32_t>(from + at), stops + count);
  }
  ctrl_z = _mm256_testz_si256(eof_seen, eof_seen) == 0;
  return count;
}

bool wide_search_works() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
StopFinder stop_finder = wide_search_works() ? find_stops_wide : find_stops_basic;
#else
StopFinder stop_finder = find_stops_basic;
#endif

}  // namespace

bool choose_line_search(bool widest) {
#if defined(VUSK_WIDE_SEARCH)
  bool wide = widest && wide_search_works();
  stop_finder = wide ? find_stops_wide : find_stops_basic;
  return wide;
#else
  (void)widest;
  return false;
#endif
}

LineRead read_text_line(InputFile& file, LineText& line) {
  for (;;) {
    if (file.scan == file.end) {
      if (!file.at_end) {
        if (!refill(file, true)) return LineRead::error;
        continue;
      }
      if (file.start == file.end) return LineRead::end;
      line.assign(std::string_view(file.buffer + file.start, file.end - file.start));
      file.start = file.end;  // The last line, without a line end.
      return LineRead::line;
    }
    const void* cr = std::memchr(file.buffer + file.scan, '\r', file.end - file.scan);
    if (cr == nullptr) {
      file.scan = file.end;
      continue;
    }
    std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(cr) - file.buffer);
    line.assign(std::string_view(file.buffer + file.start, stop - file.start));
    file.start = file.scan = after_line_end(file, stop);
    return LineRead::line;
  }
}

// A slice at a time: first all CRs of the slice, then a line per CR. No
// step waits for the line before, as a search from the end of each line
// would. A 0x1A cuts the block short where the slice holding it is searched.
LineRead read_line_batch(InputFile& file, LineBatch& batch) {
  batch.count = 0;
  batch.base = file.buffer;
  for (;;) {
    if (file.scan == file.end) {
      if (!file.at_end) {
        if (!refill(file, false)) return LineRead::error;
        continue;
      }
      if (file.start == file.end) return LineRead::end;
      batch.start[0] = static_cast<std::uint32_t>(file.start);
      batch.length[0] = static_cast<std::uint8_t>(kept(file.end - file.start));
      batch.count = 1;
      file.start = file.end;  // The last line, without a line end.
      return LineRead::line;
    }
    std::size_t slice = file.end - file.scan;
    if (slice > LineBatch::capacity) slice = LineBatch::capacity;
    std::uint32_t* stops = batch.start;  // Become the line starts below.
    bool ctrl_z = false;
    std::size_t count = stop_finder(file.buffer, file.scan, slice, stops, ctrl_z);
    if (ctrl_z) {  // Maybe only behind the slice; then it is found later.
      cut_at_first_ctrl_z(file, file.scan, slice);
      if (file.at_end) {
        slice = file.end - file.scan;
        while (count != 0 && stops[count - 1] > file.end) --count;
      }
    }
    std::size_t line_start = file.start;
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t stop = stops[i];
      batch.start[i] = static_cast<std::uint32_t>(line_start);
      batch.length[i] = static_cast<std::uint8_t>(kept(stop - line_start));
      line_start = after_line_end(file, stop);
    }
    file.start = line_start;
    file.scan += slice;
    if (count != 0) {
      batch.count = count;
      return LineRead::line;
    }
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

// The temporary file being written, kept apart from its OutputFile so that
// a signal handler may remove it. Saves happen one at a time.
char unfinished_file[4096];
volatile sig_atomic_t unfinished = 0;

void forget_unfinished_file() { unfinished = 0; }

// mkostemp with the ending signals held back until the new name is known,
// so that no signal can come between the file's creation and its record.
int make_temporary(char* name) {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal_number);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  int fd = ::mkostemp(name, O_CLOEXEC);
  if (fd >= 0) {
    std::memcpy(unfinished_file, name, std::strlen(name) + 1);
    unfinished = 1;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return fd;
}

}  // namespace

void remove_unfinished_file() {
  if (unfinished) ::unlink(unfinished_file);
  unfinished = 0;
}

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
  int fd = make_temporary(file.temporary);
  if (fd < 0) return false;
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(file.temporary);
    forget_unfinished_file();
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
  if (ok && ::rename(file.temporary, file.target) == 0) {
    forget_unfinished_file();
    return true;
  }
  ::unlink(file.temporary);
  forget_unfinished_file();
  return false;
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
