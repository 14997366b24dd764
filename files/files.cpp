// Text files for both hosts, read buffered with a fast search for line ends,
// and the host's answers about paths. Saves are in saves.cpp.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/dos_view.h"
#include "files/files.h"
#include "files/image_drive.h"

// The kept bytes of a line that a block leaves open move just in front of
// the next block, so that every line is one run of bytes in the buffer. A
// zero byte behind the block's end answers "is an LF next?" for a CR that
// ends it; the LF that the next block may begin with is then taken along.
struct InputFile {
  static constexpr std::size_t carry_size = 256;

  bool in_use = false;
  int fd = -1;
  std::size_t start = carry_size;  // First byte of the line being read.
  std::size_t scan = carry_size;   // First byte not yet searched for a CR.
  std::size_t end = carry_size;    // One past the block's last byte (or its 0x1A).
  bool at_end = false;             // Physical end or 0x1A met: nothing more to read.
  std::string dos_path;            // As opened, for the line that names a failed file.
  // A file inside a disk image: no descriptor of its own (fd -1), its
  // bytes read from the image's runs that hold it.
  const ImageFile* image = nullptr;
  std::vector<ImageRun> runs;
  std::uint64_t position = 0;    // The next byte read, in order.
  std::uint64_t image_size = 0;  // From its directory entry: the clusters hold more.
  // Zeroed bytes behind the block, for scans that read whole vectors.
  static constexpr std::size_t slack = text_block_slack;
  char buffer[carry_size + text_file_block_size + slack];
};

