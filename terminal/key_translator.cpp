#include "terminal/key_translator.h"

#include <charconv>
#include <string_view>

#include "base/sjis.h"
#include "terminal/charset.h"

namespace {

struct KeyBinding {
  std::string_view sequence;
  char code;
  KeyOrigin origin;
};

constexpr KeyBinding bound_keys[] = {
    // Up, down, right and left, in CSI and SS3 form.
    {"\x1b[A", 0x0B, KeyOrigin::arrow},
    {"\x1bOA", 0x0B, KeyOrigin::arrow},
    {"\x1b[B", 0x0A, KeyOrigin::arrow},
    {"\x1bOB", 0x0A, KeyOrigin::arrow},
    {"\x1b[C", 0x0C, KeyOrigin::arrow},
    {"\x1bOC", 0x0C, KeyOrigin::arrow},
    {"\x1b[D", 0x08, KeyOrigin::arrow},
    {"\x1bOD", 0x08, KeyOrigin::arrow},
    // The keypad in application mode, which a program before us may have
    // left on: the editor moves with 8 2 4 6.
    {"\x1bOp", '0', KeyOrigin::typed},
    {"\x1bOq", '1', KeyOrigin::typed},
    {"\x1bOr", '2', KeyOrigin::typed},
    {"\x1bOs", '3', KeyOrigin::typed},
    {"\x1bOt", '4', KeyOrigin::typed},
    {"\x1bOu", '5', KeyOrigin::typed},
    {"\x1bOv", '6', KeyOrigin::typed},
    {"\x1bOw", '7', KeyOrigin::typed},
    {"\x1bOx", '8', KeyOrigin::typed},
    {"\x1bOy", '9', KeyOrigin::typed},
    {"\x1bOj", '*', KeyOrigin::typed},
    {"\x1bOk", '+', KeyOrigin::typed},
    {"\x1bOl", ',', KeyOrigin::typed},
    {"\x1bOm", '-', KeyOrigin::typed},
    {"\x1bOn", '.', KeyOrigin::typed},
    {"\x1bOo", '/', KeyOrigin::typed},
    {"\x1bOX", '=', KeyOrigin::typed},
    {"\x1bOM", '\r', KeyOrigin::control},
};

constexpr std::string_view paste_start = "\x1b[200~";
constexpr std::string_view paste_end = "\x1b[201~";
constexpr unsigned char escape = 0x1B;
constexpr unsigned char bell = 0x07;
constexpr unsigned char cancel = 0x18;  // CAN: ends a sequence or string, nothing more.
constexpr char backspace = 0x08;
constexpr int mouse_report_bytes = 3;  // Button, column, row, each one byte.

// Ctrl-C and Ctrl-Z end whatever the terminal's sequence was and are the
// user's keys, so that no stuck state can keep the user from them.
bool is_signal_key(unsigned char byte) { return byte == 0x03 || byte == 0x1A; }

void add_key(KeyTranslator& translator, std::string_view bytes, KeyOrigin origin, KeyQueue& keys) {
  Key key{std::string(bytes), origin, false};
  bool signal_key = bytes.size() == 1 && is_signal_key(static_cast<unsigned char>(bytes[0]));
  if (translator.in_paste && !signal_key) {
    key.origin = KeyOrigin::pasted;
    key.paste_begins = translator.paste_opened;
    translator.paste_opened = false;
  }
  keys.push_back(std::move(key));
}

void add_escape_key(KeyTranslator& translator, KeyQueue& keys) {
  if (!translator.in_paste) add_key(translator, "\x1b", KeyOrigin::control, keys);  // Never text in a paste.
}

void to_ground(KeyTranslator& translator) {
  translator.state = EscapeState::ground;
  translator.pending_length = 0;
  translator.discarding = translator.broken = translator.slow = false;
}

void open_paste(KeyTranslator& translator) {
  translator.in_paste = true;
  translator.paste_opened = true;
}

// "row;column" of a cursor-position report; false for other parameters.
bool take_position_report(KeyTranslator& translator, std::string_view parameters) {
  std::size_t semicolon = parameters.find(';');
  if (semicolon == std::string_view::npos) return false;
  int row = 0, column = 0;
  const char* middle = parameters.data() + semicolon;
  const char* end = parameters.data() + parameters.size();
  auto [row_end, row_error] = std::from_chars(parameters.data(), middle, row);
  auto [column_end, column_error] = std::from_chars(middle + 1, end, column);
  if (row_error != std::errc() || column_error != std::errc() || row_end != middle || column_end != end)
    return false;
  translator.position_reported = true;
  translator.reported_row = row;
  translator.reported_column = column;
  return true;
}

void complete(KeyTranslator& translator, KeyQueue& keys) {
  std::string_view sequence(translator.pending, translator.pending_length);
  bool broken = translator.broken, slow = translator.slow;
  to_ground(translator);
  if (translator.in_paste) {
    if (sequence == paste_end) translator.in_paste = false;
    return;  // Pasted text never becomes a key press.
  }
  if (sequence == paste_start) {
    // Pieced together from the ESC key and slow typing it is no paste.
    if (!broken || !slow) open_paste(translator);
    return;
  }
  if (broken) return;  // Its ESC went as a key already: the rest is no key.
  if (sequence.starts_with("\x1b[") && sequence.ends_with('R') &&
      take_position_report(translator, sequence.substr(2, sequence.size() - 3)))
    return;
  for (const KeyBinding& binding : bound_keys)
    if (binding.sequence == sequence)
      add_key(translator, std::string_view(&binding.code, 1), binding.origin, keys);
}

void hold(KeyTranslator& translator, unsigned char byte) {
  translator.pending[translator.pending_length++] = static_cast<char>(byte);
}

void begin_control(KeyTranslator& translator, unsigned char introducer, bool broken) {
  to_ground(translator);
  hold(translator, escape);
  hold(translator, introducer);
  translator.state = EscapeState::control;
  translator.broken = broken;
}

// A byte of ESC [ ... or ESC O ...; false when it breaks the sequence off
// and is a key of its own.
bool continue_control(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  std::string_view held(translator.pending, translator.pending_length);
  bool plain = !translator.in_paste && !translator.broken;
  if (plain && held == "\x1b[" && byte == '[') {  // Linux console F1-F5: ESC [ [ A.
    hold(translator, byte);
    return true;
  }
  if (plain && held == "\x1b[" && byte == 'M') {  // An X10 mouse report: its bytes are any bytes.
    to_ground(translator);
    translator.state = EscapeState::mouse;
    translator.mouse_left = mouse_report_bytes;
    return true;
  }
  if (held == "\x1bO" && byte >= 0x40 && byte <= 0x7E) {  // SS3: the next byte is the key.
    hold(translator, byte);
    complete(translator, keys);
    return true;
  }
  if (byte >= 0x20 && byte <= 0x3F) {                                // Parameters and intermediates.
    if (translator.pending_length + 1 == sizeof translator.pending)  // Room for the final byte.
      translator.discarding = true;
    else if (!translator.discarding)
      hold(translator, byte);
    return true;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    if (translator.discarding) {
      to_ground(translator);
      return true;
    }
    hold(translator, byte);
    complete(translator, keys);
    return true;
  }
  to_ground(translator);  // Broken off by a control: dropped.
  return byte == cancel;
}

void begin_string(KeyTranslator& translator) {
  to_ground(translator);
  translator.state = EscapeState::text_string;
}

// A byte right after ESC; false when the byte is a key of its own.
bool continue_escape(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  if (byte == '[' || byte == 'O') {
    begin_control(translator, byte, false);
    return true;
  }
  if (translator.in_paste) {  // No string or report states in a paste: only its end marker matters.
    to_ground(translator);
    return byte >= 0x20 && byte <= 0x7E;
  }
  // OSC, DCS, APC, PM and SOS: replies and reports the terminal sends,
  // text up to the string terminator.
  if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
    begin_string(translator);
    return true;
  }
  if (byte == escape) {
    add_escape_key(translator, keys);  // The first ESC alone, the second begins anew.
    return true;
  }
  to_ground(translator);
  if (byte >= 0x20 && byte <= 0x7E) return true;  // Alt and a key.
  add_escape_key(translator, keys);
  return false;
}

