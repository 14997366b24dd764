#include "files/dos_view.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/sjis.h"
#include "terminal/charset.h"
#include "terminal/console_output.h"
#include "files/files.h"
#include "files/image_drive.h"
#include "texts.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Only a missing name is "not there": the first other failure of a lookup
// is kept, so that it is reported as what it was.
void note_system_error(int error) {
  if (error == ENOENT || error == ENOTDIR || last_refusal != Refusal::none) return;
  last_refusal = Refusal::system_error;
  last_error = error;
}

bool opened(int fd) {
  if (fd < 0) note_system_error(errno);
  return fd >= 0;
}

bool names_are_utf8() { return locale_charset() == LocaleCharset::utf8; }

}  // namespace

bool drive_root(char letter, std::string& root) {
  letter = ascii_upper(letter);
  if (letter == 'Z') {
    root = "/";
    return true;
  }
  if (letter < 'C' || letter > 'Y') return false;
  char name[] = "VUSK_DRIVE_C";
  name[11] = letter;
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return false;
  root = value;
  return true;
}

namespace {

// Length of root as a directory prefix of host_path, or 0 when it is none.
std::size_t prefix_length(std::string_view root, std::string_view host_path) {
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (root.empty() || root[0] != '/') return 0;
  if (root == "/") return 1;
  if (host_path.substr(0, root.size()) != root) return 0;
  if (host_path.size() > root.size() && host_path[root.size()] != '/') return 0;
  return root.size();
}

// The drive whose directory is the longest prefix of an absolute host path
// (its letter and the prefix's length); Z: when none is.
char drive_of(std::string_view host_path, std::size_t& root_length) {
  char best = 'Z';
  root_length = 1;
  for (char letter = 'C'; letter <= 'Y'; ++letter) {
    std::string root;
    if (!drive_root(letter, root)) continue;
    std::size_t length = prefix_length(root, host_path);
    char resolved[PATH_MAX];
    if (::realpath(root.c_str(), resolved) != nullptr) {
      std::size_t real_length = prefix_length(resolved, host_path);
      if (real_length > length) length = real_length;
    }
    if (length > root_length || (length == root_length && length > 0 && best == 'Z')) {
      best = letter;
      root_length = length;
    }
  }
  return best;
}

// A host name that has no CP932 form (or none that converts back to it,
// such as «café») is kept in DOS form as an escape: ASCII bytes as they
// are, every other byte b as the user-defined double-byte character
// (0xF0 + (b - 0x80) / 64, 0x80 + b % 64). Its bytes are never ASCII, so
// no separator or letter of the escape can be mistaken for another.
bool is_escape_pair(unsigned char lead, unsigned char trail) {
  return (lead == 0xF0 || lead == 0xF1) && trail >= 0x80 && trail <= 0xBF;
}

bool holds_escape_pair(std::string_view dos_name) {
  for (std::size_t i = 0; i + 1 < dos_name.size(); ++i) {
    auto lead = static_cast<unsigned char>(dos_name[i]);
    if (is_escape_pair(lead, static_cast<unsigned char>(dos_name[i + 1]))) return true;
    if (is_sjis_lead(lead)) ++i;
  }
  return false;
}

void append_escaped_name(std::string_view name, std::string& out) {
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
      continue;
    }
    out += static_cast<char>(0xF0 + (byte - 0x80) / 64);
    out += static_cast<char>(0x80 + byte % 64);
  }
}

// The host name of an escaped DOS name; false when dos_name is no escape
// (it holds a byte that is neither ASCII nor part of an escape pair).
bool unescaped_name(std::string_view dos_name, std::string& host) {
  host.clear();
  bool escaped = false;
  for (std::size_t i = 0; i < dos_name.size(); ++i) {
    auto byte = static_cast<unsigned char>(dos_name[i]);
    if (byte < 0x80) {
      host += dos_name[i];
      continue;
    }
    if (i + 1 == dos_name.size() || !is_escape_pair(byte, static_cast<unsigned char>(dos_name[i + 1]))) {
      return false;
    }
    auto trail = static_cast<unsigned char>(dos_name[++i]);
    host += static_cast<char>(0x80 + (byte - 0xF0) * 64 + (trail - 0x80));
    escaped = true;
  }
  return escaped;
}

