#include "platform/dos_view.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/sjis.h"
#include "platform/charset.h"
#include "platform/host.h"
#include "texts.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool names_are_utf8() { return locale_charset() == LocaleCharset::utf8; }

// The host directory of a drive letter, as the environment gives it.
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

bool is_own_entry(const std::string& directory, std::string_view name) {
  std::string path = directory + std::string(name);
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

// How a name is matched in its directory. A file about to be replaced takes
// only a case variant of the user's own: another user's variant (planted in
// a shared directory, say) is never written through.
struct EntryChoice {
  bool own_only = false;
  bool foreign_variant = false;  // Only variants of other users were there.
};

// In raw CP932 names the second byte of a pair is no letter.
std::string with_ascii_case(std::string_view name, bool upper) {
  std::string out(name);
  bool pairs = !names_are_utf8();
  for (std::size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    if (pairs && is_sjis_lead(static_cast<unsigned char>(c)))
      ++i;
    else
      c = upper ? ascii_upper(c) : ascii_lower(c);
  }
  return out;
}

// The name itself when it exists, else its upper- or lower-case form when
// that exists (and is the user's own, for own_only); empty when none is.
// A directory of thousands of names, such as /usr/bin, needs no listing.
std::string find_entry_as_written(const std::string& directory, const std::string& name,
                                  const EntryChoice& choice) {
  struct stat info;
  if (::lstat((directory + name).c_str(), &info) == 0) return name;
  for (bool upper : {true, false}) {
    std::string form = with_ascii_case(name, upper);
    if (::lstat((directory + form).c_str(), &info) == 0 && (!choice.own_only || info.st_uid == ::geteuid())) {
      return form;
    }
  }
  return {};
}

// The names in a directory, listed once while it stays as it was (the same
// directory, not changed since): a search along a PATH of large directories
// such as /usr/bin, and /bin that is often the same, reads each one once.
struct Listing {
  dev_t device;
  ino_t inode;
  struct timespec changed;
  std::vector<std::string> names;
};
constexpr std::size_t listings_kept = 16;
std::vector<Listing> listings;

const std::vector<std::string>* directory_names(const std::string& directory) {
  const char* path = directory.empty() ? "." : directory.c_str();
  struct stat info;
  if (::stat(path, &info) != 0) return nullptr;
  for (const Listing& listing : listings) {
    if (listing.device == info.st_dev && listing.inode == info.st_ino &&
        listing.changed.tv_sec == info.st_mtim.tv_sec && listing.changed.tv_nsec == info.st_mtim.tv_nsec) {
      return &listing.names;
    }
  }
  DIR* opened = ::opendir(path);
  if (opened == nullptr) return nullptr;
  Listing listing{info.st_dev, info.st_ino, info.st_mtim, {}};
  while (struct dirent* entry = ::readdir(opened)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") listing.names.emplace_back(name);
  }
  ::closedir(opened);
  if (listings.size() == listings_kept) listings.erase(listings.begin());
  listings.push_back(std::move(listing));
  return &listings.back().names;
}

// The entry of directory that name means: itself when it exists, else its
// upper- or lower-case form, else the entry equal to it but for case (the
// first in byte order), else name.
std::string find_entry(const std::string& directory, const std::string& name, EntryChoice& choice) {
  std::string written = find_entry_as_written(directory, name, choice);
  if (!written.empty()) return written;
  const std::vector<std::string>* names = directory_names(directory);
  if (names == nullptr) return name;
  std::string found, foreign;
  for (const std::string& candidate : *names) {
    if (!same_name_folded(candidate, name, !names_are_utf8())) continue;
    std::string& slot = choice.own_only && !is_own_entry(directory, candidate) ? foreign : found;
    if (slot.empty() || candidate < slot) slot = candidate;
  }
  // Root may replace anyone's file (the save's own rules still apply to it).
  if (found.empty() && ::geteuid() == 0) found = foreign;
  choice.foreign_variant = found.empty() && !foreign.empty();
  return found.empty() ? name : found;
}

// The drive the current directory is on, and the current directory.
char current_drive(std::string& here) {
  char path[PATH_MAX];
  if (::getcwd(path, sizeof path) == nullptr) {
    here = "/";
    return 'Z';
  }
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
  std::string host_root;                // The host directory of the drive's root.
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

// The host directory of the longest run of leading directory names (all
// but the last name) that names shares with a given path of the drive; the
// answer is how many names it covers.
std::size_t given_directory(char drive, const std::vector<std::string_view>& names, std::string& host_path) {
  std::size_t best = 0;
  std::string mapping;
  if (!drive_root(drive, mapping)) return 0;
  for (const GivenPath& given : given_paths) {
    std::size_t shared = 0;
    while (given.drive == drive && given.mapping == mapping && shared < given.names.size() &&
           shared + 1 < names.size() && same_name_folded(given.names[shared], names[shared], true)) {
      ++shared;
    }
    if (shared <= best) continue;
    best = shared;
    host_path = given.host_root;
    for (std::size_t i = 0; i < shared; ++i)
      host_path += (host_path.back() == '/' ? "" : "/") + given.host_names[i];
  }
  return best;
}

}  // namespace

std::string_view take_dos_component(std::string_view& rest) {
  std::size_t i = 0;
  while (i < rest.size() && !is_separator(rest[i])) {
    i += (is_sjis_lead(static_cast<unsigned char>(rest[i])) && i + 1 < rest.size()) ? 2 : 1;
  }
  std::string_view component = rest.substr(0, i);
  rest = i < rest.size() ? rest.substr(i + 1) : std::string_view{};
  return component;
}

namespace {

// Where a DOS path starts on the host: the drive's root (rooted, with its
// letter in drive) or the current directory (not rooted). «c:x» is relative
// to drive C:'s current directory: the host's when it lies on C:, else C:'s
// root. False for a drive that is not mapped.
bool starting_point(std::string_view& rest, std::string& host_path, bool& rooted, char& drive) {
  std::string here;
  rooted = true;
  if (rest.size() >= 2 && rest[1] == ':' && is_ascii_letter(rest[0])) {
    drive = ascii_upper(rest[0]);
    if (!drive_root(drive, host_path)) return false;
    rest.remove_prefix(2);
    if (rest.empty() || !is_separator(rest[0])) rooted = current_drive(here) != drive;
  } else if (!rest.empty() && is_separator(rest[0])) {
    drive = current_drive(here);
    std::size_t length = 0;
    drive_of(here, length);
    host_path = here.substr(0, length);
  } else {
    rooted = false;
  }
  if (!rooted) host_path.clear();
  return true;
}

// host_path_of, with the choice applied to the last name of the path.
bool host_path_choosing(std::string_view dos_path, std::string& host_path, EntryChoice& last) {
  host_path.clear();
  if (dos_path.empty()) return false;
  std::string_view rest = dos_path;
  bool rooted = true;
  char drive = 'Z';
  if (!starting_point(rest, host_path, rooted, drive)) return false;
  std::vector<std::string_view> names;
  while (!rest.empty()) {
    std::string_view name = take_dos_component(rest);
    if (name.empty() || name == ".") continue;
    if (name != "..")
      names.push_back(name);
    else if (!names.empty() && names.back() != "..")
      names.pop_back();
    else if (!rooted)
      names.push_back(name);  // Above the root of a drive stays at its root.
  }
  if (names.empty()) {
    if (!rooted) host_path = ".";
    return true;
  }
  std::size_t first = rooted ? given_directory(drive, names, host_path) : 0;
  if (!host_path.empty() && host_path.back() != '/') host_path += '/';
  EntryChoice directory_choice;
  for (std::size_t i = first; i < names.size(); ++i) {
    bool is_last = i + 1 == names.size();
    if (names[i] == "..")
      host_path += "..";
    else
      host_path += find_entry(host_path, host_name(names[i]), is_last ? last : directory_choice);
    if (!is_last) host_path += '/';
  }
  return true;
}

}  // namespace

bool host_path_of(std::string_view dos_path, std::string& host_path) {
  EntryChoice any;
  return host_path_choosing(dos_path, host_path, any);
}

bool save_path_of(std::string_view dos_path, std::string& host_path, bool& foreign_variant) {
  EntryChoice own;
  own.own_only = true;
  bool named = host_path_choosing(dos_path, host_path, own);
  foreign_variant = own.foreign_variant;
  return named;
}

bool dos_path_of(std::string_view host_path, LineText& out) {
  std::string dos_path;
  std::string_view rest = host_path;
  bool absolute = !rest.empty() && rest[0] == '/';
  GivenPath given{'Z', "/", {}, {}, {}};
  if (absolute) {
    std::size_t root_length = 0;
    given.drive = drive_of(host_path, root_length);
    drive_root(given.drive, given.mapping);
    given.host_root = host_path.substr(0, root_length);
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

namespace {

// A host path among the program's bytes: CP932 where the names are UTF-8,
// "?" for a character that CP932 lacks.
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
  struct stat info;
  if (::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  line = std::string(texts::drive_no_directory_1) + letter + std::string(texts::drive_no_directory_2);
  append_host_text(root, line);
  return line + std::string(texts::drive_no_directory_3);
}

}  // namespace

void describe_dos_path(std::string_view dos_path) {
  bool has_drive = dos_path.size() >= 2 && dos_path[1] == ':' && is_ascii_letter(dos_path[0]);
  std::string line = has_drive ? drive_trouble(ascii_upper(dos_path[0])) : std::string();
  std::string host;
  if (line.empty() && host_path_of(dos_path, host)) {
    char here[PATH_MAX];
    if (host[0] != '/' && ::getcwd(here, sizeof here) != nullptr) host = std::string(here) + "/" + host;
    line =
        std::string(texts::file_described_1) + std::string(dos_path) + std::string(texts::file_described_2);
    append_host_text(host, line);
    line += texts::file_described_3;
  }
  if (line.empty()) return;
  console_write(line);
  console_write("\r\n");
}
