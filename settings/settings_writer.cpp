// The settings file: macro directory + log header + ".MAC".
//
// It is at the same time macro source for the terminal and the program's
// store of the settings. Shift-JIS, every line ended by CR LF, no 0x1A, no
// line longer than 255 bytes. An assignment line is four blanks, "$", the
// variable's letter, " = ", and the value in double quotes; the values of
// $y, $A, $B and $C are escaped (escape_macro_text), all others are written
// byte for byte. The lines, in order:
//
//   ;=================================
//   ; Vusk.exe version 2.7
//   ; << abcd.mac >>                      log header
//   ; Made at 1996/03/07 09:05:02         date_stamp
//   ;=================================
//   ; // Start of macro //
//   #main
//       $x  log header        $y  text directory (escaped)
//       $z  option codes      $A  memo while working (escaped)
//       $B  memo after (escaped)          $C  telegram reply (escaped)
//       $W $X $Y $Z  keys of the marked boards (patrol_keys)
//   (empty line)
//       $I  reverse ID        $P  reverse password
//   (empty line)
//       $k  transfer file     $L  external macros (macro_list_text)
//       $M  next macro
//       $J = "REV" and send("\r") with the reverse connection, else $J = "TEL"
//       macro("Vusk.mbc")
//   ; // End of macro //
//   ; // Start of brd //                  only with board_count > 0:
//   ;o<name> / ;x<name>                   one per named slot, marked or not
//   ; // End of brd //
//
// The terminal ignores the comment lines; read_settings_file takes the board
// list back from them.
#include "settings/settings_writer.h"

#include <charconv>

#include "base/version.h"
#include "console/console.h"
#include "base/sjis.h"
#include "terminal/process.h"
#include "files/files.h"
#include "settings/macro_variables.h"
#include "settings/settings_record.h"
#include "texts.h"

namespace {

constexpr std::string_view rule_line = ";=================================";
constexpr std::size_t line_limit = 255;
// «    $Z = ""» around the value.
constexpr std::size_t assignment_frame = 11;
constexpr int keys_per_text = 25;

LineText assignment(char variable, std::string_view value) {
  LineText line("    $");
  line.push_back(variable);
  line.append(" = \"");
  line.append(value);
  line.push_back('"');
  return line;
}

LineText header_name_line() {
  LineText line("; << ");
  line.append(settings.log_header);
  line.append(".mac >>");
  return line;
}

LineText made_at_line() {
  LineText line("; Made at ");
  line.append(date_stamp());
  return line;
}

LineText board_line(int slot) {
  LineText line(settings.board_patrol[slot] ? ";o" : ";x");
  line.append(settings.boards[slot]);
  return line;
}

// Lines go out while nothing has failed: the output file remembers the
// first failure, and finish_file reports it.
void put_line(OutputFile& out, std::string_view line) { write_file_line(out, line); }

void put_main_block(OutputFile& out) {
  put_line(out, "; // Start of macro //");
  put_line(out, "#main");
  for (const MacroVariable& variable : macro_variables()) {
    put_line(out, assignment(variable.letter,
                             variable.escaped ? escape_macro_text(variable.value) : variable.value));
    if (variable.ends_group) put_line(out, "");
  }
  bool reverse = settings.item_flags[31] != 0;
  put_line(out, reverse ? "    $J = \"REV\"" : "    $J = \"TEL\"");
  if (reverse) put_line(out, "    send(\"\\r\")");
  put_line(out, "    macro(\"Vusk.mbc\")");
  put_line(out, "; // End of macro //");
}

void put_board_block(OutputFile& out) {
  if (settings.board_count <= 0) return;
  put_line(out, board_block_start);
  for (int slot = 1; slot <= settings.board_count; ++slot) {
    if (!settings.boards[slot].empty()) put_line(out, board_line(slot));
  }
  put_line(out, board_block_end);
}

// value in decimal, zeros in front up to width digits: (7, 2) gives "07".
void append_number(LineText& text, int value, int width) {
  char digits[12];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto n = end - digits; n < width; ++n) text.push_back('0');
  text.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

[[noreturn]] void cannot_write(std::string_view path) {
  fail_on_file(path, texts::settings_cannot_write, texts::look_for_the_cause);
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    if (is_sjis_pair(name, i)) {
      ++i;  // A second byte 0x5C belongs to its character.
      continue;
    }
    if (byte == '\\' || byte == '/' || byte == ':' || byte == '\0') return false;
  }
  return true;
}

