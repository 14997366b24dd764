/*
 * Sorts terminal bytes into keys with a small state machine whose whole state lies in the
 * KeyTranslator, so a sequence or character may arrive split over several calls. feed_key_byte
 * offers a byte first to an escape sequence in progress, and what that does not take goes on as
 * text. Finished keys pass through add_key, which marks those inside a bracketed paste. When input
 * pauses, the caller settles what is still held with key_timeout.
 */
#include "platform/key_translator.h"

#include <string_view>

#include "base/sjis.h"
#include "platform/charset.h"

namespace {

struct KeyBinding {
  std::string_view sequence;
  char code;
};

// Terminals send the ESC [ form in normal and the ESC O form in application cursor mode, so both
// are listed.
constexpr KeyBinding arrow_keys[] = {
    {"\x1b[A", 0x0B}, {"\x1bOA", 0x0B},  // Up.
    {"\x1b[B", 0x0A}, {"\x1bOB", 0x0A},  // Down.
    {"\x1b[C", 0x0C}, {"\x1bOC", 0x0C},  // Right.
    {"\x1b[D", 0x08}, {"\x1bOD", 0x08},  // Left.
};

constexpr std::string_view paste_start = "\x1b[200~";
constexpr std::string_view paste_end = "\x1b[201~";
constexpr char escape = '\x1b';
constexpr char backspace = 0x08;

void add_key(KeyTranslator& translator, std::string_view bytes, KeyOrigin origin, KeyQueue& keys) {
  Key key{std::string(bytes), origin, false};
  // Inside a paste the caller's origin is overridden, so even a pasted RET or ESC counts as
  // pasted. paste_opened is used up by the first key that really results, not by a character that
  // gave none.
  if (translator.in_paste) {
    key.origin = KeyOrigin::pasted;
    key.paste_begins = translator.paste_opened;
    translator.paste_opened = false;
  }
  keys.push_back(std::move(key));
}

void complete(KeyTranslator& translator, KeyQueue& keys) {
  std::string_view sequence(translator.pending, translator.pending_length);
  // Only the length is reset; the bytes stay in pending, so sequence remains valid until the next
  // hold.
  translator.pending_length = 0;
  if (sequence == paste_start) {
    translator.in_paste = true;
    translator.paste_opened = true;
    return;
  }
  if (sequence == paste_end) {
    translator.in_paste = false;
    return;
  }
  if (translator.in_paste) return;  // Pasted text never becomes a key press.
  for (const KeyBinding& binding : arrow_keys)
    if (binding.sequence == sequence)
      add_key(translator, std::string_view(&binding.code, 1), KeyOrigin::arrow, keys);
}

void hold(KeyTranslator& translator, unsigned char byte) {
  // pending takes 16 bytes, ample for the six of a paste marker. A sequence that outgrows it is
  // given up rather than matched in part.
  if (translator.pending_length == sizeof translator.pending) {
    translator.pending_length = 0;
    translator.discarding = true;
    return;
  }
  translator.pending[translator.pending_length++] = static_cast<char>(byte);
}

// A byte after the held bytes of a sequence; false when it does not belong
// to it and is a key of its own.
bool continue_sequence(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  std::string_view held(translator.pending, translator.pending_length);
  // A single held byte is the ESC itself, and this byte decides what it was. ESC ESC gives one ESC
  // key, and the false return lets the second ESC begin a new sequence.
  if (held.size() == 1) {
    if (byte == '[' || byte == 'O') {
      hold(translator, byte);
      return true;
    }
    translator.pending_length = 0;
    if (byte >= 0x20 && byte <= 0x7E) return true;          // Alt and a key.
    add_key(translator, "\x1b", KeyOrigin::control, keys);  // ESC, then a key of its own.
    return false;
  }
  // Must come before the final byte test: the second "[" (0x5B) would otherwise end the sequence,
  // and the "A" after it would appear as typed text.
  if (held == "\x1b[" && byte == '[') {  // Linux console F1-F5: ESC [ [ A.
    hold(translator, byte);
    return true;
  }
  if (byte >= 0x20 && byte <= 0x3F) {  // Parameters and intermediates.
    hold(translator, byte);
    return true;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    hold(translator, byte);
    complete(translator, keys);
    return true;
  }
  translator.pending_length = 0;  // Broken off by a control: dropped.
  return false;
}

// A byte of text: single, or part of a UTF-8 character or Shift-JIS pair.
void feed_text_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  // Shift-JIS trail bytes overlap ASCII letters, so "A" after a lead byte belongs to the pair,
  // while in UTF-8 it breaks the character off.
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
  translator.char_length = 0;  // A character broken off gives nothing.
  // 0x80 to 0xC1 and 0xF5 to 0xFF cannot begin a UTF-8 character, so on their own they give no
  // key.
  bool begins_pair = translator.from_utf8 ? byte >= 0xC2 && byte <= 0xF4 : is_sjis_lead(byte);
  if (begins_pair) {
    translator.character[translator.char_length++] = static_cast<char>(byte);
  } else if (!translator.from_utf8 || byte < 0x80) {
    char single = static_cast<char>(byte);
    add_key(translator, std::string_view(&single, 1), byte < 0x20 ? KeyOrigin::control : KeyOrigin::typed,
            keys);
  }
}

}  // namespace

void start_key_translator(KeyTranslator& translator, bool from_utf8) {
  translator = KeyTranslator{};
  translator.from_utf8 = from_utf8;
}

void feed_key_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  // Parameter bytes of the over-long sequence are swallowed, and one final byte ends it. Any other
  // byte, such as a control, also ends it but is then handled as usual.
  if (translator.discarding) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    translator.discarding = false;
    if (byte >= 0x40 && byte <= 0x7E) return;
  }
  if (translator.pending_length > 0 && continue_sequence(translator, byte, keys)) return;
  if (byte == static_cast<unsigned char>(escape)) {
    translator.char_length = 0;
    hold(translator, byte);
  } else if (byte == 0x7F) {
    add_key(translator, std::string_view(&backspace, 1), KeyOrigin::typed, keys);
  } else {
    feed_text_byte(translator, byte, keys);
  }
}

// Skips the escape handling, so ESC comes out as a plain control key and 0x7F is not turned into
// BackSpace.
void feed_plain_byte(KeyTranslator& translator, unsigned char byte, KeyQueue& keys) {
  feed_text_byte(translator, byte, keys);
}

void key_timeout(KeyTranslator& translator, KeyQueue& keys) {
  // A length of 1 can only be a lone ESC. in_paste is left alone, so a paste that arrives with
  // pauses stays a paste.
  if (translator.pending_length == 1) add_key(translator, "\x1b", KeyOrigin::control, keys);
  translator.pending_length = 0;
  translator.discarding = false;
  translator.char_length = 0;
}

bool key_sequence_pending(const KeyTranslator& translator) {
  return translator.pending_length > 0 || translator.discarding || translator.char_length > 0;
}
