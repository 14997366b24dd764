/*
 * Gives the fuzz targets a scratch directory, a check that aborts the process, and tests of the
 * global settings record, the console output and the settings file. The scratch directory is made
 * on first use and becomes the current directory, which check_round_trip relies on when it names
 * its file without a path. That check writes the global record, examines the raw lines, resets the
 * record, reads the file back and compares the two. It leaves the record read back in settings, so
 * a target that still needs the old one must look at it before.
 */
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hosts/scripted/scripted_host.h"
#include "settings/settings_reader.h"
#include "settings/settings_record.h"
#include "settings/settings_writer.h"

namespace {

// Empty until the directory exists, which is also how scratch_directory knows whether to make it.
std::string scratch;

// Deletes the plain files directly inside. A subdirectory would survive unlink and make the rmdir
// fail, so targets should put only files here.
void remove_scratch() {
  if (scratch.empty()) return;
  if (DIR* dir = ::opendir(scratch.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") ::unlink((scratch + "/" + name).c_str());
    }
    ::closedir(dir);
  }
  // Steps out first, since the scratch directory is the current one and some systems refuse to
  // remove that.
  if (::chdir("/") == 0) ::rmdir(scratch.c_str());
}

}  // namespace

// Later calls return the same directory without a new chdir. Files stay from one input to the
// next, so a target must overwrite or unlink what it depends on.
const std::string& scratch_directory() {
  if (scratch.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vusk-fuzz-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real name from here on.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    if (::chdir(pattern.c_str()) != 0) std::abort();
    scratch = pattern;
    // Runs at a normal exit only: abort skips it, so after a broken invariant the files remain.
    std::atexit(remove_scratch);
  }
  return scratch;
}

std::string scratch_file(std::string_view name) { return scratch_directory() + "/" + std::string(name); }

// Replaces the old content whole; binary mode keeps CR, LF and 0x1A as the input gave them.
void put_scratch_file(std::string_view name, std::string_view bytes) {
  std::ofstream out(scratch_file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Aborts instead of throwing, so the catch blocks for ProgramEnded can't swallow a failure and the
// fuzzer counts it as a crash of this input.
void require(bool condition, const char* message) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", message);
  std::abort();
}

namespace {

bool is_protocol(std::string_view name) {
  return name == protocol_ymodem || name == protocol_ymodem_g || name == protocol_zmodem ||
         name == protocol_mlink;
}

// N comes from the type of the field, so each text is held to its own capacity; the number in the
// message is only wording.
template <std::size_t N>
void require_within(const Text<N>& text, const char* message) {
  require(text.length <= N, message);
}

}  // namespace

// The counts are tested first because board_count bounds the loop over the marks. Pass false for
// marks_must_match where patrol_count may differ from the number of marked boards; it must still
// not exceed board_count.
void check_settings_invariants(bool marks_must_match) {
  require(settings.board_count >= 0 && settings.board_count <= board_slots, "board_count in 0..200");
  require(settings.external_macro_count >= 0 && settings.external_macro_count <= external_macro_slots,
          "external_macro_count in 0..9");
  require(settings.patrol_count >= 0 && settings.patrol_count <= settings.board_count,
          "patrol_count in 0..board_count");
  if (marks_must_match) {
    int marks = 0;
    for (int i = 1; i <= settings.board_count; ++i) marks += settings.board_patrol[i] ? 1 : 0;
    require(marks == settings.patrol_count, "patrol_count equals the marks");
  }
  require(is_protocol(settings.upload_protocol), "upload protocol is one of the four");
  require(is_protocol(settings.download_protocol), "download protocol is one of the four");
  require_within(settings.file_version, "file_version within 4");
  require_within(settings.log_header, "log_header within 4");
  require_within(settings.text_directory, "text_directory within 67");
  require_within(settings.memo_during, "memo_during within 32");
  require_within(settings.memo_after, "memo_after within 32");
  require_within(settings.reply_message, "reply_message within 79");
  require_within(settings.reverse_id, "reverse_id within 8");
  require_within(settings.reverse_password, "reverse_password within 8");
  require_within(settings.transfer_file, "transfer_file within 12");
  require_within(settings.next_macro, "next_macro within 12");
  // Every slot is tested, slot 0 and those beyond the count included, since a bad length there
  // would do harm once the slot is used.
  for (int i = 0; i <= board_slots; ++i) require_within(settings.boards[i], "board within 48");
  for (int i = 0; i <= external_macro_slots; ++i)
    require_within(settings.external_macros[i], "macro within 12");
  for (int item = 0; item < 33; ++item) require(settings.item_flags[item] <= 1, "flags are 0 or 1");
}

// Accepts printable bytes, CR, LF, BS, BEL and the escape sequences listed below; a control byte
// from a text that reached the screen unfiltered aborts.
void check_console_bytes(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a') continue;
    if (byte == 0x7F) require(false, "no DEL byte on the screen");
    // Bytes from 0x80 up pass as well, because Shift-JIS text is made of them.
    if (byte >= 0x20) continue;
    require(byte == 0x1B, "no raw control byte on the screen");
    require(i + 1 < bytes.size(), "no ESC at the end of the output");
    char next = bytes[i + 1];
    // ESC 0 and ESC 1 are complete with two bytes; the loop's own step passes the second.
    if (next == '0' || next == '1') {
      ++i;
      continue;
    }
    require(next == '[', "ESC only begins the program's own sequences");
    // For ESC [ 2 ; 5 H, j starts at the 2 and stops at the H; i then moves to the H and the loop
    // goes on after it.
    std::size_t j = i + 2;
    while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '>'))
      ++j;
    // strchr also finds the zero that ends its list, so a zero byte has to be ruled out
    // separately.
    require(j < bytes.size() && std::strchr("ABCDHJKmsuhl", bytes[j]) != nullptr && bytes[j] != '\0',
            "a CSI sequence of the program ends with its final letter");
    i = j;
  }
}

