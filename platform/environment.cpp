// The environment as the subsystems see it, for both hosts.
#include <cstdlib>
#include <string>

#include "platform/dos_view.h"
#include "platform/host.h"

// The view points into a static string that the next call clears and rebuilds, so a caller that
// keeps the text must copy it.
std::string_view path_variable() {
  static std::string dos_path;
  dos_path.clear();
  const char* host = std::getenv("PATH");
  std::string_view rest = host ? host : "";
  while (true) {
    // Without a further colon, substr takes the whole rest.
    std::size_t cut = rest.find(':');
    LineText entry;
    dos_path_of(rest.substr(0, cut), entry);
    if (!dos_path.empty()) dos_path += ';';
    dos_path.append(entry.view());
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return dos_path;
}