namespace {

constexpr std::size_t carry_size = InputFile::carry_size;
constexpr std::size_t kept_bytes = LineText::capacity;
static_assert(kept_bytes <= carry_size);
// The bytes a block repeats, and the two in front of them.
constexpr std::size_t block_context = 2;
static_assert(text_block_overlap + block_context <= carry_size);

// The program reads at most a settings file and a configuration file, or a
// log, at a time.
InputFile open_files[2];

std::size_t kept(std::size_t length) { return length < kept_bytes ? length : kept_bytes; }

// Up to count bytes at offset of a file inside an image, as many as it
// holds; -1 on failure.
ssize_t read_image_at(const InputFile& file, char* into, std::size_t count, std::uint64_t offset) {
  std::uint64_t size = file.image_size;
  std::size_t n = offset >= size          ? 0
                  : size - offset < count ? static_cast<std::size_t>(size - offset)
                                          : count;
  return read_runs(*file.image, file.runs.data(), file.runs.size(), offset, into, n) ? static_cast<ssize_t>(n)
                                                                                     : -1;
}

// The next bytes of the file behind the carried ones; -1 on failure.
ssize_t read_block(InputFile& file) {
  if (file.image != nullptr) {
    ssize_t got = read_image_at(file, file.buffer + carry_size, text_file_block_size, file.position);
    if (got > 0) file.position += static_cast<std::uint64_t>(got);
    return got;
  }
  ssize_t n;
  do {
    n = ::read(file.fd, file.buffer + carry_size, text_file_block_size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Called once every byte read has been searched. The kept bytes of the line
// still open move in front of the block, then the next block is read in
// behind them, cut at its first 0x1A; when the block before ended with a
// CR, a leading LF goes with that line end.
bool refill(InputFile& file) {
  bool after_cr = file.end > carry_size && file.buffer[file.end - 1] == '\r';
  std::size_t keep = kept(file.end - file.start);
  if (keep != 0) std::memmove(file.buffer + carry_size - keep, file.buffer + file.start, keep);
  file.start = carry_size - keep;
  file.scan = file.end = carry_size;
  ssize_t n = read_block(file);
  if (n < 0) return false;
  if (n == 0) {
    file.at_end = true;
    return true;
  }
  file.end = carry_size + static_cast<std::size_t>(n);
  if (const void* ctrl_z = std::memchr(file.buffer + carry_size, 0x1A, static_cast<std::size_t>(n))) {
    file.end = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - file.buffer);
    file.at_end = true;
  }
  std::memset(file.buffer + file.end, 0, InputFile::slack);
  if (after_cr && file.start == carry_size && file.buffer[carry_size] == '\n')
    file.start = file.scan = carry_size + 1;
  return true;
}

// The next line that the block holds whole, as a view of its kept bytes;
// false when the rest of the block is the start of a line still open.
bool next_line_in_block(InputFile& file, std::string_view& line) {
  const void* cr = std::memchr(file.buffer + file.scan, '\r', file.end - file.scan);
  if (cr == nullptr) {
    file.scan = file.end;
    return false;
  }
  std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(cr) - file.buffer);
  line = std::string_view(file.buffer + file.start, kept(stop - file.start));
  file.start = file.scan = stop + 1 + (file.buffer[stop + 1] == '\n');
  return true;
}

// At the end of the block: the next block, or at the end of the file its
// last line (without a line end). LineRead::line with that line in `last`.
LineRead next_block(InputFile& file, std::string_view& last) {
  if (!file.at_end) return refill(file) ? LineRead::end : LineRead::error;
  if (file.start == file.end) return LineRead::end;
  last = std::string_view(file.buffer + file.start, kept(file.end - file.start));
  file.start = file.scan = file.end;
  return LineRead::line;
}

// The file that dos_path names for reading, open: the descriptor that was
// checked (a regular file that counts, reached through trusted links
// only). Opened without blocking, so that a FIFO put in its place between
// the check and the open cannot make the program wait: the open file must
// be the entry that was checked.
int open_checked_file(std::string_view dos_path) {
  DosEntry found;
  if (!find_dos_entry(dos_path, EntryUse::read, found) || found.entry.fd < 0 || !S_ISREG(found.info.st_mode))
    return -1;
  int fd = ::openat(found.directory.fd, found.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  // Setting the status flags to none clears O_NONBLOCK alone: of the flags
  // the file was opened with, F_SETFL changes no other.
  if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_dev != found.info.st_dev ||
      info.st_ino != found.info.st_ino || ::fcntl(fd, F_SETFL, 0) != 0) {
    if (fd < 0 && last_refusal == Refusal::none) {
      last_refusal = Refusal::system_error;  // For the reason line: not a missing file.
      last_error = errno;
    }
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// A file inside a disk image: the runs of its clusters, checked whole
// before the first byte is read.
bool open_image_file(std::string_view dos_path, InputFile& file, bool& on_image) {
  ImageDrive* drive = nullptr;
  std::vector<std::string> names;
  on_image = image_path(dos_path, drive, names);
  if (!on_image) return false;
  DirEntry found;
  if (find_image_entry(*drive, names, found) != Lookup::found || found.is_directory()) return false;
  if (!file_runs(drive->disk, drive->volume, found, file.runs, image_failure)) return false;
  file.image = &drive->image;
  file.position = 0;
  file.image_size = found.size();
  return true;
}

}  // namespace

InputFile* open_text_file(std::string_view dos_path) {
  InputFile* file = nullptr;
  for (InputFile& slot : open_files)
    if (!slot.in_use && file == nullptr) file = &slot;
  if (file == nullptr) return nullptr;
  bool on_image = false;
  file->image = nullptr;
  int fd = -1;
  if (!open_image_file(dos_path, *file, on_image) && (on_image || (fd = open_checked_file(dos_path)) < 0))
    return nullptr;
  // Only the bookkeeping: the buffer is always written before it is read.
  file->in_use = true;
  file->fd = fd;
  file->start = file->scan = file->end = carry_size;
  file->at_end = false;
  file->dos_path.assign(dos_path);
  return file;
}

LineRead read_text_line(InputFile* file, LineText& line) {
  for (;;) {
    std::string_view found;
    if (next_line_in_block(*file, found)) {
      line.assign(found);
      return LineRead::line;
    }
    bool last_block = file->at_end;
    LineRead got = next_block(*file, found);
    if (got == LineRead::line) line.assign(found);
    if (got != LineRead::end || last_block) return got;
  }
}

// The bytes not yet scanned (at most the overlap) and the two in front of
// them move in front of the next bytes read.
bool read_text_block(InputFile* file, TextBlock& block) {
  bool first = file->start == file->end;  // Every later block holds the bytes read before it.
  std::size_t size = file->end - file->start;
  std::size_t carried = size < text_block_overlap ? size : text_block_overlap;
  std::memmove(file->buffer + carry_size - carried - block_context,
               file->buffer + file->end - carried - block_context, carried + block_context);
  if (first) std::memcpy(file->buffer + carry_size - block_context, "\r\n", block_context);
  ssize_t n = read_block(*file);
  if (n < 0) return false;
  file->start = carry_size - carried;
  file->end = carry_size + static_cast<std::size_t>(n);
  std::memset(file->buffer + file->end, 0, InputFile::slack);
  block.bytes = file->buffer + file->start;
  block.size = file->end - file->start;
  block.last = n == 0;
  return true;
}

void close_text_file(InputFile* file) {
  if (file == nullptr) return;
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  file->image = nullptr;
  file->runs.clear();
  file->in_use = false;
}

std::string_view text_file_path(const InputFile* file) { return file->dos_path; }

bool is_existing_file(std::string_view dos_path) {
  ImageDrive* drive = nullptr;
  std::vector<std::string> names;
  DirEntry entry;
  if (image_path(dos_path, drive, names))
    return find_image_entry(*drive, names, entry) == Lookup::found && !entry.is_directory();
  DosEntry found;
  return find_dos_entry(dos_path, EntryUse::read, found) && found.entry.fd >= 0 &&
         S_ISREG(found.info.st_mode);
}

bool lookup_failed() { return last_refusal == Refusal::system_error && last_error != EACCES; }

bool current_directory(LineText& out) {
  if (image_current_drive() != 0) return image_current_directory(out);
  char here[PATH_MAX];
  out.clear();
  // A directory without a name (removed, too deep) is no directory.
  if (::getcwd(here, sizeof here) == nullptr || here[0] != '/') return false;
  return dos_path_of(here, out);
}

bool absolute_path(std::string_view dos_path, LineText& out) {
  LineText here;
  std::string_view rest = dos_path;
  std::string_view drive;
  std::vector<std::string_view> names;
  out.clear();
  if (has_drive_letter(rest)) {
    drive = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  bool from_root = starts_at_root(rest);
  if (drive.empty() || !from_root) {
    if (!current_directory(here)) return false;
    if (drive.empty()) drive = here.view().substr(0, 2);
    std::string_view directory = here.view().substr(here.size() < 3 ? here.size() : 3);
    bool from_current = !starts_at_drive_root(rest, drive[0], here.view()[0]);
    while (from_current && !directory.empty()) names.push_back(take_dos_component(directory));
  }
  append_dos_names(rest, names);
  std::string absolute(drive);
  absolute += '\\';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) absolute += '\\';
    absolute += names[i];
  }
  if (absolute.size() > LineText::capacity) return false;
  out.assign(absolute);
  return true;
}

void user_config_directory(LineText& out) {
  out.clear();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    // Without HOME the home is the password database's, as a login gives it.
    const struct passwd* user = ::getpwuid(user_id());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  std::string directory;
  if (config != nullptr && config[0] == '/')
    directory = std::string(config) + "/vusk";  // A relative one is void.
  else if (home != nullptr && home[0] == '/')
    directory = std::string(home) + "/.config/vusk";
  else
    return;
  if (!dos_path_of(directory, out) || out.size() == LineText::capacity) {
    out.clear();
    return;
  }
  out.push_back('\\');
}

bool is_own_directory(std::string_view dos_path) {
  DosEntry found;
  return find_dos_entry(dos_path.empty() ? "." : dos_path, EntryUse::directory, found) &&
         found.directory_info.st_uid == user_id();
}

bool is_writable_directory(std::string_view dos_path) {
  ImageDrive* drive = nullptr;
  std::vector<std::string> names;
  DirEntry entry;
  if (image_path(dos_path.empty() ? "." : dos_path, drive, names))
    return drive->writable && find_image_entry(*drive, names, entry) == Lookup::found && entry.is_directory();
  DosEntry found;
  return find_dos_entry(dos_path.empty() ? "." : dos_path, EntryUse::directory, found) &&
         ::faccessat(found.directory.fd, ".", W_OK | X_OK, 0) == 0;
}

bool make_private_directory(std::string_view dos_path) {
  ImageDrive* drive = nullptr;
  std::vector<std::string> names;
  if (image_path(dos_path, drive, names))
    return is_writable_directory(dos_path);  // Made only on a host drive.
  // Each directory that is missing, from the top; one that exists stays.
  for (std::string_view rest = dos_path; !rest.empty();) {
    take_dos_component(rest);
    DosEntry found;
    if (find_dos_entry(dos_path.substr(0, dos_path.size() - rest.size()), EntryUse::save, found) &&
        found.entry.fd < 0 && !found.name.empty()) {
      ::mkdirat(found.directory.fd, found.name.c_str(), 0700);
    }
  }
  DosEntry found;
  return find_dos_entry(dos_path, EntryUse::directory, found);
}
