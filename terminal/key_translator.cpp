#include "terminal/key_translator.h"

#include <charconv>
#include <string_view>

#include "base/sjis.h"
#include "terminal/charset.h"

namespace {

struct KeyBinding {
  std::string_view sequence;
  char code;
};

constexpr KeyBinding arrow_keys[] = {
    {"\x1b[A", 0x0B}, {"\x1bOA", 0x0B},  // Up.
    {"\x1b[B", 0x0A}, {"\x1bOB", 0x0A},  // Down.
    {"\x1b[C", 0x0C}, {"\x1bOC", 0x0C},  // Right.
    {"\x1b[D", 0x08}, {"\x1bOD", 0x08},  // Left.
};

constexpr std::string_view paste_start = "\x1b[200~";
constexpr std::string_view paste_end = "\x1b[201~";
constexpr unsigned char escape = 0x1B;
constexpr unsigned char bell = 0x07;
constexpr char backspace = 0x08;
constexpr int mouse_report_bytes = 3;  // Button, column, row, each one byte.

void add_key(KeyTranslator& translator, std::string_view bytes, KeyOrigin origin, KeyQueue& keys) {
  Key key{std::string(bytes), origin, false};
  if (translator.in_paste) {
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
  translator.discarding = false;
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
  to_ground(translator);
  if (sequence == paste_start) {
    open_paste(translator);
    return;
  }
  if (sequence == paste_end) {
    translator.in_paste = false;
    return;
  }
  if (translator.in_paste) return;  // Pasted text never becomes a key press.
  if (sequence.starts_with("\x1b[") && sequence.ends_with('R') &&
      take_position_report(translator, sequence.substr(2, sequence.size() - 3)))
    return;
  for (const KeyBinding& binding : arrow_keys)
    if (binding.sequence == sequence)
      add_key(translator, std::string_view(&binding.code, 1), KeyOrigin::arrow, keys);
}

void hold(KeyTranslator& translator, unsigned char byte) {
  translator.pending[translator.pending_length++] = static_cast<char>(byte);
}

// A byte of ESC [ ... or ESC O ...; false when it breaks the sequence off
// and is a key of its own.
bool continue_control(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  std::string_view held(translator.pending, translator.pending_length);
  if (held == "\x1b[" && byte == '[') {  // Linux console F1-F5: ESC [ [ A.
    hold(translator, byte);
    return true;
  }
  if (held == "\x1b[" && byte == 'M') {  // An X10 mouse report: its bytes are any bytes.
    to_ground(translator);
    translator.state = EscapeState::mouse;
    translator.mouse_left = mouse_report_bytes;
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
  return false;
}

// A byte right after ESC; false when the byte is a key of its own.
bool continue_escape(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  if (byte == '[' || byte == 'O') {
    hold(translator, byte);
    translator.state = EscapeState::control;
    return true;
  }
  if (byte == ']') {
    to_ground(translator);
    translator.state = EscapeState::text_string;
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

// The held bytes of a paste marker that did not come after all: typed keys.
void give_back_marker(KeyTranslator& translator, KeyQueue& keys) {
  for (std::size_t i = 0; i < translator.pending_length; ++i)
    add_key(translator, std::string_view(&translator.pending[i], 1), KeyOrigin::typed, keys);
  to_ground(translator);
}

// "[200~" after an ESC that became a key: the paste begins all the same.
bool continue_marker(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  std::string_view rest = paste_start.substr(1);
  if (rest[translator.pending_length] != static_cast<char>(byte)) {
    give_back_marker(translator, keys);
    return false;
  }
  hold(translator, byte);
  if (translator.pending_length == rest.size()) {
    to_ground(translator);
    open_paste(translator);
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
      to_ground(translator);
      if (byte != '[') return false;
      hold(translator, byte);
      translator.state = EscapeState::marker;
      return true;
    case EscapeState::marker:
      return continue_marker(translator, byte, keys);
    case EscapeState::control:
      return continue_control(translator, byte, keys);
    case EscapeState::text_string:
      if (byte == escape) translator.state = EscapeState::string_end;
      if (byte == bell) to_ground(translator);
      return true;
    case EscapeState::string_end:  // ESC \ ends the string; ESC and another byte begins anew.
      to_ground(translator);
      if (byte == '\\') return true;
      hold(translator, escape);
      translator.state = EscapeState::escape;
      return continue_escape(translator, byte, keys);
    case EscapeState::mouse:
      if (--translator.mouse_left == 0) to_ground(translator);
      return true;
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
  if (translator.in_paste) return -1;  // The rest of a paste always comes.
  if (translator.state == EscapeState::escape) return escape_delay_ms;
  if (translator.state != EscapeState::ground || translator.char_length > 0) return sequence_delay_ms;
  return -1;
}

void key_timeout(KeyTranslator& translator, KeyQueue& keys) {
  end_character(translator, keys);
  if (translator.state == EscapeState::escape) {
    add_escape_key(translator, keys);
    to_ground(translator);
    translator.state = EscapeState::after_escape;
    return;
  }
  if (translator.state == EscapeState::marker) give_back_marker(translator, keys);
  to_ground(translator);
}
