#pragma once
// The DOS view of the host file system, inside files/ and the hosts only.
//
// Drives: Z: is the host root "/"; C: to Y: are the host directories named
// by the environment variables VUSK_DRIVE_C ... VUSK_DRIVE_Y; any other
// drive names no file. Each drive is opened once as a directory, and a DOS
// path is followed beneath it one component at a time, by descriptor:
// "\\" and "/" both separate ("\\" as the second byte of a double-byte
// character does not), "." and ".." are resolved as on DOS (".." at a
// drive's root stays there), and each name is looked up in its directory
// ignoring the case of ASCII letters (an exact match wins, then the name's
// upper- and lower-case forms). Names are
// CP932 in DOS form and UTF-8 on the host when the locale is UTF-8; a host
// name without a CP932 form that converts back to it is escaped, byte by
// byte, into user-defined double-byte characters (0xF0 or 0xF1, then 0x80
// to 0xBF), so that every host name has a DOS form that leads back to it.
// Directories of a host path once given in DOS form are found again by a
// text made from that form, whatever the case of its letters.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/bounded_text.h"

// The value of the variable that maps a drive letter: "/" for Z:, the
// VUSK_DRIVE_X of C: to Y: (a host directory, or a disk image file).
bool drive_root(char letter, std::string& root);
// The directory a drive variable names (or that holds a drive's image),
// opened one name at a time; -1 unless it and each link on the way are
// the user's or root's (foreign true when that was why).
int open_drive_root(const std::string& root, bool& foreign);
// A host path among the program's bytes: CP932 where the names are UTF-8,
// "?" for a character that CP932 lacks.
void append_host_text(std::string_view host_path, std::string& out);

// The host path that a DOS path stands for, for the lines that name a
// file: "C:\\MAC\\abcd.mac" with VUSK_DRIVE_C=/home/me/pc98 is
// "/home/me/pc98/mac/ABCD.MAC" when that file exists so, else
// "/home/me/pc98/mac/abcd.mac". A path without a drive is relative to the
// current directory ("\\x" to the root of its drive), and «c:x» to drive
// C:'s current directory (the host's when it is on C:, else C:'s root);
// ".." at a drive's root stays there. False when the path names no host
// file (an unmapped drive, nothing).
bool host_path_of(std::string_view dos_path, std::string& host_path);
// Where a path on drive continues, rest being what follows its "c:":
// «c:\\x» from the drive's root, «c:x» from the drive's current directory,
// which is the host's current directory when that lies on the drive
// (current_drive), else the drive's root. True: from the root.
bool starts_at_drive_root(std::string_view rest, char drive, char current_drive);
// «c:» in front of a DOS path: a drive letter and its colon.
bool has_drive_letter(std::string_view dos_path);
// «\» or «/» in front of what follows the drive: the path is rooted.
bool starts_at_root(std::string_view rest);

// Why the last lookup or save refused a file, for the line that says so
// (describe_file_failure has a line for each, in this order).
enum class Refusal {
  none,
  foreign_link,     // A link of another user was on the way.
  foreign_file,     // The file to replace is another user's.
  foreign_variant,  // Only another user's case variant holds the name.
  foreign_read,     // The file to read is another user's, in a shared directory.
  read_only,        // Its owner may not write the file.
  not_a_file,       // A FIFO, socket or device where a file was to be saved.
  directory_sync,   // The directory did not take the rename for sure.
  name_appeared,    // A name that was free at the check was taken before the rename.
  nul_in_name,      // A name holds a NUL byte.
  unnamed_current,  // A relative path, while the current directory has no name.
  linked_link,      // A symbolic link on the way has more than one hard link.
  system_error,     // The system refused for another reason than a missing name: last_error.
};
extern Refusal last_refusal;
// The errno of the last system_error refusal.
extern int last_error;

// An open descriptor, closed with its holder.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int opened) : fd(opened) {}
  Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
};

// A DOS path resolved beneath its drive's open directory one name at a
// time, each step checked with fstat on the descriptor taken next: the
// directory that holds the last name, and the entry that name means
// there. A directory others may write is shared: in it, an entry of
// another user (neither the user nor root) is as if absent. Links are
// followed only when they belong to the user or root and have one hard
// link. A path with a NUL byte, and one relative to a current directory
// that has no name, names no entry (last_refusal says which).
struct DosEntry {
  Descriptor directory;             // The directory that holds the entry (O_PATH).
  struct stat directory_info = {};  // Its fstat.
  std::string name;                 // The entry's host name there; empty for the directory itself.
  Descriptor entry;                 // The entry, not followed (O_PATH); fd -1 when there is none.
  struct stat info = {};            // The entry's fstat.
  std::string host_path;            // What the path stands for, for messages.
};
// What the last name is looked up for. A save takes a case variant only
// when it is the user's own (root: anyone's, outside shared directories);
// a directory lookup makes the path's last name the directory itself.
enum class EntryUse { read, save, directory };
// False (last_refusal may say why) when no directory holds the last name:
// an unmapped drive, a missing directory or a refused link on the way.
// Otherwise a link as the last name has been followed when trusted.
bool find_dos_entry(std::string_view dos_path, EntryUse use, DosEntry& found);
// The drives' directories are opened again at their next use (the tests'
// host, between tests that map a drive to a new directory of the same name).
void forget_open_drives();
// A directory others may write.
bool is_shared_directory(const struct stat& directory);
// The owner is the user or root.
bool is_trusted_owner(uid_t owner);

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
// The names of rest appended to names (a vector of strings or views),
// "." dropped and ".." taking the name before it away (none at the root):
// "a\\..\\b\\.\\c" appends "b" and "c".
template <class Names>
void append_dos_names(std::string_view rest, Names& names) {
  while (!rest.empty()) {
    std::string_view name = take_dos_component(rest);
    if (name.empty() || name == ".") continue;
    if (name != "..")
      names.emplace_back(name);
    else if (!names.empty())
      names.pop_back();
  }
}
// One line that names the file of dos_path in DOS form and the host path
// it stands for, or says why it stands for none: which VUSK_DRIVE_X would
// map its drive, or that the variable names no directory.
void describe_dos_path(std::string_view dos_path);
