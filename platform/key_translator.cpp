#include "platform/key_translator.h"

#include <string_view>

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

constexpr char escape = '\x1b';
constexpr char backspace = 0x08;

void complete(KeyTranslator& translator, std::string& keys) {
  std::string_view sequence(translator.pending, translator.pending_length);
  translator.pending_length = 0;
  for (const KeyBinding& binding : arrow_keys)
    if (binding.sequence == sequence) keys += binding.code;
}

void hold(KeyTranslator& translator, unsigned char byte) {
  if (translator.pending_length == sizeof translator.pending) {
    translator.pending_length = 0;
    translator.discarding = true;
    return;
  }
  translator.pending[translator.pending_length++] = static_cast<char>(byte);
}

// A byte after the held bytes of a sequence; false when it does not belong
// to it and is a key of its own.
bool continue_sequence(KeyTranslator& translator, unsigned char byte, std::string& keys) {
  std::string_view held(translator.pending, translator.pending_length);
  if (held.size() == 1) {
    if (byte == '[' || byte == 'O') {
      hold(translator, byte);
      return true;
    }
    translator.pending_length = 0;
    if (byte >= 0x20 && byte <= 0x7E) return true;  // Alt and a key.
    keys += escape;  // ESC, then a key of its own (ESC again, RET, ...).
    return false;
  }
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

}  // namespace

void feed_key_byte(KeyTranslator& translator, unsigned char byte, std::string& keys) {
  if (translator.discarding) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    translator.discarding = false;
    if (byte >= 0x40 && byte <= 0x7E) return;
  }
  if (translator.pending_length > 0 && continue_sequence(translator, byte, keys)) return;
  if (byte == static_cast<unsigned char>(escape)) hold(translator, byte);
  else if (byte == 0x7F) keys += backspace;
  else keys += static_cast<char>(byte);
}

void key_timeout(KeyTranslator& translator, std::string& keys) {
  if (translator.pending_length == 1) keys += escape;
  translator.pending_length = 0;
  translator.discarding = false;
}

bool key_sequence_pending(const KeyTranslator& translator) {
  return translator.pending_length > 0 || translator.discarding;
}