bool continue_string(KeyTranslator& translator, unsigned char byte) {
  if (byte == escape) {
    translator.state = EscapeState::string_end;
    return true;
  }
  if (byte == bell || byte == cancel) {
    to_ground(translator);
    return true;
  }
  if (is_signal_key(byte)) {
    to_ground(translator);
    return false;
  }
  return true;
}

// A Shift-JIS lead byte that no trail byte followed is a byte like any
// other, as the settings file keeps it; a broken UTF-8 character has no
// CP932 form and gives nothing.
void end_character(KeyTranslator& translator, KeyQueue& keys) {
  if (!translator.from_utf8 && translator.char_length == 1)
    add_key(translator, std::string_view(translator.character, 1), KeyOrigin::typed, keys);
  translator.char_length = 0;
}

// A byte of text: single, or part of a UTF-8 character or Shift-JIS pair.
void feed_text_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  bool continues = translator.from_utf8 ? (byte & 0xC0) == 0x80 : is_sjis_trail(byte);
  if (translator.char_length > 0 && continues) {
    translator.character[translator.char_length++] = static_cast<char>(byte);
    std::string_view held(translator.character, translator.char_length);
    if (!translator.from_utf8) {
      add_key(translator, held, KeyOrigin::typed, keys);
      translator.char_length = 0;
    } else if (utf8_char_length(held) == held.size()) {
      std::string converted;
      if (append_utf8_char_as_cp932(held, converted)) add_key(translator, converted, KeyOrigin::typed, keys);
      translator.char_length = 0;
    } else if (held.size() == sizeof translator.character) {
      translator.char_length = 0;
    }
    return;
  }
  end_character(translator, keys);
  bool begins_pair = translator.from_utf8 ? byte >= 0xC2 && byte <= 0xF4 : is_sjis_lead(byte);
  if (begins_pair) {
    translator.character[translator.char_length++] = static_cast<char>(byte);
  } else if (!translator.from_utf8 || byte < 0x80) {
    char single = static_cast<char>(byte);
    add_key(translator, std::string_view(&single, 1), byte < 0x20 ? KeyOrigin::control : KeyOrigin::typed,
            keys);
  }
}

