#include "platform/dos_view.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "console/sjis.h"
#include "platform/charset.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool names_are_utf8() { return locale_charset() == LocaleCharset::utf8; }

// The host directory of a drive letter, as the environment gives it.
bool drive_root(char letter, std::string& root) {
  letter = upper_letter(letter);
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

std::string host_name(std::string_view dos_name) {
  std::string converted;
  if (names_are_utf8() && cp932_to_utf8(dos_name, converted)) return converted;
  return std::string(dos_name);
}

void append_dos_name(std::string_view name, std::string& out) {
  std::string converted;
  if (names_are_utf8() && utf8_to_cp932(name, converted)) out += converted;
  else out += name;
}

// A DOS text that fits, whole; never a cut one, which would name another file.
bool assign_whole(const std::string& text, LineText& out) {
  out.clear();
  if (text.size() > LineText::capacity) return false;
  out.assign(text);
  return true;
}

// Equal but for the case of ASCII letters. In raw CP932 names the second
// byte of a pair is compared exactly.
bool same_name_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  bool pairs = !names_are_utf8();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (pairs && is_sjis_lead(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (upper_letter(a[i]) != upper_letter(b[i])) return false;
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

// The entry of directory that name means: itself when it exists, else the
// entry equal to it but for case (the first in byte order), else name.
std::string find_entry(const std::string& directory, const std::string& name, EntryChoice& choice) {
  std::string exact = directory + name;
  struct stat info;
  if (::lstat(exact.c_str(), &info) == 0) return name;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return name;
  std::string found, foreign;
  while (struct dirent* entry = ::readdir(listing)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == ".." || !same_name_folded(candidate, name)) continue;
    std::string& slot = choice.own_only && !is_own_entry(directory, candidate) ? foreign : found;
    if (slot.empty() || candidate < slot) slot = candidate;
  }
  ::closedir(listing);
  // Root may replace anyone's file (the save's own rules still apply to it).
  if (found.empty() && ::geteuid() == 0) found = foreign;
  choice.foreign_variant = found.empty() && !foreign.empty();
  return found.empty() ? name : found;
}

// The host directory of the drive the current directory is on.
std::string current_drive_root() {
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return "/";
  std::size_t length = 0;
  drive_of(here, length);
  return std::string(here, length);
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

// host_path_of, with the choice applied to the last name of the path.
bool host_path_choosing(std::string_view dos_path, std::string& host_path, EntryChoice& last) {
  host_path.clear();
  std::string_view rest = dos_path;
  bool rooted = true;
  if (rest.size() >= 2 && rest[1] == ':' && is_ascii_letter(rest[0])) {
    if (!drive_root(rest[0], host_path)) return false;
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_separator(rest[0])) {
    host_path = current_drive_root();
  } else {
    if (rest.empty()) return false;
    rooted = false;
  }
  std::vector<std::string_view> names;
  while (!rest.empty()) {
    std::string_view name = take_dos_component(rest);
    if (name.empty() || name == ".") continue;
    if (name != "..") names.push_back(name);
    else if (!names.empty() && names.back() != "..") names.pop_back();
    else if (!rooted) names.push_back(name);  // Above the root of a drive stays at its root.
  }
  if (names.empty()) {
    if (!rooted) host_path = ".";
    return true;
  }
  if (!host_path.empty() && host_path.back() != '/') host_path += '/';
  EntryChoice directory_choice;
  for (std::size_t i = 0; i < names.size(); ++i) {
    bool is_last = i + 1 == names.size();
    if (names[i] == "..") host_path += "..";
    else host_path += find_entry(host_path, host_name(names[i]), is_last ? last : directory_choice);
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
  if (absolute) {
    std::size_t root_length = 0;
    char drive = drive_of(host_path, root_length);
    dos_path.push_back(drive);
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
    append_dos_name(name, dos_path);
    if (!absolute && cut != std::string_view::npos && rest.empty()) dos_path.push_back('\\');
  }
  if (absolute && dos_path.size() == 2) dos_path.push_back('\\');
  return assign_whole(dos_path, out);
}

bool dos_argument(std::string_view host_argument, LineText& out) {
  std::string_view argument = host_argument;
  bool option = !argument.empty() && (argument[0] == '-' || argument[0] == '/');
  bool host_absolute = argument.size() > 1 && argument[0] == '/' && argument.find('/', 1) != std::string_view::npos;
  if (!option || host_absolute) return dos_path_of(argument, out);
  std::string option_text;
  bool fits = true;
  if (argument.size() >= 2 && upper_letter(argument[1]) == 'L') {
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
