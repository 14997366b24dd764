/*
 * Gives drive letters C to Y the volumes inside disk images. image_drive looks up a letter's
 * mapping, opens the image through open_image and keeps the outcome in a table, so a failed
 * opening is remembered with its reason. image_path turns DOS text into a drive and a list of
 * names, and find_image_entry looks those names up on the volume. The current directory and
 * image_failure are shared state: each lookup clears the failure first, and describe_image_path
 * prints and then clears it.
 */
#include "files/image_drive.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "base/ascii.h"
#include "base/sjis.h"
#include "disk_image/volume_location.h"
#include "files/image_save.h"
#include "terminal/console_output.h"
#include "texts.h"

std::string image_failure;

namespace {

// One slot per letter, 23 in all: C is slot 0 and Y is slot 22. A slot whose letter is 0 holds no
// image. Slots must stay in place, since the image in each keeps a pointer to its own slot.
ImageDrive image_drives['Y' - 'C' + 1];

// The current directory of an image drive that is the current drive.
struct ImageCurrent {
  char drive = 0;
  std::vector<std::string> names;
};
ImageCurrent image_current;

// Moves count bytes between memory and the image at offset, whole.
template <class Bytes, class Call>
bool transfer_whole(Bytes* bytes, std::size_t count, std::uint64_t offset, Call call) {
  // A count of 0 succeeds without a call. The offset goes with each call, so the descriptor's file
  // position is neither used nor moved.
  while (count > 0) {
    ssize_t n = call(bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // For a read, 0 means the end of the image, so a range that runs past it fails instead of
    // coming back short.
    if (n <= 0) return false;
    bytes += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_image_file(void* context, std::uint64_t offset, char* into, std::size_t count) {
  int fd = static_cast<const ImageDrive*>(context)->file.fd;
  return transfer_whole(into, count, offset,
                        [fd](char* at, std::size_t n, off_t o) { return ::pread(fd, at, n, o); });
}

bool write_image_file(void* context, std::uint64_t offset, const char* from, std::size_t count) {
  int fd = static_cast<const ImageDrive*>(context)->file.fd;
  return transfer_whole(from, count, offset,
                        [fd](const char* at, std::size_t n, off_t o) { return ::pwrite(fd, at, n, o); });
}

// VUSK_PARTITION_X: a table entry from 1 to 16; 0 when unset.
bool partition_number(char letter, int& number, std::string& failure) {
  char name[] = "VUSK_PARTITION_C";
  // Index 15 is the last character, the C of the template.
  name[15] = letter;
  const char* value = std::getenv(name);
  number = 0;
  if (value == nullptr || *value == '\0') return true;
  char* end = nullptr;
  long n = std::strtol(value, &end, 10);
  // The whole text must be a number: "2x" stops at the x and is refused, as are 0 and 17. A number
  // too large for long comes back as its limit and is refused here too.
  if (*end != '\0' || n < 1 || n > 16) {
    failure = std::string(name) + " must be a partition number from 1 to 16";
    return false;
  }
  number = static_cast<int>(n);
  return true;
}

// The host directory of a path and its last name.
void split_host_path(const std::string& path, std::string& directory, std::string& name) {
  std::size_t slash = path.rfind('/');
  // "/img/hdd.hdm" gives "/img" and "hdd.hdm", "/hdd.hdm" gives "/", and a bare "hdd.hdm" gives
  // ".".
  directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A chain of eight links still reaches its file on the ninth pass. With a ninth link the loop ends
// while drive.name is still a link, which O_NOFOLLOW then refuses.
constexpr int image_link_limit = 8;

// The image file, by the rules of every file: its directory reached
// through the user's or root's directories and links only, the image
// itself a regular file, followed when it is a trusted link, and in a
// directory others may write only the user's or root's.
bool open_image_file(ImageDrive& drive) {
  std::string path = drive.mapping, directory;
  for (int links = 0; links <= image_link_limit; ++links) {
    split_host_path(path, directory, drive.name);
    bool foreign = false;
    // What follows goes through this descriptor, so renaming or replacing the directory's path
    // meanwhile cannot redirect it.
    drive.directory = Descriptor(open_drive_root(directory, foreign));
    if (drive.directory.fd < 0 || ::fstat(drive.directory.fd, &drive.directory_info) != 0)
      return (drive.failure = foreign ? "the image's directory belongs to another user"
                                      : "the image's directory cannot be opened"),
             false;
    struct stat entry;
    if (::fstatat(drive.directory.fd, drive.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
      return (drive.failure = "the image file cannot be opened"), false;
    if (!S_ISLNK(entry.st_mode)) break;
    char target[PATH_MAX];
    ssize_t n = ::readlinkat(drive.directory.fd, drive.name.c_str(), target, sizeof target);
    // readlinkat cuts a long target without an error, so a completely filled buffer counts as
    // failure.
    if (!is_trusted_owner(entry.st_uid) || entry.st_nlink != 1 || n <= 0 ||
        n == static_cast<ssize_t>(sizeof target))
      return (drive.failure = "the image is reached through another user's link"), false;
    std::string next(target, static_cast<std::size_t>(n));
    // A relative target starts at the link's own directory: "img/b.hdm" found in "/d" becomes
    // "/d/img/b.hdm".
    path = next[0] == '/' ? next : directory + "/" + next;
  }
  // O_NOFOLLOW refuses a link put in place after the check above, and O_NONBLOCK keeps the opening
  // of a FIFO from waiting for its other end.
  int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd = ::openat(drive.directory.fd, drive.name.c_str(), O_RDWR | flags);
  drive.writable = fd >= 0;
  // A user who may only read still gets the drive; hold_image later refuses saves because writable
  // is false.
  if (fd < 0) fd = ::openat(drive.directory.fd, drive.name.c_str(), O_RDONLY | flags);
  drive.file = Descriptor(fd);
  // Type and owner are taken from the opened file, not from the earlier look at its name.
  if (fd < 0 || ::fstat(fd, &drive.info) != 0 || !S_ISREG(drive.info.st_mode))
    return (drive.failure = "the image file cannot be opened"), false;
  if (is_shared_directory(drive.directory_info) && !is_trusted_owner(drive.info.st_uid))
    return (drive.failure = "the image belongs to another user, in a directory others may write"), false;
  return true;
}

// The order matters: the rollback needs the located volume to know which parts of the image it may
// touch, and the FAT is loaded last so that it is read after the rollback. An early return leaves
// usable false.
void open_image(ImageDrive& drive) {
  drive.usable = false;
  drive.failure.clear();
  if (!open_image_file(drive)) return;
  drive.image =
      ImageFile{&drive, read_image_file, write_image_file, static_cast<std::uint64_t>(drive.info.st_size)};
  if (!partition_number(drive.letter, drive.partition, drive.failure)) return;
  if (!locate_volume(drive.image, drive.partition, drive.disk, drive.volume, drive.failure)) return;
  if (!undo_interrupted_save(drive)) {
    // Kept with the drive because image_failure is cleared by the next lookup.
    drive.failure = image_failure;
    return;
  }
  drive.usable = load_fat(drive.image, drive.disk, drive.volume, drive.failure);
}

// {"HVQ", "MAC"} becomes "\HVQ\MAC", and no names at all become "\".
std::string joined_names(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) path += "\\" + name;
  return path.empty() ? "\\" : path;
}

// Outside text for the screen: its controls as "?".
std::string shown(std::string_view text) {
  std::string out(text);
  make_screen_safe(out);
  return out;
}

}  // namespace

ImageDrive* image_drive(char letter) {
  letter = ascii_upper(letter);
  std::string mapping;
  struct stat info;
  if (letter < 'C' || letter > 'Y' || !drive_root(letter, mapping)) return nullptr;
  ImageDrive& drive = image_drives[letter - 'C'];
  // An unchanged mapping returns the slot as it is, even one that failed to open. A changed one is
  // opened anew.
  if (drive.letter != 0 && drive.mapping == mapping) return &drive;
  if (::stat(mapping.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  drive = ImageDrive{};
  drive.letter = letter;
  drive.mapping = mapping;
  open_image(drive);
  return &drive;
}

void forget_image_drives() {
  for (ImageDrive& drive : image_drives) drive = ImageDrive{};
  image_current = ImageCurrent{};
}

bool image_path(std::string_view dos_path, ImageDrive*& drive, std::vector<std::string>& names) {
  names.clear();
  std::string_view rest = dos_path;
  char letter = image_current.drive;
  if (has_drive_letter(rest)) {
    letter = ascii_upper(rest[0]);
    rest.remove_prefix(2);
  }
  if (letter == 0 || (drive = image_drive(letter)) == nullptr) return false;
  // With C:\HVQ current, "c:hvq.cfg" starts from HVQ while "\hvq.cfg" starts from the root. A path
  // to an image drive that is not current starts at its root, as no directory is remembered per
  // drive.
  if (!starts_at_root(rest) && letter == image_current.drive) names = image_current.names;
  append_dos_names(rest, names);
  return true;
}

Lookup find_image_entry(ImageDrive& drive, const std::vector<std::string>& names, DirEntry& found) {
  image_failure.clear();
  if (!drive.usable) {
    image_failure = drive.failure;
    return Lookup::failed;
  }
  return find_path(drive.image, drive.disk, drive.volume, names, found, image_failure);
}

char image_current_drive() { return image_current.drive; }

bool image_current_directory(LineText& out) {
  std::string path{image_current.drive, ':'};
  path += joined_names(image_current.names);
  out.clear();
  // A path too long for the line leaves out empty rather than cut short.
  if (path.size() > LineText::capacity) return false;
  out.assign(path);
  return true;
}

// The directory keeps the names as the volume spells them, as DOS's cd
// does: "c:\\hvq" is then "C:\\HVQ".
bool set_image_current_directory(ImageDrive& drive, const std::vector<std::string>& names) {
  std::vector<std::string> spelled;
  for (const std::string& name : names) {
    DirEntry found;
    // Each round looks up the path so far from the root, then replaces its last name with the
    // volume's spelling. A missing name or a file on the way returns before image_current is
    // touched.
    spelled.push_back(name);
    if (find_image_entry(drive, spelled, found) != Lookup::found || !found.is_directory()) return false;
    spelled.back() = found.name;
  }
  image_current = ImageCurrent{drive.letter, spelled};
  return true;
}

bool describe_image_path(std::string_view dos_path) {
  ImageDrive* drive = nullptr;
  std::vector<std::string> names;
  if (!image_path(dos_path, drive, names)) return false;
  if (!image_failure.empty()) {
    console_write(texts::image_reason);
    console_write(shown(image_failure));
    console_write("\r\n");
  }
  // Cleared once told, so that a later failure does not repeat an old reason.
  image_failure.clear();
  std::string line(texts::image_file_described_1);
  line += shown(dos_path);
  line += texts::image_file_described_2;
  std::string host;
  append_host_text(drive->mapping, host);
  line += shown(host);
  line += texts::image_file_described_3;
  line += shown(joined_names(names));
  line += texts::image_file_described_4;
  console_write(line);
  console_write("\r\n");
  return true;
}

// "hdd.hdm" gives ".hdd.hdm.vusk-undo". The name is the one reached after following links, so
// different links to one image share one journal.
std::string undo_journal_name(const ImageDrive& drive) { return "." + drive.name + ".vusk-undo"; }