namespace {

// Marks that read_settings_file tests anywhere in a line.
constexpr std::string_view reader_marks[] = {"$x = ", "$y = ", "$z = ", "$k = ", "$I = ", "$P = ",
                                             "$J = ", "$A = ", "$B = ", "$C = ", "$M = ", "$L = "};

// A value holding such a mark could be taken for another assignment when its line is read, so it
// can't be expected back unchanged.
bool holds_mark(std::string_view value) {
  for (std::string_view mark : reader_marks)
    if (value.find(mark) != std::string_view::npos) return true;
  return false;
}

// CR ends a line and 0x1A ends the file for the reader.
bool ends_lines(std::string_view value) { return value.find_first_of("\r\x1a") != std::string_view::npos; }

bool quoted(std::string_view value) { return value.find('"') != std::string_view::npos; }

// Every variable letter whose value is written escaped.
bool is_escaped_variable(char letter) { return std::strchr("yABC", letter) != nullptr; }

// The closing quote of an escaped value, by the reader's scan: a lead byte
// before «\"» stands alone when a quote follows later in the line.
std::size_t escaped_close(std::string_view rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(rest[i]);
    unsigned char next = i + 1 < rest.size() ? static_cast<unsigned char>(rest[i + 1]) : 0;
    bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    bool trail = next >= 0x40 && next <= 0xFC && next != 0x7F;
    if (lead && rest.substr(i + 1, 2) == "\\\"" && rest.find('"', i + 3) != std::string_view::npos)
      i += 2;
    else if (i + 1 < rest.size() && lead && trail)
      ++i;
    else if (i + 1 < rest.size() && byte == '\\' && (next == '\\' || next == '"'))
      ++i;
    else if (byte == '"')
      return i;
  }
  // No closing quote: npos never equals the last index, so the caller's check fails.
  return std::string_view::npos;
}

// strict: the record holds no byte that ends a line or the file, so
// neither may the file.
void check_written_lines(const std::string& path, bool strict) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  std::string bytes = whole.str();
  require(!bytes.empty(), "the settings file was written");
  if (strict) require(bytes.find('\x1a') == std::string::npos, "no 0x1A in a settings file");
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    // Splits at CR LF pairs only, so a lone CR stays inside its line, where the strict test finds
    // it. The last line needs its CR LF too.
    require(end != std::string::npos, "every written line ends with CR LF");
    std::string_view line(bytes.data() + start, end - start);
    require(line.size() <= 255, "written lines hold at most 255 bytes");
    if (strict) require(line.find('\r') == std::string_view::npos, "no CR inside a written line");
    // Matches four spaces, $, a letter at index 5 and the opening quote at index 9. The value from
    // index 10 keeps its closing quote, so an empty one is a single quote character.
    if (line.size() >= 10 && line.substr(0, 5) == "    $" && line.substr(6, 4) == " = \"") {
      std::string_view value = line.substr(10);
      require(!value.empty() && value.back() == '"', "an assignment's value ends with its quote");
      if (is_escaped_variable(line[5]))
        require(escaped_close(value) == value.size() - 1, "an escaped value is closed by its last quote");
    }
    start = end + 2;
  }
}

// Turns the reader's ending of the program into false, so the caller can report it as a broken
// invariant.
bool read_quietly(std::string_view path, bool command_line_mode) {
  try {
    read_settings_file(path, command_line_mode);
    return true;
  } catch (const ProgramEnded&) {
    return false;
  }
}

}  // namespace

