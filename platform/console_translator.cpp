/*
 * Turns the bytes a program writes for a PC-98 console into what a terminal obeys, with text as
 * UTF-8 or as checked CP932. translate_console hands bytes singly to feed, which holds an
 * unfinished double-byte character or escape sequence in the translator, so either may be split
 * between calls. A finished CSI sequence is sent as it is or rewritten. start_console_translator
 * clears this state and picks the encoding; finish_console settles what is still held at the end.
 */
#include "platform/console_translator.h"

#include "platform/charset.h"

namespace {

constexpr char escape = '\x1b';

struct SequenceRewrite {
  std::string_view from;
  std::string_view to;
};

// Only a whole sequence matches: ESC[2J gains ESC[H, which homes the cursor, while ESC[1;2J passes
// unchanged.
constexpr SequenceRewrite rewrites[] = {
    {"\x1b[>5h", "\x1b[?25l"},
    {"\x1b[>5l", "\x1b[?25h"},
    {"\x1b[2J", "\x1b[2J\x1b[H"},
    {"\x1b[s", "\x1b" "7"},
    {"\x1b[u", "\x1b" "8"},
};

bool is_cp932_lead(unsigned char byte) { return cp932_char_length(byte) == 2; }

bool is_cp932_trail(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC); }

// The controls the PC-98 console obeys in text and a terminal does too.
bool is_passing_control(unsigned char byte) { return byte >= 0x07 && byte <= 0x0D; }

void placeholder(const ConsoleTranslator& translator, std::string& out) {
  out += translator.to_utf8 ? "\xEF\xBF\xBD" : "?";
}

void text_char(ConsoleTranslator& translator, std::string_view character, std::string& out) {
  if (translator.to_utf8) {
    if (!append_cp932_char_as_utf8(character, out)) placeholder(translator, out);
    return;
  }
  // The converted text is thrown away; the conversion only tests that the character exists before
  // its original bytes are sent.
  std::string checked;
  if (append_cp932_char_as_utf8(character, checked)) out += character;
  else placeholder(translator, out);
}

void complete_csi(ConsoleTranslator& translator, std::string_view sequence, std::string& out) {
  std::string_view sent = sequence;
  for (const SequenceRewrite& rewrite : rewrites)
    if (rewrite.from == sequence) sent = rewrite.to;
  // Tests the rewritten form, so ESC[>5h and ESC[?25l both mark the cursor hidden.
  if (sent == "\x1b[?25l") translator.cursor_hidden = true;
  if (sent == "\x1b[?25h") translator.cursor_hidden = false;
  out += sent;
}

void hold(ConsoleTranslator& translator, unsigned char byte) {
  translator.pending[translator.pending_length++] = static_cast<char>(byte);
}

// A byte after the bytes held so far; false when it does not continue them,
// so that the held bytes are given up and the byte starts afresh.
bool continue_pending(ConsoleTranslator& translator, unsigned char byte, std::string& out) {
  std::string_view held(translator.pending, translator.pending_length);
  if (held[0] != escape) {  // A lead byte.
    // Only the length is reset; the bytes stay in pending, so held remains readable below. After
    // lead 0x83, a line feed gives a placeholder and then, through the false result, the line feed
    // itself.
    translator.pending_length = 0;
    if (!is_cp932_trail(byte)) {
      placeholder(translator, out);
      return false;
    }
    char pair[2] = {held[0], static_cast<char>(byte)};
    text_char(translator, std::string_view(pair, 2), out);
    return true;
  }
  bool csi = held.size() >= 2 && held[1] == '[';
  if (held.size() == 1) {
    if (byte == '[' || (byte >= 0x20 && byte <= 0x2F)) {
      hold(translator, byte);
    } else if (byte >= 0x30 && byte <= 0x7E) {
      translator.pending_length = 0;
      // P, X, ], ^ and _ open control strings, in which a terminal would swallow the text that
      // follows.
      bool dropped = byte == '0' || byte == '1' || byte == 'P' || byte == 'X' || byte == ']' ||
                     byte == '^' || byte == '_';
      if (!dropped) {
        out += escape;
        out += static_cast<char>(byte);
      }
    } else {
      translator.pending_length = 0;
      return false;
    }
    return true;
  }
  bool more = csi ? (byte >= 0x20 && byte <= 0x3F) : (byte >= 0x20 && byte <= 0x2F);
  bool last = csi ? (byte >= 0x40 && byte <= 0x7E) : (byte >= 0x30 && byte <= 0x7E);
  if (more) {
    // The last slot is kept for the final byte. A longer sequence is dropped whole: discarding
    // makes feed skip the rest of it.
    if (translator.pending_length + 1 == sizeof translator.pending) {  // Room for the final byte.
      translator.pending_length = 0;
      translator.discarding = true;
    } else {
      hold(translator, byte);
    }
    return true;
  }
  if (!last) {
    translator.pending_length = 0;
    return false;
  }
  hold(translator, byte);
  translator.pending_length = 0;
  // The view was taken before the final byte was held, hence the one added to its size.
  if (csi) complete_csi(translator, std::string_view(translator.pending, held.size() + 1), out);
  return true;  // A designation (ESC ( x) is dropped.
}

void feed(ConsoleTranslator& translator, unsigned char byte, std::string& out) {
  if (translator.discarding) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    translator.discarding = false;
    // The final byte belongs to the discarded sequence and goes with it; a byte outside both
    // ranges is handled as fresh input.
    if (byte >= 0x40 && byte <= 0x7E) return;
  }
  if (translator.pending_length > 0 && continue_pending(translator, byte, out)) return;
  if (byte == static_cast<unsigned char>(escape) || is_cp932_lead(byte)) {
    hold(translator, byte);
  } else if (byte >= 0x20 && byte < 0x7F) {
    out += static_cast<char>(byte);
  } else if (is_passing_control(byte)) {
    out += static_cast<char>(byte);
  } else if (byte >= 0xA1 && byte <= 0xDF) {
    char single = static_cast<char>(byte);
    text_char(translator, std::string_view(&single, 1), out);
  } else {
    placeholder(translator, out);
  }
}

}  // namespace

void start_console_translator(ConsoleTranslator& translator, bool to_utf8) {
  translator = ConsoleTranslator{};
  translator.to_utf8 = to_utf8;
}

void translate_console(ConsoleTranslator& translator, std::string_view bytes, std::string& out) {
  for (char c : bytes) feed(translator, static_cast<unsigned char>(c), out);
}

void finish_console(ConsoleTranslator& translator, std::string& out) {
  // A lone lead byte shows as a placeholder, but an unfinished escape sequence leaves no trace.
  if (translator.pending_length > 0 && translator.pending[0] != escape) placeholder(translator, out);
  translator.pending_length = 0;
  translator.discarding = false;
}
