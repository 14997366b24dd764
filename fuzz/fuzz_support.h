#pragma once
// Shared by the fuzz targets: a scratch directory, input files, and the
// invariants every reader and editor must leave in the settings record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct SettingsRecord;

// A fresh scratch directory under $TMPDIR (or /tmp), made once per process
// and removed at its normal end; the target chdirs there.
const std::string& scratch_directory();
// Writes bytes to name inside the scratch directory (replacing it).
void put_scratch_file(std::string_view name, std::string_view bytes);
std::string scratch_file(std::string_view name);
// Aborts (a fuzzer finding) when the settings record breaks an invariant:
// counts within their bounds, patrol_count matching the marks when
// marks_must_match, both protocols one of the four names, every text
// within its capacity, flags 0 or 1.
void check_settings_invariants(bool marks_must_match);
// Aborts with message when condition is false.
void require(bool condition, const char* message);

// Aborts unless every control byte in console bytes is one the program
// itself sends: CR, LF, BS, BEL, and ESC only as the start of a CSI
// sequence (digits, ";", ">" and a final letter) or of "\e0" / "\e1".
// A text from a file or the keyboard that reached the screen raw shows
// up here.
void check_console_bytes(std::string_view bytes);

// Writes the current record as "fz.MAC" in the scratch directory, checks
// every line of it (CR LF ends, at most 255 bytes, each assignment's value
// closed by its own last quote), reads it back and requires the same
// record, within the reader's documented exceptions (see
// round_trip_exception). The record is left as read back. command_line_mode
// as the reader is given it.
void check_round_trip(bool command_line_mode);
// Why record cannot come back unchanged from its settings file by the
// reader's rules, or nullptr when it must: a double quote in a value
// written as it is, a value holding a mark that the reader tests first
// ("$x = " in a memo), a ";" in an external macro name, a byte that ends a
// line or the file (CR, 0x1A), an empty last external macro.
const char* round_trip_exception(const SettingsRecord& record);
// Board slots with an empty name are not written, so they do not come
// back: record as it reads back in that respect.
void drop_unnamed_boards(SettingsRecord& record);
bool same_record(const SettingsRecord& a, const SettingsRecord& b);
