// The binary macro: macro directory + log header + ".MBC", the main block of
// the settings file in the terminal's compiled form, so the terminal can run
// it without compiling the source. No comments, no board list.
//
// The file is the used bytes of a 1024-byte image, nothing around them.
// Texts are Shift-JIS ended by a zero byte, 16-bit values low byte first.
//
//   offset 0   1F 1C            the word 0x1C1F
//   offset 2   22 00            the word 0x0022
//   offset 4   "ＨzVarno Macro Binary Code" 00   (26 bytes and the zero)
//   offset 31  instructions:
//     0A nn text 00    assignment to variable nn: $A-$Z are 0-25, $a-$z 26-51
//     02 text 00       send
//     22 name 00       start a macro
//     00               end
//
// The instructions: $x (49) log header, $y (50) text directory, $z (51)
// option codes, $A (0) $B (1) $C (2) memos and reply, $W $X $Y $Z (22-25)
// patrol keys, $I (8) $P (15) reverse ID and password, $k (36) transfer
// file, $L (11) external macros, $M (12) next macro, $J (9) "REV" followed
// by send 0D or "TEL", macro "Vusk.mbc", end. Texts are stored as the
// record holds them: no escaping, and the send's carriage return is the
// byte 0x0D.
//
// A piece that does not fit into the image is dropped, while later shorter
// pieces still go in; a text is taken only if a byte stays free after it
// and its zero byte.
#include "settings/binary_macro.h"

#include "console/console.h"
#include "files/files.h"
#include "settings/macro_variables.h"
#include "settings/settings_record.h"
#include "settings/settings_writer.h"
#include "texts.h"

namespace {

constexpr std::uint16_t image_size = sizeof(MacroImage::buffer);

constexpr std::uint8_t op_end = 0x00;
constexpr std::uint8_t op_send = 0x02;
constexpr std::uint8_t op_assign = 0x0A;
constexpr std::uint8_t op_macro = 0x22;

constexpr std::uint8_t variable(char letter) {
  return static_cast<std::uint8_t>(letter >= 'a' ? letter - 'a' + 26 : letter - 'A');
}

void put_assignment(MacroImage& image, char letter, std::string_view value) {
  put_byte(image, op_assign);
  put_byte(image, variable(letter));
  put_text(image, value);
}

// path: the file that could not be written; empty when none was tried.
[[noreturn]] void cannot_create(std::string_view path = {}) {
  fail_on_file(path, texts::binary_macro_cannot_create, texts::look_for_the_cause);
}

}  // namespace

void put_byte(MacroImage& image, std::uint8_t byte) {
  if (image.used < image_size) image.buffer[image.used++] = byte;
}

void put_word(MacroImage& image, std::uint16_t word) {
  if (image.used > image_size - 2) return;
  image.buffer[image.used++] = static_cast<std::uint8_t>(word & 0xFF);
  image.buffer[image.used++] = static_cast<std::uint8_t>(word >> 8);
}

void put_text(MacroImage& image, std::string_view text) {
  if (image.used > image_size - 2 || text.size() > std::size_t{image_size} - 2 - image.used) return;
  for (char c : text) image.buffer[image.used++] = static_cast<std::uint8_t>(c);
  image.buffer[image.used++] = 0;
}

void build_binary_macro(MacroImage& image) {
  image.used = 0;
  put_word(image, 0x1C1F);
  put_word(image, 0x0022);
  put_text(image, texts::binary_macro_header);
  for (const MacroVariable& variable : macro_variables()) {
    put_assignment(image, variable.letter, variable.value);
  }
  if (settings.item_flags[31]) {
    put_assignment(image, 'J', "REV");
    put_byte(image, op_send);
    put_text(image, "\r");
  } else {
    put_assignment(image, 'J', "TEL");
  }
  put_byte(image, op_macro);
  put_text(image, "Vusk.mbc");
  put_byte(image, op_end);
}

void write_binary_macro(std::string_view macro_directory) {
  begin_progress(texts::binary_macro_creating, macro_directory, settings.log_header, ".mbc");
  MacroImage image;
  build_binary_macro(image);
  if (settings.log_header.empty()) cannot_create();
  if (!is_plain_file_name(settings.log_header))
    refuse_header_name(texts::binary_macro_cannot_create, texts::look_for_the_cause);
  LineText path(macro_directory);
  path.append(settings.log_header);
  path.append(".MBC");
  OutputFile file;
  if (!create_file(file, path, password_privacy())) cannot_create(path);
  write_file(file, std::string_view(reinterpret_cast<const char*>(image.buffer), image.used));
  if (!finish_file(file)) {  // A failed write shows here too.
    progress_failed();
    cannot_create(path);
  }
  progress_completed();
}
