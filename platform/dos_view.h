#pragma once
// The DOS view of the host file system, inside platform/ only.
//
// Drives: Z: is the host root; C: to Y: are the directories named by the
// environment variables VUSK_DRIVE_C ... VUSK_DRIVE_Y. A DOS path is turned
// into a host path component by component ("\\" and "/" both separate).
#include <string>
#include <string_view>

#include "console/bounded_text.h"

// The host path of an existing or a new file; false when the path names no
// host file (an unmapped drive).
bool host_path_of(std::string_view dos_path, std::string& host_path);
// The DOS form of an absolute host path: the drive whose directory is the
// longest prefix, else Z:; "/" becomes "\\".
void dos_path_of(std::string_view host_path, LineText& dos_path);
// An argument in DOS form by the host's argument rules (host.h).
void dos_argument(std::string_view host_argument, LineText& out);
