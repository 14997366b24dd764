/*
 * Turns the program's arguments into the global run_state, or ends the run early with a usage or
 * version text. Two separate passes go over the arguments: answer_help_or_version compares them as
 * typed, while read_command_line sorts them into options and one settings name and lower-cases
 * what it keeps. The output functions finish in end_program, so a match stops the pass there. The
 * help pass has to come first, since read_command_line ignores --help and --version.
 */
#include "driver/command_line.h"

#include <span>

#include "base/version.h"
#include "console/console.h"
#include "base/sjis.h"
#include "terminal/process.h"
#include "files/files.h"
#include "texts.h"

RunState run_state;

namespace {

// Every test is made on every option text; none excludes the others, and
// an option text that passes none (such as "cx") is ignored.
void apply_option(std::string_view option) {
  // print_usage does not return, so arguments after -? are not read.
  if (option == "?") print_usage();
  if (option == "c") run_state.command_line_mode = true;
  // The file name is glued to the letter: -Ltoday.log arrives as "ltoday.log" and leaves
  // "today.log". A bare -L leaves an empty path, which means no import, and a later -L replaces an
  // earlier one.
  if (option.starts_with("l")) run_state.log_path.assign(option.substr(1));
  if (option == "x") run_state.detect_transcript = false;
}

// A name too long for its text is refused whole: cut short, it would name
// some other file. Other options are ignored anyway.
void refuse_long_argument(std::string_view option) {
  // What is left in the text tells the cases apart: empty counts as a settings name, two
  // characters ending in L as the log option. Both cases of the letter are tested because this
  // text has not been through lower_text.
  if (option.empty()) {
    // Once a settings name is held, a further one would be ignored even if it fitted, so its
    // length does not matter.
    if (run_state.settings_path.empty()) fail(texts::settings_name_too_long);
  } else if (option.size() == 2 && (option[1] == 'l' || option[1] == 'L')) {
    fail(texts::log_name_too_long);
  }
}

// For a Linux user who meets the program for the first time; the
// DOS usage text of -? stays as it was.
constexpr std::string_view english_usage[] = {
    "Usage: vusk [OPTION]... [SETTINGS-FILE]",
    "Set up the Vusk auto-pilot of the HVQ communications terminal: edit the",
    "settings on a full-screen editor and write HEADER.MAC and HEADER.MBC into",
    "HVQ's macro directory. Without SETTINGS-FILE the editor starts on new",
    "settings. Options begin with - or / and are case-insensitive.",
    "",
    "  -?          show the usage text in Japanese (exit code 1)",
    "  -C          command-line mode: no editor, the settings are saved at once",
    "  -LFILE      rebuild the board list from the communication log FILE,",
    "              written without a blank after -L (-Ltoday.log)",
    "  -X          do not look for the xscript transcript driver",
    "  --cd DOSDIR make DOSDIR the current directory and its drive the current",
    "              drive, as cd does on DOS (--cd 'c:\\hvq'), also --cd=DOSDIR",
    "  -h, --help  show this help and exit",
    "  --version   show the version and exit",
    "",
    "SETTINGS-FILE without a directory is looked for in HVQ's macro directory;",
    "without an extension .mac is added.",
    "",
    "Environment:",
    "  VUSK_DRIVE_C ... VUSK_DRIVE_Y  host directories of the DOS drives C: to Y:",
    "                                 (Z: is the host root /), or disk image files",
    "                                 of an emulator (.hdi .nhd .thd .hdd .fdi",
    "                                 .d88 .hdm .vhd or raw): the drive is the",
    "                                 FAT12/16 partition inside; close the",
    "                                 emulator or eject the disk before a save",
    "  VUSK_PARTITION_C ... _Y        which partition of the image (from 1); by",
    "                                 default the first active FAT partition",
    "  XDG_CONFIG_HOME                VUSK.CFG is kept in $XDG_CONFIG_HOME/vusk",
    "                                 (by default ~/.config/vusk)",
    "  PATH                           searched for VUSK.CFG and HVQ.CFG",
    "  LANG, LC_ALL                   a UTF-8 locale shows the Japanese texts",
    "",
    "VUSK.CFG (machine and arrow key codes) is looked for in the current",
    "directory, the program's directory, $XDG_CONFIG_HOME/vusk and PATH; when",
    "missing, the program asks for it and creates it in $XDG_CONFIG_HOME/vusk.",
    "",
    "Exit status: 0 normal end, 1 usage text or error, 101 write error.",
    "Full documentation: man vusk",
};

constexpr std::string_view version_lines[] = {
    "Vusk Utility: the set-up program of the Vusk auto-pilot for the HVQ",
    "communications terminal.",
    "License: MIT.",
};

[[noreturn]] void write_lines_and_end(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    write_text(line);
    write_text("\n");  // For the shell's own pipes and pagers: plain LF.
  }
  end_program(0);
}

}  // namespace

void answer_help_or_version() {
  LineText argument;
  for (int i = 1; i <= argument_count(); ++i) {
    // An argument that does not fit cannot equal one of these short words; it is left to
    // read_command_line.
    if (!argument_text(i, argument)) continue;
    // Compared before any lower-casing, so -H and --HELP are no match here.
    if (argument == "--help" || argument == "-h") write_lines_and_end(english_usage);
    if (argument == "--version") {
      write_text("vusk ");
      write_text(program_version);
      write_text("\n");
      write_lines_and_end(version_lines);
    }
  }
}

void read_command_line() {
  LineText argument;
  for (int i = 1; i <= argument_count(); ++i) {
    if (!argument_text(i, argument)) {
      refuse_long_argument(argument);
      continue;
    }
    // The empty test guards at(0). A slash introduces an option too, so /tmp/a.mac is no settings
    // name: it becomes the option "tmp/a.mac", which passes no test.
    if (!argument.empty() && (argument.at(0) == '-' || argument.at(0) == '/')) {
      apply_option(lower_text(argument.view().substr(1)));
    } else if (run_state.settings_path.empty()) {
      // The first name wins and later ones are dropped. An empty argument also comes here but
      // leaves the path empty, so the next name still counts.
      run_state.settings_path = lower_text(argument);
    }
  }
}

void print_usage() {
  write_line(texts::usage_1);
  write_line(texts::usage_2);
  write_line();
  write_line(texts::usage_4);
  write_line(texts::usage_5);
  write_line(texts::usage_6);
  write_line(texts::usage_7);
  write_line(texts::usage_8);
  end_program(1);
}
