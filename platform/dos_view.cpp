#include "platform/dos_view.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/sjis.h"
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

void append_dos_name(std::string_view name, LineText& out) {
  std::string converted;
  if (names_are_utf8() && utf8_to_cp932(name, converted)) out.append(converted);
  else out.append(name);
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

// The entry of directory that name means: itself when it exists, else the
// entry equal to it but for case (the first in byte order), else name.
std::string find_entry(const std::string& directory, const std::string& name) {
  std::string exact = directory + name;
  struct stat info;
  if (::lstat(exact.c_str(), &info) == 0) return name;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return name;
  std::string found;
  while (struct dirent* entry = ::readdir(listing)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (same_name_folded(candidate, name) && (found.empty() || candidate < found)) found = candidate;
  }
  ::closedir(listing);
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

bool host_path_of(std::string_view dos_path, std::string& host_path) {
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
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "..") host_path += "..";
    else host_path += find_entry(host_path, host_name(names[i]));
    if (i + 1 < names.size()) host_path += '/';
  }
  return true;
}

void dos_path_of(std::string_view host_path, LineText& dos_path) {
  dos_path.clear();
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
}

void dos_argument(std::string_view host_argument, LineText& out) {
  std::string_view argument = host_argument;
  bool option = !argument.empty() && (argument[0] == '-' || argument[0] == '/');
  bool host_absolute = argument.size() > 1 && argument[0] == '/' && argument.find('/', 1) != std::string_view::npos;
  if (!option || host_absolute) {
    dos_path_of(argument, out);
    return;
  }
  out.clear();
  if (argument.size() >= 2 && upper_letter(argument[1]) == 'L') {
    out.assign(argument.substr(0, 2));
    LineText log_path;
    if (argument.size() > 2) dos_path_of(argument.substr(2), log_path);
    out.append(log_path);
    return;
  }
  append_dos_name(argument, out);
}
