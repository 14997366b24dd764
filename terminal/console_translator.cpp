/*
 * Translates the program's output one byte at a time, keeping an unfinished escape sequence or
 * lead byte in the translator so that a write may end anywhere. The feed function first offers a
 * byte to whatever is held, and otherwise sends it as text, holds it as a new beginning or
 * replaces it. Completed characters go through text_char and completed CSI sequences through
 * complete_csi, both of which append to the caller's string. When the stream ends, finish_console
 * settles what is still held.
 */
#include "terminal/console_translator.h"

#include "base/sjis.h"
#include "terminal/charset.h"

namespace {

constexpr char escape = '\x1b';

struct SequenceRewrite {
  std::string_view from;
  std::string_view to;
};

// A sequence must match in full, so ESC [ 02 J is not rewritten. The literals for ESC 7 and ESC 8
// are split because a hex escape would take the digit as part of its number.
constexpr SequenceRewrite rewrites[] = {
    {"\x1b[>5h", "\x1b[?25l"},
    {"\x1b[>5l", "\x1b[?25h"},
    {"\x1b[2J", "\x1b[2J\x1b[H"},
    {"\x1b[s",
     "\x1b"
     "7"},
    {"\x1b[u",
     "\x1b"
     "8"},
};

// The controls the PC-98 console obeys in text and a terminal does too.
bool is_passing_control(unsigned char byte) { return byte >= 0x07 && byte <= 0x0D; }

// CP932 has no code for U+FFFD, so a Shift-JIS terminal gets a question mark.
void placeholder(const ConsoleTranslator& translator, std::string& out) {
  out += translator.to_utf8 ? "\xEF\xBF\xBD" : "?";
}

// The code points of CP932 pairs whose East Asian width is not wide
// (tools/ambiguous_width.py prints this table).
struct CodeRange {
  // Both ends belong to the range.
  char32_t first, last;
};
constexpr CodeRange narrow_candidates[] = {
    {0x00A7, 0x00A8}, {0x00B0, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B6}, {0x00D7, 0x00D7},
    {0x00F7, 0x00F7}, {0x0391, 0x03A1}, {0x03A3, 0x03A9}, {0x03B1, 0x03C1}, {0x03C3, 0x03C9},
    {0x0401, 0x0401}, {0x0410, 0x044F}, {0x0451, 0x0451}, {0x2010, 0x2010}, {0x2015, 0x2015},
    {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2020, 0x2021}, {0x2025, 0x2026}, {0x2030, 0x2030},
    {0x2032, 0x2033}, {0x203B, 0x203B}, {0x2103, 0x2103}, {0x2116, 0x2116}, {0x2121, 0x2121},
    {0x212B, 0x212B}, {0x2160, 0x2169}, {0x2170, 0x2179}, {0x2190, 0x2193}, {0x21D2, 0x21D2},
    {0x21D4, 0x21D4}, {0x2200, 0x2200}, {0x2202, 0x2203}, {0x2207, 0x2208}, {0x220B, 0x220B},
    {0x2211, 0x2211}, {0x221A, 0x221A}, {0x221D, 0x2220}, {0x2225, 0x2225}, {0x2227, 0x222C},
    {0x222E, 0x222E}, {0x2234, 0x2235}, {0x223D, 0x223D}, {0x2252, 0x2252}, {0x2260, 0x2261},
    {0x2266, 0x2267}, {0x226A, 0x226B}, {0x2282, 0x2283}, {0x2286, 0x2287}, {0x22A5, 0x22A5},
    {0x22BF, 0x22BF}, {0x2312, 0x2312}, {0x2460, 0x2473}, {0x2500, 0x2503}, {0x250C, 0x250C},
    {0x250F, 0x2510}, {0x2513, 0x2514}, {0x2517, 0x2518}, {0x251B, 0x251D}, {0x2520, 0x2520},
    {0x2523, 0x2525}, {0x2528, 0x2528}, {0x252B, 0x252C}, {0x252F, 0x2530}, {0x2533, 0x2534},
    {0x2537, 0x2538}, {0x253B, 0x253C}, {0x253F, 0x253F}, {0x2542, 0x2542}, {0x254B, 0x254B},
    {0x25A0, 0x25A1}, {0x25B2, 0x25B3}, {0x25BC, 0x25BD}, {0x25C6, 0x25C7}, {0x25CB, 0x25CB},
    {0x25CE, 0x25CF}, {0x25EF, 0x25EF}, {0x2605, 0x2606}, {0x2640, 0x2640}, {0x2642, 0x2642},
    {0x266A, 0x266A}, {0x266D, 0x266D}, {0x266F, 0x266F}, {0xE000, 0xE757},
};

// Needs exactly one well-formed character, since the length of the view chooses the mask for the
// first byte. E3 81 82 gives 3, then C1, then 3042 in hex.
char32_t code_point_of(std::string_view utf8) {
  unsigned char first = static_cast<unsigned char>(utf8[0]);
  std::size_t length = utf8.size();
  char32_t code = length == 1   ? first
                  : length == 2 ? first & 0x1F
                  : length == 3 ? first & 0x0F
                                : first & 0x07;
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return code;
}

void text_char(ConsoleTranslator& translator, std::string_view character, std::string& out) {
  if (translator.to_utf8) {
    // Earlier text may already be in out, so the width check must look only at what this character
    // adds.
    std::size_t before = out.size();
    if (!append_cp932_char_as_utf8(character, out)) {
      placeholder(translator, out);
    } else if (translator.pad_narrow && character.size() == 2 &&
               pair_may_be_narrow(std::string_view(out).substr(before))) {
      out += ' ';
    }
    return;
  }
  // Converted only to learn whether CP932 maps the character; the original bytes are what is sent.
  std::string checked;
  if (append_cp932_char_as_utf8(character, checked))
    out += character;
  else
    placeholder(translator, out);
}

void complete_csi(ConsoleTranslator& translator, std::string_view sequence, std::string& out) {
  std::string_view sent = sequence;
  if (translator.terminal)
    for (const SequenceRewrite& rewrite : rewrites)
      if (rewrite.from == sequence) sent = rewrite.to;
  // Tested after the rewrite, so on a terminal ESC [ > 5 h and a direct ESC [ ? 25 l both set the
  // flag.
  if (sent == "\x1b[?25l") translator.cursor_hidden = true;
  if (sent == "\x1b[?25h") translator.cursor_hidden = false;
  out += sent;
}

// Has no bounds check: callers add to an empty buffer, after a lone ESC, or where the size test in
// continue_pending has kept room.
void hold(ConsoleTranslator& translator, unsigned char byte) {
  translator.pending[translator.pending_length++] = static_cast<char>(byte);
}

// A byte after the bytes held so far; false when it does not continue them,
// so that the held bytes are given up and the byte starts afresh.
bool continue_pending(ConsoleTranslator& translator, unsigned char byte, std::string& out) {
  // This view stays readable after pending_length is set to 0, because the bytes themselves are
  // not cleared.
  std::string_view held(translator.pending, translator.pending_length);
  if (held[0] != escape) {  // A lead byte.
    translator.pending_length = 0;
    // A wrong trail byte costs only the lead byte: 82 0A gives a placeholder and then the line
    // feed.
    if (!is_sjis_trail(byte)) {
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
      // ESC 0 and ESC 1 are dropped only for a terminal, the string introducers for a pipe or file
      // too. Only the two bytes go; what follows is read as ordinary text.
      bool dropped = ((byte == '0' || byte == '1') && translator.terminal) || byte == 'P' || byte == 'X' ||
                     byte == ']' || byte == '^' || byte == '_';
      if (!dropped) {
        out += escape;
        out += static_cast<char>(byte);
      }
    } else {
      // The held ESC vanishes without a placeholder, so ESC ESC [ A still gives ESC [ A.
      translator.pending_length = 0;
      return false;
    }
    return true;
  }
  // The bounds differ by kind: a 0 continues ESC [ but ends ESC (.
  bool more = csi ? (byte >= 0x20 && byte <= 0x3F) : (byte >= 0x20 && byte <= 0x2F);
  bool last = csi ? (byte >= 0x40 && byte <= 0x7E) : (byte >= 0x30 && byte <= 0x7E);
  if (more) {
    // With 31 of 32 bytes held, another middle byte would leave no place for the final one.
    // Nothing has been sent yet, so no fragment reaches the output.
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
  // The view held was taken before this byte was added, hence the size plus one below.
  hold(translator, byte);
  translator.pending_length = 0;
  if (csi) complete_csi(translator, std::string_view(translator.pending, held.size() + 1), out);
  return true;  // A designation (ESC ( x) is dropped.
}

void feed(ConsoleTranslator& translator, unsigned char byte, std::string& out) {
  if (translator.discarding) {
    // Middle bytes are swallowed and a final byte ends the sequence unseen; another byte, such as
    // a line feed or ESC, ends it too but is then handled normally.
    if (byte >= 0x20 && byte <= 0x3F) return;
    translator.discarding = false;
    if (byte >= 0x40 && byte <= 0x7E) return;
  }
  // Must come before the tests below, since a trail byte can look like ASCII: 83 5C is one pair,
  // not a lead byte and a backslash. On false nothing is held any more, so the byte can start
  // afresh.
  if (translator.pending_length > 0 && continue_pending(translator, byte, out)) return;
  if (byte == static_cast<unsigned char>(escape) || is_sjis_lead(byte)) {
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

// Discards held bytes and also clears pad_narrow, so a caller that wants padding sets it
// afterwards.
void start_console_translator(ConsoleTranslator& translator, bool to_utf8, bool terminal) {
  translator = ConsoleTranslator{};
  translator.to_utf8 = to_utf8;
  translator.terminal = terminal;
}

bool pair_may_be_narrow(std::string_view utf8_character) {
  // code_point_of reads the first byte unconditionally, so an empty view must stop here.
  if (utf8_character.empty()) return false;
  char32_t code = code_point_of(utf8_character);
  for (const CodeRange& range : narrow_candidates)
    if (code >= range.first && code <= range.last) return true;
  return false;
}

// A call ending in 82 sends nothing for that byte; if the next begins with A0, UTF-8 output then
// gets E3 81 82.
void translate_console(ConsoleTranslator& translator, std::string_view bytes, std::string& out) {
  for (char c : bytes) feed(translator, static_cast<unsigned char>(c), out);
}

void finish_console(ConsoleTranslator& translator, std::string& out) {
  if (translator.pending_length > 0 && translator.pending[0] != escape) placeholder(translator, out);
  // cursor_hidden is left alone, so it still tells whether the last cursor control hid the cursor.
  translator.pending_length = 0;
  translator.discarding = false;
}
