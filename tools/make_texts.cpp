// Turns base/texts.def (the program's Japanese texts in readable UTF-8)
// into a header of their CP932 bytes, so no Japanese text is ever typed as hex.
// Usage: make_texts texts.def texts.h
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool unescape(const std::string& quoted, std::string& out) {
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == quoted.size()) return false;
    switch (quoted[i]) {
      case 'e':
        out += '\x1b';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      default:
        return false;
    }
  }
  return true;
}

bool to_cp932(const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = utf8;
  out.assign(in.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t src_left = in.size(), dst_left = out.size();
  std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || src_left != 0) return false;
  out.resize(out.size() - dst_left);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_texts texts.def texts.h\n";
    return 2;
  }
  std::ifstream def(argv[1]);
  if (!def) {
    std::cerr << "make_texts: cannot open " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream header;
  header << "// Generated from base/texts.def by tools/make_texts.cpp. Do not edit.\n"
            "#pragma once\n#include <string_view>\n\nnamespace texts {\n";
  std::string line, names;
  int number = 0;
  while (std::getline(def, line)) {
    ++number;
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::size_t name_end = line.find_first_of(" \t", start);
    std::size_t open = line.find('"', name_end == std::string::npos ? start : name_end);
    std::size_t close = line.rfind('"');
    std::string text, bytes;
    if (name_end == std::string::npos || open == std::string::npos || close <= open ||
        !unescape(line.substr(open + 1, close - open - 1), text) || !to_cp932(text, bytes)) {
      std::cerr << argv[1] << ":" << number << ": malformed text\n";
      return 1;
    }
    std::string name = line.substr(start, name_end - start);
    names += "    {\"" + name + "\", " + name + "},\n";
    header << "inline constexpr std::string_view " << name << "{\"";
    for (unsigned char c : bytes) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      header << hex;
    }
    header << "\", " << bytes.size() << "};\n";
  }
  // Every text by its name, for the tests that hold each against its wording.
  header << "\nstruct NamedText {\n  std::string_view name;\n  std::string_view bytes;\n};\n"
            "inline constexpr NamedText all[] = {\n"
         << names << "};\n\n}  // namespace texts\n";
  std::ofstream out(argv[2], std::ios::binary);
  out << header.str();
  return out ? 0 : 1;
}
