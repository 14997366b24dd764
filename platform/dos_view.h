#pragma once
// The DOS view of the host file system, inside platform/ only.
//
// Drives: Z: is the host root "/"; C: to Y: are the host directories named
// by the environment variables VUSK_DRIVE_C ... VUSK_DRIVE_Y; any other
// drive names no file. A DOS path is turned into a host path component by
// component: "\\" and "/" both separate ("\\" as the second byte of a
// double-byte character does not), "." and ".." are resolved, and each name
// is looked up in its host directory ignoring the case of ASCII letters (an
// exact match wins). Names are CP932 in DOS form and UTF-8 on the host when
// the locale is UTF-8; a name with no form on the other side keeps its
// bytes.
#include <string>
#include <string_view>

#include "base/bounded_text.h"

// The host path of an existing or a new file: "C:\\MAC\\abcd.mac" with
// VUSK_DRIVE_C=/home/me/pc98 is "/home/me/pc98/mac/ABCD.MAC" when that file
// exists so, else "/home/me/pc98/mac/abcd.mac". A path without a drive is
// relative to the current directory ("\\x" to the root of its drive).
// False when the path names no host file (an unmapped drive, nothing).
bool host_path_of(std::string_view dos_path, std::string& host_path);
// The DOS form of a host path. Absolute: the drive whose directory is the
// longest prefix, else Z:, as in "C:\\MAC" or "Z:\\"; relative: "/"
// becomes "\\" ("bin/x" gives "bin\\x").
void dos_path_of(std::string_view host_path, LineText& dos_path);
// An argument in DOS form by the host's argument rules: "-x" and "/x" stay
// options; "/home/me/abcd" (a "/" first and another one later) is a host
// absolute path and gets its DOS form; in other arguments and in the text
// after -L "/" becomes "\\", and a -L text beginning with "/" is a host
// absolute path.
void dos_argument(std::string_view host_argument, LineText& out);
// The next component of a DOS path; rest keeps what follows its separator.
// "ab\\cd" gives "ab" and leaves "cd".
std::string_view take_dos_component(std::string_view& rest);
