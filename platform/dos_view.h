#pragma once
// The DOS view of the host file system, inside platform/ only.
//
// Drives: Z: is the host root "/"; C: to Y: are the host directories named
// by the environment variables VUSK_DRIVE_C ... VUSK_DRIVE_Y; any other
// drive names no file. A DOS path is turned into a host path component by
// component: "\\" and "/" both separate ("\\" as the second byte of a
// double-byte character does not), "." and ".." are resolved, and each name
// is looked up in its host directory ignoring the case of ASCII letters (an
// exact match wins, then the name's upper- and lower-case forms). Names are
// CP932 in DOS form and UTF-8 on the host when the locale is UTF-8; a host
// name without a CP932 form that converts back to it is escaped, byte by
// byte, into user-defined double-byte characters (0xF0 or 0xF1, then 0x80
// to 0xBF), so that every host name has a DOS form that leads back to it.
// Directories of a host path once given in DOS form are found again by a
// text made from that form, whatever the case of its letters.
#include <string>
#include <string_view>

#include "base/bounded_text.h"

// The host path of an existing or a new file: "C:\\MAC\\abcd.mac" with
// VUSK_DRIVE_C=/home/me/pc98 is "/home/me/pc98/mac/ABCD.MAC" when that file
// exists so, else "/home/me/pc98/mac/abcd.mac". A path without a drive is
// relative to the current directory ("\\x" to the root of its drive), and
// «c:x» to drive C:'s current directory (the host's when it is on C:, else
// C:'s root).
// False when the path names no host file (an unmapped drive, nothing).
bool host_path_of(std::string_view dos_path, std::string& host_path);
// The host path of a file about to be replaced: as host_path_of, but when
// the name is not there as written, a case variant that belongs to the user
// is taken first, and one of another user only by root; foreign_variant
// tells that only other users' were there and none was taken.
bool save_path_of(std::string_view dos_path, std::string& host_path, bool& foreign_variant);
// The DOS form of a host path. Absolute: the drive whose directory is the
// longest prefix, else Z:, as in "C:\\MAC" or "Z:\\"; relative: "/"
// becomes "\\" ("bin/x" gives "bin\\x"). False, and dos_path empty, when
// the DOS form is longer than a text holds.
bool dos_path_of(std::string_view host_path, LineText& dos_path);
// An argument in DOS form by the host's argument rules: "-x" and "/x" stay
// options; "/home/me/abcd" (a "/" first and another one later) is a host
// absolute path and gets its DOS form; in other arguments and in the text
// after -L "/" becomes "\\", and a -L text beginning with "/" is a host
// absolute path. False when the DOS form does not fit a text; out then
// holds an option's first two bytes ("-L") and is empty for other arguments.
bool dos_argument(std::string_view host_argument, LineText& out);
// The next component of a DOS path; rest keeps what follows its separator.
// "ab\\cd" gives "ab" and leaves "cd".
std::string_view take_dos_component(std::string_view& rest);
// One line that names the file of dos_path in DOS form and the host path
// it stands for, or says why it stands for none: which VUSK_DRIVE_X would
// map its drive, or that the variable names no directory.
void describe_dos_path(std::string_view dos_path);