// The byte within the sequence under way; false when it is a key of its
// own, to be read from the ground state.
bool continue_sequence(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  switch (translator.state) {
    case EscapeState::ground:
      return false;
    case EscapeState::escape:
      return continue_escape(translator, byte, keys);
    case EscapeState::after_escape:
      if (byte != '[' && byte != 'O') {
        to_ground(translator);
        return false;
      }
      begin_control(translator, byte, true);
      return true;
    case EscapeState::control:
      return continue_control(translator, byte, keys);
    case EscapeState::text_string:
      return continue_string(translator, byte);
    case EscapeState::string_end:  // ESC \ ends the string; ESC and another byte begins anew.
      to_ground(translator);
      if (byte == '\\') return true;
      hold(translator, escape);
      translator.state = EscapeState::escape;
      return continue_escape(translator, byte, keys);
    case EscapeState::mouse:
      if (is_signal_key(byte)) {  // No report byte: the report was cut short.
        to_ground(translator);
        return false;
      }
      if (--translator.mouse_left == 0) to_ground(translator);
      return true;
    case EscapeState::dropping:
      if (byte >= 0x20 && byte <= 0x3F) return true;
      to_ground(translator);
      return byte >= 0x40 && byte <= 0x7E;
  }
  return false;
}

}  // namespace

void start_key_translator(KeyTranslator& translator, bool from_utf8) {
  translator = KeyTranslator{};
  translator.from_utf8 = from_utf8;
}

void feed_key_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  if (continue_sequence(translator, byte, keys)) return;
  if (byte == escape) {
    end_character(translator, keys);
    to_ground(translator);
    hold(translator, byte);
    translator.state = EscapeState::escape;
  } else if (byte == 0x7F) {
    add_key(translator, std::string_view(&backspace, 1), KeyOrigin::typed, keys);
  } else {
    feed_text_byte(translator, byte, keys);
  }
}

void feed_plain_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  feed_text_byte(translator, byte, keys);
}

int key_wait_ms(const KeyTranslator& translator) {
  if (translator.in_paste) return paste_silence_ms;
  switch (translator.state) {
    case EscapeState::escape:
      return escape_delay_ms;
    case EscapeState::after_escape:
      return broken_sequence_ms;
    case EscapeState::control:
      if (translator.broken && !translator.slow) return escape_delay_ms;
      return sequence_delay_ms;
    case EscapeState::ground:
      return translator.char_length > 0 ? sequence_delay_ms : -1;
    default:
      return sequence_delay_ms;
  }
}

void key_timeout(KeyTranslator& translator, KeyQueue& keys) {
  end_character(translator, keys);
  if (translator.in_paste) {  // Its end marker was lost: what follows is typed again.
    translator.in_paste = translator.paste_opened = false;
    to_ground(translator);
    return;
  }
  switch (translator.state) {
    case EscapeState::escape:
      add_escape_key(translator, keys);
      to_ground(translator);
      translator.state = EscapeState::after_escape;
      return;
    case EscapeState::control:
      if (translator.broken && !translator.slow) {  // Still read to its end, but no paste.
        translator.slow = true;
        return;
      }
      to_ground(translator);
      translator.state = EscapeState::dropping;
      return;
    default:
      to_ground(translator);
  }
}
