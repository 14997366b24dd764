#pragma once
// Shared by the fuzz targets: a scratch directory, input files, and the
// invariants every reader and editor must leave in the settings record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A fresh scratch directory, made once per process; the target chdirs there.
const std::string& scratch_directory();
// Writes bytes to name inside the scratch directory (replacing it).
void put_scratch_file(std::string_view name, std::string_view bytes);
// Aborts (a fuzzer finding) when the settings record breaks an invariant:
// counts within their bounds, patrol_count matching the marks when
// marks_must_match, both protocols one of the four names, every text
// within its capacity.
void check_settings_invariants(bool marks_must_match);
// Aborts with message when condition is false.
void require(bool condition, const char* message);
