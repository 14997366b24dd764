#pragma once
// The files seam: text files, saves, the file system's questions and the
// names the host gives (arguments, program path, PATH), all in DOS form.
// Everything above files/ sees DOS-form texts only: Shift-JIS bytes, "\\"
// separators, drive letters.
// Implemented here in files/ over the host's POSIX file system (the real
// hosts, the browser's in memory and the tests' temporary directories
// alike); program_path and saved_into_image come from each host.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/bounded_text.h"

// ---- Names the host gives ------------------------------------------------

// Number of arguments after the program name.
int argument_count();
// Argument index (1 to argument_count()) in DOS form: "/" separators become
// "\\" except in an option, and a host absolute path ("/home/me/x") becomes
// its DOS form; converted to CP932. Options keep their "-" or "/". False
// when the DOS form is longer than a text holds (cut, it would name another
// file): out then holds only an option's first two bytes, as "-L".
bool argument_text(int index, LineText& out);

// The host's own option --cd DOSDIR (or --cd=DOSDIR): the directory it
// names becomes the current directory and its drive the current drive,
// as «cd» does on DOS, so that «smpl», «c:smpl» and the configuration
// search start there. True when no --cd was given or the change was made;
// false with named holding the directory otherwise.
bool change_to_named_directory(LineText& named);

// A text file read line by line with the program's line rule: CR ends a
// line and an LF right after it belongs to the line end; 0x1A ends the
// file; of a longer line the first 255 bytes are kept, the rest skipped.
// A file is read either with read_text_line or with read_text_block, not
// both. Two files can be open at a time.
struct InputFile;
// The file is read in blocks of this many bytes.
constexpr std::size_t text_file_block_size = std::size_t{1} << 18;
enum class LineRead { line, end, error };

// The bytes of a file as they are stored, a block at a time, for a reader
// that applies the line rule itself (the log import, which looks at only a
// few bytes of a line). Each block begins with the last text_block_overlap
// bytes of the block before, so a scan of positions [0, size - overlap) of
// every block and [0, size] of the last one meets each position once, with
// that many bytes ahead of it. bytes[-2] and bytes[-1] are the two bytes
// in front of the block: CR LF before the file's first byte, as if a line
// had just ended. text_block_slack zero bytes follow bytes[size - 1].
struct TextBlock {
  const char* bytes = nullptr;
  std::size_t size = 0;
  bool last = false;  // The file ends here: the block holds only the overlap.
};
constexpr std::size_t text_block_overlap = 192;
constexpr std::size_t text_block_slack = 256;

// nullptr when the file cannot be opened (missing, not a regular file, no
// access).
InputFile* open_text_file(std::string_view dos_path);
LineRead read_text_line(InputFile* file, LineText& line);
// The next block; false when reading failed. Not called again after the
// last block.
bool read_text_block(InputFile* file, TextBlock& block);
void close_text_file(InputFile* file);
// The DOS path the file was opened with.
std::string_view text_file_path(const InputFile* file);

// A file being written: the bytes go to a temporary file in the checked
// directory of the target, which replaces the target only when finish_file
// succeeds. On any failure the target is left as it was.
struct OutputFile {
  int fd = -1;
  int directory = -1;     // The target's directory, checked and held open.
  bool failed = false;    // A write has failed; nothing more is written.
  bool unnamed = false;   // The temporary file gets its name only when complete.
  bool replaces = false;  // The target was there at the check.
  std::size_t used = 0;
  char target[256] = {};     // Host name of the file to replace, in directory.
  char temporary[272] = {};  // Host name of the file being written, in directory.
  LineText dos_path;         // As created, for the lines of a failed pair.
  bool to_image = false;     // Into a disk image: the bytes are kept until the save's transaction.
  std::string image_bytes;
  char buffer[8192];
};