std::string host_name(std::string_view dos_name) {
  std::string converted;
  if (!names_are_utf8()) return std::string(dos_name);
  if (unescaped_name(dos_name, converted) || cp932_to_utf8(dos_name, converted)) return converted;
  return std::string(dos_name);
}

void append_dos_name(std::string_view name, std::string& out) {
  if (!names_are_utf8()) {
    out += name;
    return;
  }
  std::string converted, back;
  if (utf8_to_cp932(name, converted) && !holds_escape_pair(converted) && cp932_to_utf8(converted, back) &&
      back == name) {
    out += converted;
  } else {
    append_escaped_name(name, out);
  }
}

// A DOS text that fits, whole; never a cut one, which would name another file.
bool assign_whole(const std::string& text, LineText& out) {
  out.clear();
  if (text.size() > LineText::capacity) return false;
  out.assign(text);
  return true;
}

// Equal but for the case of ASCII letters. With pairs (DOS names, raw
// CP932 host names) the second byte of a pair is compared exactly.
bool same_name_folded(std::string_view a, std::string_view b, bool pairs) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (pairs && is_sjis_lead(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// In raw CP932 names the second byte of a pair is no letter.
bool is_foldable_at(std::string_view name, std::size_t& i) {
  if (!names_are_utf8() && is_sjis_lead(static_cast<unsigned char>(name[i]))) {
    ++i;
    return false;
  }
  return is_ascii_letter(name[i]);
}

std::string with_ascii_case(std::string_view name, bool upper) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (is_foldable_at(out, i)) out[i] = upper ? ascii_upper(out[i]) : ascii_lower(out[i]);
  }
  return out;
}

// The drive the current directory is on, and the current directory; '\0'
// and no directory when it has no name (removed, or deeper than PATH_MAX):
// then it is no directory at all, never the host's root.
char current_drive(std::string& here) {
  if (char image = image_current_drive()) return image;
  char path[PATH_MAX];
  here.clear();
  if (::getcwd(path, sizeof path) == nullptr || path[0] != '/') return '\0';
  here = path;
  std::size_t length = 0;
  return drive_of(here, length);
}

// Host paths that were given in DOS form (the current directory, the
// program's, PATH entries, host-path arguments). A DOS text made from one
// leads back to its host directories even after the program changed the
// text's case (as the search and the command line do) and a case variant
// of one of them stands beside it: PATH=/x/Conf stays /x/Conf/vusk.cfg
// when an empty /x/conf is there too.
struct GivenPath {
  char drive;
  std::string mapping;                  // The drive's directory as its variable named it then.
  std::vector<std::string> names;       // The DOS names below the drive's root.
  std::vector<std::string> host_names;  // One host name per DOS name.
};
std::vector<GivenPath> given_paths;

void remember_given_path(GivenPath given) {
  for (GivenPath& known : given_paths) {
    if (known.drive == given.drive && known.names == given.names) {
      known = std::move(given);
      return;
    }
  }
  given_paths.push_back(std::move(given));
}

// The host names of the longest run of leading directory names (all but
// the last name) that names shares with a given path of the drive.
std::vector<std::string> given_directory(char drive, const std::vector<std::string_view>& names) {
  std::vector<std::string> best;
  std::string mapping;
  if (!drive_root(drive, mapping)) return best;
  for (const GivenPath& given : given_paths) {
    std::size_t shared = 0;
    while (given.drive == drive && given.mapping == mapping && shared < given.names.size() &&
           shared + 1 < names.size() && same_name_folded(given.names[shared], names[shared], true)) {
      ++shared;
    }
    if (shared > best.size()) best.assign(given.host_names.begin(), given.host_names.begin() + shared);
  }
  return best;
}

// ---- Walking by descriptor -------------------------------------------------

// Each drive's directory, opened once (again only when its variable comes
// to name another one).
struct OpenDrive {
  std::string mapping;
  Descriptor directory;
  bool foreign = false;  // Not opened: the directory or a link on the way is another user's.
};
OpenDrive open_drives['Z' - 'C' + 1];

