// The environment as the subsystems see it, for both hosts.
#include <cstdlib>
#include <string>

#include "files/dos_view.h"
#include "files/files.h"

std::string_view path_variable() {
  static std::string dos_path;
  dos_path.clear();
  const char* host = std::getenv("PATH");
  if (host == nullptr || *host == '\0') return dos_path;
  std::string_view rest = host;
  bool first = true;
  for (;;) {
    std::size_t cut = rest.find(':');
    std::string_view host_entry = rest.substr(0, cut);
    LineText entry;
    // An entry that holds ";" or does not fit a text cannot be given in DOS
    // form: split or cut, it would name other directories.
    bool writable = host_entry.find(';') == std::string_view::npos &&
                    dos_path_of(host_entry.empty() ? "." : host_entry, entry);  // An empty entry means here.
    if (writable) {
      if (!first) dos_path += ';';
      first = false;
      dos_path.append(entry.view());
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return dos_path;
}