void refuse_header_name(std::string_view line, std::string_view second_line) {
  write_line(line);
  write_line(second_line);
  fail_on_file({}, texts::save_refused_header_name);
}

LineText escape_macro_text(std::string_view text) {
  LineText result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (take_sjis_pair(text, i, result)) continue;
    unsigned char byte = static_cast<unsigned char>(text[i]);
    // A lead byte with no second byte is kept as it stands, also before a
    // quote: unescape_macro_text tells its escape from a character whose
    // second byte is a backslash.
    if (byte == '\\' || byte == '"') result.push_back('\\');
    result.push_back(text[i]);
  }
  return result;
}

PatrolKeys patrol_keys() {
  PatrolKeys keys;
  // More than 123 marked boards do not fit into the $Z line: whole keys are
  // kept while the line stays within 255 bytes, the rest are left out.
  bool full[4] = {false, false, false, false};
  int counter = 0;
  for (int slot = 1; slot <= settings.board_count; ++slot) {
    if (!settings.board_patrol[slot]) continue;
    ++counter;
    int pick = counter <= 3 * keys_per_text ? (counter - 1) / keys_per_text : 3;
    LineText& text = keys.texts[pick];
    std::string_view key = settings.boards[slot].view().substr(0, 4);
    // These values are written without escapes: a double quote in a key
    // (from a board list made elsewhere; a BBS numbers its boards) would
    // close the value and leave the keys after it in the line as macro
    // source. Such a key names no board and is left out; the board list
    // block still keeps the board and its mark.
    if (key.find('"') != std::string_view::npos) continue;
    if (full[pick] || text.size() + key.size() + 1 + assignment_frame > line_limit) {
      full[pick] = true;
      continue;
    }
    text.append(key);
    text.push_back(' ');
  }
  return keys;
}

LineText macro_list_text() {
  LineText list;
  for (int slot = 1; slot <= settings.external_macro_count; ++slot) {
    if (slot > 1) list.push_back(';');
    list.append(settings.external_macros[slot]);
  }
  return list;
}

LineText date_stamp() {
  ClockReading now = read_clock();
  LineText stamp;
  append_number(stamp, now.year, 1);
  stamp.push_back('/');
  append_number(stamp, now.month, 2);
  stamp.push_back('/');
  append_number(stamp, now.day, 2);
  stamp.push_back(' ');
  append_number(stamp, now.hour, 2);
  stamp.push_back(':');
  append_number(stamp, now.minute, 2);
  stamp.push_back(':');
  append_number(stamp, now.second, 2);
  return stamp;
}

FilePrivacy password_privacy() {
  return settings.reverse_password.empty() ? FilePrivacy::private_new : FilePrivacy::password;
}

void write_settings_file(std::string_view macro_directory) {
  if (settings.log_header.empty()) return;
  if (!is_plain_file_name(settings.log_header))
    refuse_header_name(texts::settings_cannot_write, texts::look_for_the_cause);
  LineText path(macro_directory);
  path.append(settings.log_header);
  path.append(".MAC");
  OutputFile out;
  if (!create_file(out, path, password_privacy())) cannot_write(path);
  begin_progress(texts::settings_writing, macro_directory, settings.log_header, ".mac");
  put_line(out, rule_line);
  LineText marker(version_marker);
  marker.append(program_version);
  put_line(out, marker);
  put_line(out, header_name_line());
  put_line(out, made_at_line());
  put_line(out, rule_line);
  put_main_block(out);
  put_board_block(out);
  if (!finish_file(out)) {
    progress_failed();
    cannot_write(path);
  }
  progress_completed();
}