// Returns why a record can't be expected back unchanged, or nullptr when it must be. A reason
// excuses only the comparison and the strict line tests: the file must still be written and read.
const char* round_trip_exception(const SettingsRecord& r) {
  std::string_view plain[] = {r.log_header, r.transfer_file, r.reverse_id, r.reverse_password, r.next_macro};
  std::string_view escaped[] = {r.text_directory, r.memo_during, r.memo_after, r.reply_message};
  for (std::string_view v : plain) {
    if (quoted(v)) return "a double quote ends a value written as it is";
    if (holds_mark(v) || ends_lines(v)) return "a value holds a reader mark or a line end";
  }
  // Quotes are no excuse here, because these values are written escaped.
  for (std::string_view v : escaped) {
    if (holds_mark(v) || ends_lines(v)) return "a value holds a reader mark or a line end";
  }
  for (int i = 1; i <= r.external_macro_count; ++i) {
    std::string_view name = r.external_macros[i];
    if (quoted(name) || holds_mark(name) || ends_lines(name) || name.find(';') != std::string_view::npos)
      return "an external macro name holds a quote, a mark, a line end or a \";\"";
  }
  if (r.external_macro_count > 0 && r.external_macros[r.external_macro_count].empty())
    return "an empty last external macro is not written";
  // Quotes and reader marks in a board name are not excused: they have to survive the round trip.
  for (int i = 1; i <= r.board_count; ++i)
    if (ends_lines(r.boards[i])) return "a board name holds a line end";
  return nullptr;
}

// Closes the gaps left by empty names, as the record read back is expected to have none. Boards a,
// empty, c become a, c with a count of 2; each mark moves with its board and patrol_count is
// counted again.
void drop_unnamed_boards(SettingsRecord& record) {
  int kept = 0, marks = 0;
  for (int i = 1; i <= record.board_count; ++i) {
    if (record.boards[i].empty()) continue;
    ++kept;
    // kept never passes i, so no board is overwritten before it has been looked at.
    record.boards[kept] = record.boards[i];
    record.board_patrol[kept] = record.board_patrol[i];
    marks += record.board_patrol[i] ? 1 : 0;
  }
  for (int i = kept + 1; i <= board_slots; ++i) {
    record.boards[i].clear();
    record.board_patrol[i] = false;
  }
  record.board_count = static_cast<std::int16_t>(kept);
  record.patrol_count = static_cast<std::int16_t>(marks);
}

// Compares only the slots in use, as leftovers beyond the counts mean nothing. The counts are
// compared first, so the bounds taken from a hold for b as well. file_version is left out.
bool same_record(const SettingsRecord& a, const SettingsRecord& b) {
  bool same = a.log_header == b.log_header && a.text_directory == b.text_directory &&
              a.transfer_file == b.transfer_file && a.memo_during == b.memo_during &&
              a.memo_after == b.memo_after && a.auto_message == b.auto_message &&
              a.reply_message == b.reply_message && a.reverse_id == b.reverse_id &&
              a.reverse_password == b.reverse_password && a.download_protocol == b.download_protocol &&
              a.upload_protocol == b.upload_protocol && a.next_macro == b.next_macro &&
              a.board_count == b.board_count && a.patrol_count == b.patrol_count &&
              a.external_macro_count == b.external_macro_count &&
              std::memcmp(a.item_flags, b.item_flags, sizeof a.item_flags) == 0;
  for (int i = 1; same && i <= a.board_count; ++i)
    same = a.boards[i] == b.boards[i] && a.board_patrol[i] == b.board_patrol[i];
  for (int i = 1; same && i <= a.external_macro_count; ++i)
    same = a.external_macros[i] == b.external_macros[i];
  return same;
}

void check_round_trip(bool command_line_mode) {
  // Written under a safe name of our own, whatever header the record has;
  // the header itself travels in the $x line.
  SettingsRecord before = settings;
  // The file of an earlier input is then unlinked, so that a write that produced nothing can't
  // pass on old content.
  settings.log_header.assign("fz");
  ::unlink("fz.MAC");
  try {
    write_settings_file("");
  } catch (const ProgramEnded&) {
    require(false, "a record in bounds can be written");
  }
  // The copy was taken with the original header, which would otherwise differ from the one read
  // back.
  before.log_header.assign("fz");
  const char* exception = round_trip_exception(before);
  check_written_lines(scratch_file("fz.MAC"), exception == nullptr);
  // Clears the record, so that a value the reader missed can't pass as read.
  reset_settings();
  require(read_quietly("fz.MAC", command_line_mode), "a written file reads back");
  check_settings_invariants(true);
  // Done after the exception test, which has to see the record as it was written.
  drop_unnamed_boards(before);
  if (exception == nullptr) require(same_record(before, settings), "round trip keeps the record");
}
