/*
 * Takes the version from after the first lower-case "version"; without one, the text is empty.
 */
#include "base/version.h"

#include "base/sjis.h"

LineText version_in_marker(std::string_view line) {
  constexpr std::string_view marker_word = "version";
  std::size_t at = line.find(marker_word);
  if (at == std::string_view::npos) return {};
  return strip_blanks(line.substr(at + marker_word.size()));
}
