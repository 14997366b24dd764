// Turns base/texts.def (the program's Japanese texts in readable UTF-8)
// into a header of their CP932 bytes, so no Japanese text is ever typed as hex,
// and, given a third file, into README's Markdown table of every text with
// its English meaning and what to do. A text without both is refused.
// Usage: make_texts texts.def texts.h [messages.md]
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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

// One line of texts.def: name "text" "english" and "what to do", or - (the
// editor's pages only) or + (continues the text above).
struct TextLine {
  std::string name, text, english, what_to_do;
};

// The quoted field at line[at], unescaped; at moves past it.
bool quoted_field(const std::string& line, std::size_t& at, std::string& out) {
  at = line.find_first_not_of(" \t", at);
  if (at == std::string::npos || line[at] != '"') return false;
  std::size_t end = at + 1;
  while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
  if (end >= line.size()) return false;
  bool ok = unescape(line.substr(at + 1, end - at - 1), out);
  at = end + 1;
  return ok;
}

bool parse_line(const std::string& line, std::size_t start, TextLine& entry) {
  std::size_t at = line.find_first_of(" \t", start);
  if (at == std::string::npos) return false;
  entry.name = line.substr(start, at - start);
  if (!quoted_field(line, at, entry.text) || !quoted_field(line, at, entry.english) || entry.english.empty())
    return false;
  std::size_t mark = line.find_first_not_of(" \t", at);
  if (mark != std::string::npos && (line[mark] == '-' || line[mark] == '+')) {
    entry.what_to_do = line.substr(mark, 1);
    at = mark + 1;
  } else if (!quoted_field(line, at, entry.what_to_do) || entry.what_to_do.empty()) {
    return false;
  }
  return line.find_first_not_of(" \t", at) == std::string::npos;
}

// A text as a table shows it: no bell, no escape sequence, and nothing that
// Markdown would take for its own.
std::string shown(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\x1b') {
      while (++i < text.size() && !(text[i] >= '@' && text[i] <= '~' && text[i] != '[')) {
      }
    } else if (c == '|') {
      out += "\\|";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      out += c;
    }
  }
  std::size_t first = out.find_first_not_of(' '), last = out.find_last_not_of(' ');
  return first == std::string::npos ? std::string{} : out.substr(first, last - first + 1);
}

struct Row {
  std::string japanese, english, what_to_do;
};

// The pieces of one message are joined with "…" for what the program puts
// between them (a file name, a drive letter, a number).
std::string message_table(const std::vector<TextLine>& entries) {
  std::vector<Row> outside, editor;
  std::vector<Row>* last = nullptr;
  for (const TextLine& entry : entries) {
    if (entry.what_to_do == "+" && last != nullptr) {
      last->back().japanese += "…" + entry.text;
      last->back().english += "…" + entry.english;
      continue;
    }
    last = entry.what_to_do == "-" ? &editor : &outside;
    last->push_back({entry.text, entry.english, entry.what_to_do == "-" ? "" : entry.what_to_do});
  }
  std::string table = "| Japanese | English | What to do |\n|---|---|---|\n";
  for (const Row& row : outside)
    table += "| " + shown(row.japanese) + " | " + shown(row.english) + " | " + row.what_to_do + " |\n";
  table += "\nOn the editor's pages:\n\n| Japanese | English |\n|---|---|\n";
  for (const Row& row : editor) table += "| " + shown(row.japanese) + " | " + shown(row.english) + " |\n";
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: make_texts texts.def texts.h [messages.md]\n";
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
  std::vector<TextLine> entries;
  int number = 0;
  while (std::getline(def, line)) {
    ++number;
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    TextLine entry;
    std::string bytes;
    if (!parse_line(line, start, entry) || !to_cp932(entry.text, bytes)) {
      std::cerr << argv[1] << ":" << number
                << ": malformed text (a name, the text, its English and what to do, - or +)\n";
      return 1;
    }
    names += "    {\"" + entry.name + "\", " + entry.name + "},\n";
    header << "inline constexpr std::string_view " << entry.name << "{\"";
    for (unsigned char c : bytes) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      header << hex;
    }
    header << "\", " << bytes.size() << "};\n";
    entries.push_back(std::move(entry));
  }
  // Every text by its name, for the tests that hold each against its wording.
  header << "\nstruct NamedText {\n  std::string_view name;\n  std::string_view bytes;\n};\n"
            "inline constexpr NamedText all[] = {\n"
         << names << "};\n\n}  // namespace texts\n";
  std::ofstream out(argv[2], std::ios::binary);
  out << header.str();
  if (argc == 4) {
    std::ofstream table(argv[3], std::ios::binary);
    table << message_table(entries);
    if (!table) return 1;
  }
  return out ? 0 : 1;
}