// What a file holds. A new settings file or binary macro gets mode 0600;
// a replaced file keeps its mode, owner and group, except that one that
// holds the BBS password never keeps a group or other permission bit.
enum class FilePrivacy { plain, private_new, password };
// False: cannot be created, or refused: a link or a file of another user,
// a read-only file, a FIFO or socket (describe_file_failure tells which).
bool create_file(OutputFile& file, std::string_view dos_path, FilePrivacy privacy);
// After the program's own lines for a file that could not be opened, read
// or written: a line that says why the last lookup or save refused its
// file, when it refused one, and a line that names the file in DOS form
// and the host path it stood for (or what is wrong with the drive's
// mapping).
void describe_file_failure(std::string_view dos_path);
// False once any write has failed (writes are buffered, so a failure may
// first show in finish_file).
bool write_file(OutputFile& file, std::string_view bytes);
// The bytes and CR LF.
bool write_file_line(OutputFile& file, std::string_view line);
// Flushes, syncs, and renames the temporary file over the target, then
// syncs the directory (a failed sync fails the save). False on failure;
// the temporary file is then gone and the target untouched.
bool finish_file(OutputFile& file);
// The two files of a save go in place together. After begin_file_pair,
// finish_file leaves each complete file under its temporary name, and a
// failed console write waits. place_file_pair renames them one right after
// the other (a target that was absent first, without replacing a name
// that appeared since) and syncs their directory; then a console write
// that failed meanwhile ends the program with Runtime error 101. False,
// with failed naming the file, when they could not be put in place; then
// nothing of the pair replaced anything unless both targets were there
// and only the second rename failed. A program that ends before removes
// the temporary files.
void begin_file_pair();
bool place_file_pair(LineText& failed);
// Before the settings file of dos_path (or its binary macro) is read: a
// pair that a killed save left half in place is finished (the partner's
// complete temporary file renamed into place), and the temporary files of
// a pair of which nothing was placed are removed.
void finish_interrupted_pair(std::string_view dos_path);

// An existing file that is neither a directory nor a volume label, by the
// rules every read follows: in a directory that others may write (such as
// /tmp), another user's entry is as if absent, and only the user's and
// root's links are followed. So a configuration file found is never one
// that another user planted.
bool is_existing_file(std::string_view dos_path);
// After is_existing_file or open_text_file said no: the system failed the
// lookup (out of descriptors or memory, a disk error), so the file may be
// there after all. A missing name, a refused one and a directory the user
// may not search are no failures.
bool lookup_failed();
// The current directory in DOS form, such as "Z:\\HOME\\ME" (no final "\\"
// except for a drive root). False, and out empty, when it does not fit or
// has no name (removed, or deeper than the host can name).
bool current_directory(LineText& out);
// dos_path made absolute: drive letter, the full directory from the root,
// "." and ".." resolved. Example: "..\\x.cfg" in "Z:\\A\\B" is "Z:\\A\\x.cfg".
// False, and out empty, when the absolute path is longer than a text holds
// (cut, it would name another file).
bool absolute_path(std::string_view dos_path, LineText& out);
// The user's own directory for the program's configuration in DOS form,
// ending in "\\": $XDG_CONFIG_HOME/vusk, by default ~/.config/vusk (the
// home from the password database when HOME is unset). Empty when neither
// names an absolute directory or it does not fit.
void user_config_directory(LineText& out);
// The directory (empty: the current one) exists and is the user's own.
bool is_own_directory(std::string_view dos_path);
// The directory (empty: the current one) exists and the user may create
// files in it.
bool is_writable_directory(std::string_view dos_path);
// Creates the directory, and those above it that are missing, readable by
// the user alone (mode 0700); true when it is a directory afterwards.
bool make_private_directory(std::string_view dos_path);
// The running program's own file in DOS form; empty when unknown.
void program_path(LineText& out);
// Told of each file once the save that put it into a disk image is whole:
// its DOS path from the volume's root as the program named it
// ("hvq\mac\smpl.MAC") and its bytes. From each host: the browser page
// offers the file alone where the user gets the image only as a download;
// a terminal has nothing to do.
void saved_into_image(std::string_view dos_path, std::string_view bytes);
// The environment variable PATH in DOS form, entries joined with ";".
std::string_view path_variable();
