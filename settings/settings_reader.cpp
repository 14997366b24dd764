// Reads a settings file back into the settings record. The reader is looser
// than the format that write_settings_file produces: it looks for a few
// marks in each line and ignores everything else, so files edited by hand
// are read as well.
#include "settings/settings_reader.h"

#include "base/version.h"
#include "console/console.h"
#include "base/sjis.h"
#include "files/files.h"
#include "settings/option_codes.h"
#include "settings/settings_record.h"
#include "settings/settings_writer.h"
#include "texts.h"

namespace {

bool holds(std::string_view line, std::string_view mark) { return line.find(mark) != std::string_view::npos; }

bool begins_with(std::string_view line, std::string_view mark) { return line.substr(0, mark.size()) == mark; }

// The value of $y, $A, $B or $C, which may hold escaped double quotes and
// double-byte characters whose second byte is a backslash.
LineText escaped_value(std::string_view line) {
  std::size_t open = line.find('"');
  if (open == std::string_view::npos) return {};
  std::string_view rest = line.substr(open + 1);
  for (std::size_t i = 0; i < rest.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(rest[i]);
    bool has_next = i + 1 < rest.size();
    unsigned char next = has_next ? static_cast<unsigned char>(rest[i + 1]) : 0;
    // Lead byte, backslash, quote: a character that ends the value, or a
    // lone lead byte and an escaped quote. The writer puts nothing after
    // the closing quote, so a quote further on means the value goes on.
    if (is_lone_lead_before_quote(rest, i) && rest.find('"', i + 3) != std::string_view::npos) {
      i += 2;
    } else if (is_sjis_pair(rest, i)) {
      ++i;
    } else if (has_next && byte == '\\' && (next == '\\' || next == '"')) {
      ++i;
    } else if (byte == '"') {
      return unescape_macro_text(rest.substr(0, i));
    }
  }
  return {};
}

void read_version(std::string_view line) { settings.file_version.assign(version_in_marker(line)); }

// Appends the ";"-separated entries of $L after the macros already there.
void read_macro_list(std::string_view value) {
  while (!value.empty()) {
    if (settings.external_macro_count >= external_macro_slots) return;
    std::size_t semicolon = value.find(';');
    std::string_view entry = value.substr(0, semicolon);  // Cut to 12 bytes by the slot.
    value = semicolon == std::string_view::npos ? std::string_view{} : value.substr(semicolon + 1);
    ++settings.external_macro_count;
    settings.external_macros[settings.external_macro_count].assign(entry);
  }
}

// The lines of $W to $Z are rebuilt from the board list at every save.
// Their values are keys of board names taken from a BBS, which may well
// hold a mark such as "$x = ", so these lines are never searched for marks.
bool is_patrol_key_line(std::string_view line) {
  for (std::string_view start : {"    $W = ", "    $X = ", "    $Y = ", "    $Z = "}) {
    if (begins_with(line, start)) return true;
  }
  return false;
}

// Handles one line by the first mark it shows; false when it opens the
// board list block.
// In command-line mode the option codes leave out what needs the editor.
bool read_marked_line(std::string_view line, bool command_line_mode) {
  if (is_patrol_key_line(line)) return true;
  if (begins_with(line, version_marker))
    read_version(line);
  else if (holds(line, "$x = "))
    settings.log_header.assign(quoted_value(line));
  else if (holds(line, "$y = "))
    settings.text_directory.assign(escaped_value(line));
  else if (holds(line, "$z = "))
    parse_option_codes(quoted_value(line), command_line_mode);
  else if (holds(line, "$k = "))
    settings.transfer_file.assign(quoted_value(line));
  else if (holds(line, "$I = "))
    settings.reverse_id.assign(quoted_value(line));
  else if (holds(line, "$P = "))
    settings.reverse_password.assign(quoted_value(line));
  else if (holds(line, "$J = ") && holds(line, "\"REV\""))
    settings.item_flags[31] = 1;
  else if (holds(line, "$A = "))
    settings.memo_during.assign(escaped_value(line));
  else if (holds(line, "$B = "))
    settings.memo_after.assign(escaped_value(line));
  else if (holds(line, "$C = "))
    settings.reply_message.assign(escaped_value(line));
  else if (holds(line, "$M = "))
    settings.next_macro.assign(quoted_value(line));
  else if (holds(line, "$L = "))
    read_macro_list(quoted_value(line));
  else if (begins_with(line, board_block_start))
    return false;
  return true;
}

struct SettingsInput {
  InputFile* file = nullptr;
  LineText line;
};

// False at the end of the file.
bool next_line(SettingsInput& in) {
  return next_progress_line(in.file, in.line, texts::settings_cannot_read);
}

// Board lines up to the block's end line. More boards than slots end the
// run: dropping them would lose them at the next save.
void read_board_block(SettingsInput& in) {
  while (next_line(in)) {
    std::string_view line = in.line;
    if (begins_with(line, board_block_end)) return;
    bool marked = begins_with(line, ";o");
    if (!marked && !begins_with(line, ";x")) continue;
    if (settings.board_count >= board_slots) fail_reading(in.file, texts::too_many_boards, false);
    ++settings.board_count;
    settings.boards[settings.board_count].assign(line.substr(2));
    if (marked) {
      settings.board_patrol[settings.board_count] = true;
      ++settings.patrol_count;
    }
  }
}

}  // namespace

LineText quoted_value(std::string_view line) {
  std::size_t open = line.find('"');
  if (open == std::string_view::npos) return {};
  std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return LineText(line.substr(open + 1, close - open - 1));
}

bool is_lone_lead_before_quote(std::string_view text, std::size_t i) {
  return is_sjis_lead(static_cast<unsigned char>(text[i])) && text.substr(i + 1, 2) == "\\\"";
}

LineText unescape_macro_text(std::string_view text) {
  LineText result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Within a value an unescaped quote cannot stand, so a lead byte before
    // «\"» is one alone; the escape is taken on the next turn.
    if (is_lone_lead_before_quote(text, i)) {
      result.push_back(text[i]);
      continue;
    }
    if (take_sjis_pair(text, i, result)) continue;
    bool escape_pair = text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"');
    if (escape_pair) ++i;  // The escaped byte alone is kept.
    result.push_back(text[i]);
  }
  return result;
}

void read_settings_file(std::string_view path, bool command_line_mode) {
  SettingsInput in;
  in.file = open_text_file(path);
  if (in.file == nullptr) fail_to_open(path, texts::settings_cannot_open);
  begin_progress(texts::settings_reading, path);
  while (next_line(in)) {
    if (!read_marked_line(in.line, command_line_mode)) read_board_block(in);
  }
  close_text_file(in.file);
  if (settings.file_version.empty()) {
    progress_failed();
    fail(texts::settings_not_a_settings_file);
  }
  progress_completed();
}