// The entry name of directory, opened without following it, and its fstat.
// A failure other than a missing name is kept for the reason line.
Descriptor open_entry(int directory, const std::string& name, struct stat& info) {
  Descriptor entry(::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (entry.fd >= 0 && ::fstat(entry.fd, &info) != 0) entry = Descriptor();
  if (entry.fd < 0) note_system_error(errno);
  return entry;
}

int drive_directory(char letter);

// The host's root, reached from the current directory by "..": the name
// "/" itself may lead elsewhere (an emulator's library prefix, as
// qemu-user's -L, redirects it).
int open_host_root() {
  Descriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat at;
  if (here.fd < 0 || ::fstat(here.fd, &at) != 0) return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (;;) {
    Descriptor up(::openat(here.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above;
    if (up.fd < 0 || ::fstat(up.fd, &above) != 0) return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (above.st_dev == at.st_dev && above.st_ino == at.st_ino) return std::exchange(here.fd, -1);
    here = std::move(up);
    at = above;
  }
}

// The names of a host path, last first.
std::vector<std::string> names_last_first(std::string_view path) {
  std::vector<std::string> names;
  while (!path.empty()) {
    std::size_t cut = path.rfind('/');
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    names.emplace_back(name);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
  }
  return names;
}

constexpr int link_limit = 40;

// A symbolic link is followed only when it is the user's or root's and
// has one hard link: another user may hard-link anyone's link into a
// directory of theirs (where fs.protected_hardlinks is off), and the
// owner of that name is then no longer the one who chose the target.
bool is_trusted_link(const struct stat& link) { return is_trusted_owner(link.st_uid) && link.st_nlink == 1; }

// The directory a drive variable names, reached one name at a time from
// the host's root (a relative value: from the current directory). It, and
// each link on the way, must be the user's or root's: another user's
// directory made first at that path, or their link in a shared directory,
// would otherwise become the drive.
}  // namespace

int open_drive_root(const std::string& root, bool& foreign) {
  foreign = false;
  auto start = [](bool absolute) {
    return Descriptor(absolute ? ::openat(drive_directory('Z'), ".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                               : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  };
  Descriptor here = start(root[0] == '/');
  std::vector<std::string> todo = names_last_first(root);
  int links = 0;
  while (here.fd >= 0 && !todo.empty()) {
    std::string name = std::move(todo.back());
    todo.pop_back();
    if (name.empty() || name == ".") continue;
    struct stat info;
    Descriptor next = open_entry(here.fd, name, info);
    if (next.fd < 0) return -1;
    if (S_ISLNK(info.st_mode)) {
      char target[PATH_MAX];
      ssize_t n = ::readlinkat(next.fd, "", target, sizeof target);
      if (!is_trusted_link(info)) foreign = true;
      if (foreign || n <= 0 || n == static_cast<ssize_t>(sizeof target) || ++links > link_limit) return -1;
      std::string_view rest(target, static_cast<std::size_t>(n));
      if (rest[0] == '/') here = start(true);
      for (std::string& part : names_last_first(rest)) todo.push_back(std::move(part));
      continue;
    }
    if (!S_ISDIR(info.st_mode)) return -1;
    here = std::move(next);
  }
  struct stat info;
  if (here.fd < 0 || ::fstat(here.fd, &info) != 0 || !S_ISDIR(info.st_mode)) return -1;
  if (!is_trusted_owner(info.st_uid)) {
    foreign = true;
    return -1;
  }
  return std::exchange(here.fd, -1);
}

namespace {

int drive_directory(char letter) {
  std::string root;
  if (!drive_root(letter, root)) return -1;
  OpenDrive& drive = open_drives[ascii_upper(letter) - 'C'];
  if (drive.directory.fd < 0 || drive.mapping != root) {
    drive.directory = Descriptor(root == "/" ? open_host_root() : open_drive_root(root, drive.foreign));
    drive.mapping = root;
    if (drive.directory.fd < 0 && !drive.foreign) note_system_error(errno);
  }
  return drive.directory.fd;
}

// Where a walk stands: an open directory and its fstat.
struct Place {
  Descriptor directory;
  struct stat info = {};
};

bool open_place(int fd, Place& place) {
  place.directory = Descriptor(fd);
  return fd >= 0 && ::fstat(fd, &place.info) == 0 && S_ISDIR(place.info.st_mode);
}

// A directory of more bytes than this is not listed to find a case
// variant of a short name: its spellings are tried one by one instead.
constexpr off_t small_directory_bytes = 16384;
constexpr std::size_t tried_letters = 8;

// The spellings of name, differing from it in the case of its letters only,
// that exist in directory (name's upper- and lower-case forms among them).
std::vector<std::string> spellings_in(const Place& place, const std::string& name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (is_foldable_at(name, i)) letters.push_back(i);
  std::vector<std::string> found;
  if (letters.size() <= tried_letters && place.info.st_size > small_directory_bytes) {
    for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
      std::string spelling = name;
      for (std::size_t bit = 0; bit < letters.size(); ++bit) {
        char& c = spelling[letters[bit]];
        c = (mask >> bit & 1) ? ascii_upper(c) : ascii_lower(c);
      }
      struct stat info;
      if (::fstatat(place.directory.fd, spelling.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        found.push_back(spelling);
    }
    return found;
  }
  int listed = ::openat(place.directory.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = opened(listed) ? ::fdopendir(listed) : nullptr;
  if (listing == nullptr) {
    if (listed >= 0) ::close(listed);
    return found;
  }
  while (struct dirent* entry = ::readdir(listing)) {
    if (same_name_folded(entry->d_name, name, !names_are_utf8())) found.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  return found;
}

// An entry counts in its directory unless the directory is shared and the
// entry is another user's: then it is as if absent.
bool counts(const Place& place, const struct stat& entry) {
  return !is_shared_directory(place.info) || is_trusted_owner(entry.st_uid);
}

// One entry of a directory, opened without following it.
struct Spelling {
  std::string name;
  Descriptor entry;
  struct stat info = {};
};

// Tries one spelling: taken when it exists, counts and (for a save, when it
// is not the exact name) is the user's own, or root is saving. Else passed
// tells, for the first entry passed over, why a save would be refused.
bool take_spelling(const Place& place, const std::string& spelling, bool exact, bool save, Spelling& chosen,
                   Refusal& passed) {
  struct stat info;
  Descriptor entry = open_entry(place.directory.fd, spelling, info);
  if (entry.fd < 0) return false;
  bool own = info.st_uid == ::geteuid() || ::geteuid() == 0;
  if (counts(place, info) && (exact || !save || own)) {
    chosen = Spelling{spelling, std::move(entry), info};
    return true;
  }
  if (passed == Refusal::none) {
    passed = S_ISLNK(info.st_mode) ? Refusal::foreign_link
             : exact               ? Refusal::foreign_file
                                   : Refusal::foreign_variant;
  }
  return false;
}

// What a name means in a directory: the name itself, else its upper- and
// then lower-case form, else the first other spelling in byte order, of
// the entries that count. folded false: the name itself only.
bool choose_spelling(const Place& place, const std::string& name, bool folded, bool save, Spelling& chosen,
                     Refusal& passed) {
  if (take_spelling(place, name, true, save, chosen, passed)) return true;
  if (!folded) return false;
  std::string upper = with_ascii_case(name, true), lower = with_ascii_case(name, false);
  for (const std::string* form : {&upper, &lower}) {
    if (*form != name && take_spelling(place, *form, false, save, chosen, passed)) return true;
  }
  std::vector<std::string> others = spellings_in(place, name);
  std::sort(others.begin(), others.end());
  for (const std::string& other : others) {
    if (other != name && other != upper && other != lower &&
        take_spelling(place, other, false, save, chosen, passed))
      return true;
  }
  return false;
}

// A name still to walk: one of the DOS path (looked up ignoring case,
// shown in the host path of messages) or of a link's target (as it is).
struct PendingName {
  std::string host;
  bool from_dos;
};

// The link's target goes in front of the names still to walk (todo holds
// them last first); an absolute one starts again from the host's root.
bool take_link(const Descriptor& link, Place& place, std::vector<PendingName>& todo, int& links) {
  char target[PATH_MAX];
  ssize_t n = ::readlinkat(link.fd, "", target, sizeof target);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof target) || ++links > link_limit) return false;
  std::string_view rest(target, static_cast<std::size_t>(n));
  if (rest[0] == '/' &&
      !open_place(::openat(drive_directory('Z'), ".", O_PATH | O_DIRECTORY | O_CLOEXEC), place))
    return false;
  for (std::string& name : names_last_first(rest)) todo.push_back({std::move(name), false});
  return true;
}

void append_host_name(std::string& host_path, std::string_view name) {
  if (!host_path.empty() && host_path.back() != '/') host_path += '/';
  host_path += name;
}

// One step of a walk: the directory the name leads to becomes the place,
// or, for the last name (unless the walk wants a directory), the entry is
// what was found. False when the walk cannot go on.
bool walk_step(Place& place, const PendingName& next, std::vector<PendingName>& todo, EntryUse use,
               DosEntry& found, int& links, bool& done) {
  bool last = todo.empty() && use != EntryUse::directory;
  if (next.host.empty() || next.host == ".") return true;
  Spelling spelling;
  Refusal passed = Refusal::none;
  if (next.host == "..") {  // Only a link's target holds "..": the real parent.
    spelling.entry = open_entry(place.directory.fd, next.host, spelling.info);
  } else if (!choose_spelling(place, next.host, next.from_dos, last && use == EntryUse::save, spelling,
                              passed)) {
    // Only another user's entry held the name: a read says that it is theirs.
    if (passed != Refusal::none) last_refusal = use == EntryUse::save ? passed : Refusal::foreign_read;
    if (!last) {
      if (next.from_dos) append_host_name(found.host_path, next.host);
      return false;
    }
    spelling.name = next.host;  // A new file, by the name as written.
  }
  if (next.from_dos) append_host_name(found.host_path, spelling.name);
  if (spelling.entry.fd >= 0 && S_ISLNK(spelling.info.st_mode)) {
    if (is_trusted_link(spelling.info)) return take_link(spelling.entry, place, todo, links);
    last_refusal = is_trusted_owner(spelling.info.st_uid) ? Refusal::linked_link : Refusal::foreign_link;
    return false;
  }
  if (last) {
    found.name = spelling.name;
    found.entry = std::move(spelling.entry);
    found.info = spelling.info;
    done = true;
    return true;
  }
  if (spelling.entry.fd < 0 || !S_ISDIR(spelling.info.st_mode)) return false;
  place.directory = std::move(spelling.entry);
  place.info = spelling.info;
  return true;
}

// Walks todo (last name first) from place; see find_dos_entry. On a
// failure the names not walked still go into the host path, as written.
bool walk(Place& place, std::vector<PendingName>& todo, EntryUse use, DosEntry& found) {
  int links = 0;
  bool done = false;
  while (!todo.empty() && !done) {
    PendingName next = std::move(todo.back());
    todo.pop_back();
    if (!walk_step(place, next, todo, use, found, links, done)) {
      for (auto name = todo.rbegin(); name != todo.rend(); ++name)
        if (name->from_dos) append_host_name(found.host_path, name->host);
      return false;
    }
  }
  found.directory = std::move(place.directory);
  found.directory_info = place.info;
  return true;
}

// The DOS names of a path below its start, "." and ".." resolved as on
// DOS: ".." at a drive's root stays there; a relative path keeps the ".."
// that climb above its start (rooted false).
void dos_names(std::string_view rest, bool rooted, std::vector<std::string_view>& names) {
  while (!rest.empty()) {
    std::string_view name = take_dos_component(rest);
    if (name.empty() || name == ".") continue;
    if (name != "..")
      names.push_back(name);
    else if (!names.empty() && names.back() != "..")
      names.pop_back();
    else if (!rooted)
      names.push_back(name);
  }
}

// Where a DOS path starts: the drive's root (rooted, with its letter in
// drive) or the current directory (not rooted), by starts_at_drive_root.
// False for a drive that is not mapped.
bool starting_point(std::string_view& rest, bool& rooted, char& drive) {
  std::string here;
  rooted = true;
  char current = 'Z';
  if (has_drive_letter(rest)) {
    drive = ascii_upper(rest[0]);
    std::string root;
    if (!drive_root(drive, root)) return false;
    rest.remove_prefix(2);
    if (!starts_at_root(rest)) current = current_drive(here);
    rooted = starts_at_drive_root(rest, drive, current);
  } else {
    current = current_drive(here);
    rooted = starts_at_root(rest);
    drive = current;
  }
  if (current != '\0') return true;
  last_refusal = Refusal::unnamed_current;  // What the path is relative to has no name.
  return false;
}

// A relative path that climbs above the current directory is taken from
// the drive's root, through the current directory's DOS names, so that it
// stops at that root too. joined keeps the names' bytes.
bool climb_from_root(std::vector<std::string_view>& names, char& drive, std::string& joined) {
  LineText here;
  if (!current_directory(here) || here.size() < 3) return false;
  drive = ascii_upper(here.view()[0]);
  joined.assign(here.view().substr(3));
  for (std::string_view name : names) {
    joined += '\\';
    joined += name;
  }
  names.clear();
  dos_names(joined, true, names);
  return true;
}

std::string drive_host_root(char drive) {
  std::string root;
  drive_root(drive, root);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The walk's start and its names (last first in todo), and the host path
// of the start. False for a path on no mapped drive; place stays closed
// when the start cannot be opened.
bool plan_walk(std::string_view dos_path, Place& place, std::vector<PendingName>& todo,
               std::string& host_path) {
  std::string_view rest = dos_path;
  bool rooted = true;
  char drive = 'Z';
  if (dos_path.empty() || !starting_point(rest, rooted, drive)) return false;
  std::vector<std::string_view> names;
  std::string joined;
  dos_names(rest, rooted, names);
  if (!rooted && !names.empty() && names[0] == "..") {
    if (!climb_from_root(names, drive, joined)) return false;
    rooted = true;
  }
  std::vector<std::string> given = rooted ? given_directory(drive, names) : std::vector<std::string>{};
  for (std::size_t i = names.size(); i-- > 0;)
    todo.push_back({i < given.size() ? given[i] : host_name(names[i]), true});
  if (rooted) host_path = drive_host_root(drive);
  int root = rooted ? drive_directory(drive) : AT_FDCWD;  // A drive's own failure is noted there.
  int start = root == -1 ? -1 : ::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root != -1) opened(start);
  if (!open_place(start, place)) place.directory = Descriptor();
  return true;
}

}  // namespace

Refusal last_refusal = Refusal::none;
int last_error = 0;

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd >= 0) ::close(fd);
}

void forget_open_drives() {
  for (OpenDrive& drive : open_drives) drive = OpenDrive{};
  forget_image_drives();
}

bool is_shared_directory(const struct stat& directory) {
  return (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool is_trusted_owner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

bool has_drive_letter(std::string_view dos_path) {
  return dos_path.size() >= 2 && dos_path[1] == ':' && is_ascii_letter(dos_path[0]);
}

bool starts_at_root(std::string_view rest) { return !rest.empty() && is_separator(rest[0]); }

bool starts_at_drive_root(std::string_view rest, char drive, char current_drive) {
  return starts_at_root(rest) || ascii_upper(drive) != ascii_upper(current_drive);
}

std::string_view take_dos_component(std::string_view& rest) {
  std::size_t i = 0;
  while (i < rest.size() && !is_separator(rest[i])) {
    i += (is_sjis_lead(static_cast<unsigned char>(rest[i])) && i + 1 < rest.size()) ? 2 : 1;
  }
  std::string_view component = rest.substr(0, i);
  rest = i < rest.size() ? rest.substr(i + 1) : std::string_view{};
  return component;
}

bool find_dos_entry(std::string_view dos_path, EntryUse use, DosEntry& found) {
  last_refusal = Refusal::none;
  found = DosEntry{};
  if (dos_path.find('\0') != std::string_view::npos) {
    // Cut at the NUL by the system, the names would be others («..»).
    last_refusal = Refusal::nul_in_name;
    return false;
  }
  Place place;
  std::vector<PendingName> todo;
  if (!plan_walk(dos_path, place, todo, found.host_path) || place.directory.fd < 0) return false;
  return walk(place, todo, use, found);
}

bool host_path_of(std::string_view dos_path, std::string& host_path) {
  DosEntry found;
  Place place;
  std::vector<PendingName> todo;
  host_path.clear();
  if (!plan_walk(dos_path, place, todo, found.host_path)) return false;
  if (place.directory.fd >= 0 && dos_path.find('\0') == std::string_view::npos) {
    walk(place, todo, EntryUse::read, found);
  } else {
    for (auto name = todo.rbegin(); name != todo.rend(); ++name)
      append_host_name(found.host_path, name->host);
  }
  host_path = found.host_path.empty() ? "." : found.host_path;
  return true;
}

bool dos_path_of(std::string_view host_path, LineText& out) {
  std::string dos_path;
  std::string_view rest = host_path;
  bool absolute = !rest.empty() && rest[0] == '/';
  GivenPath given{'Z', "/", {}, {}};
  if (absolute) {
    std::size_t root_length = 0;
    given.drive = drive_of(host_path, root_length);
    drive_root(given.drive, given.mapping);
    dos_path.push_back(given.drive);
    dos_path.push_back(':');
    rest.remove_prefix(root_length);
  }
  bool first = !absolute;
  while (!rest.empty()) {
    std::size_t cut = rest.find('/');
    std::string_view name = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (absolute && name.empty()) continue;
    if (!first) dos_path.push_back('\\');
    first = false;
    std::size_t start = dos_path.size();
    append_dos_name(name, dos_path);
    if (absolute) {
      given.names.push_back(dos_path.substr(start));
      given.host_names.emplace_back(name);
    }
    if (!absolute && cut != std::string_view::npos && rest.empty()) dos_path.push_back('\\');
  }
  if (absolute && dos_path.size() == 2) dos_path.push_back('\\');
  if (!assign_whole(dos_path, out)) return false;
  if (!given.names.empty()) remember_given_path(std::move(given));
  return true;
}

bool dos_argument(std::string_view host_argument, LineText& out) {
  std::string_view argument = host_argument;
  bool option = !argument.empty() && (argument[0] == '-' || argument[0] == '/');
  bool host_absolute =
      argument.size() > 1 && argument[0] == '/' && argument.find('/', 1) != std::string_view::npos;
  if (!option || host_absolute) return dos_path_of(argument, out);
  std::string option_text;
  bool fits = true;
  if (argument.size() >= 2 && ascii_upper(argument[1]) == 'L') {
    LineText log_path;
    fits = argument.size() == 2 || dos_path_of(argument.substr(2), log_path);
    option_text = argument.substr(0, 2);
    option_text += log_path.view();
  } else {
    append_dos_name(argument, option_text);
  }
  if (fits && assign_whole(option_text, out)) return true;
  out.assign(argument.substr(0, 2));  // Which option it was, for the message.
  return false;
}

void append_host_text(std::string_view host_path, std::string& out) {
  if (!names_are_utf8()) {
    out += host_path;
    return;
  }
  while (!host_path.empty()) {
    std::size_t length = utf8_char_length(host_path);
    if (length == 0 || !append_utf8_char_as_cp932(host_path.substr(0, length), out)) out += '?';
    host_path.remove_prefix(length == 0 ? 1 : length);
  }
}

namespace {

// Why a drive letter names no host directory; empty when it names one.
std::string drive_trouble(char letter) {
  std::string line;
  std::string drive{letter, ':'};
  std::string root;
  if (letter < 'C' || letter > 'Z')
    return std::string(texts::drive_unknown_1) + drive + std::string(texts::drive_unknown_2);
  if (!drive_root(letter, root)) {
    return std::string(texts::drive_unmapped_1) + drive + std::string(texts::drive_unmapped_2) + letter +
           std::string(texts::drive_unmapped_3);
  }
  bool foreign = letter != 'Z' && drive_directory(letter) < 0 && open_drives[letter - 'C'].foreign;
  struct stat info;
  if (!foreign && ::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  std::string shown;
  append_host_text(root, shown);
  make_screen_safe(shown);  // The variable's value is outside text.
  if (foreign) {
    line = std::string(texts::drive_foreign_1) + letter + std::string(texts::drive_foreign_2) + shown;
    return line + std::string(texts::drive_foreign_3);
  }
  line = std::string(texts::drive_no_directory_1) + letter + std::string(texts::drive_no_directory_2) + shown;
  return line + std::string(texts::drive_no_directory_3);
}

}  // namespace

void describe_dos_path(std::string_view dos_path) {
  if (describe_image_path(dos_path)) return;
  std::string line = has_drive_letter(dos_path) ? drive_trouble(ascii_upper(dos_path[0])) : std::string();
  std::string host;
  if (line.empty() && host_path_of(dos_path, host)) {
    char here[PATH_MAX];
    if (host[0] != '/' && ::getcwd(here, sizeof here) != nullptr) host = std::string(here) + "/" + host;
    std::string dos(dos_path), shown;
    append_host_text(host, shown);
    make_screen_safe(dos);  // Both come from files, arguments or the environment.
    make_screen_safe(shown);
    line = std::string(texts::file_described_1) + dos + std::string(texts::file_described_2) + shown;
    line += texts::file_described_3;
  }
  if (line.empty()) return;
  console_write(line);
  console_write("\r\n");
}
