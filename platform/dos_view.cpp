#include "platform/dos_view.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/host.h"

namespace {

bool drive_root(char letter, std::string& root) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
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

}  // namespace

bool host_path_of(std::string_view dos_path, std::string& host_path) {
  host_path.clear();
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    std::string root;
    if (!drive_root(rest[0], root)) return false;
    host_path = root;
    rest.remove_prefix(2);
    if (!host_path.empty() && host_path.back() != '/') host_path += '/';
  }
  for (char c : rest) host_path += (c == '\\') ? '/' : c;
  return !host_path.empty();
}

void dos_path_of(std::string_view host_path, LineText& dos_path) {
  dos_path.assign("Z:");
  for (char c : host_path) dos_path.push_back(c == '/' ? '\\' : c);
}

void dos_argument(std::string_view host_argument, LineText& out) {
  if (!host_argument.empty() && (host_argument[0] == '-' || host_argument[0] == '/')) {
    out.assign(host_argument);
    return;
  }
  out.clear();
  for (char c : host_argument) out.push_back(c == '/' ? '\\' : c);
}
