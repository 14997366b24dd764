// The option code string: most yes/no settings travel to the auto-pilot as
// two-letter codes in the one macro variable $z, such as "AI BN YY ZY".
#include "settings/option_codes.h"

#include "base/sjis.h"
#include "settings/settings_record.h"

namespace {

// Item 4 stands for auto_message and item 33 for a non-empty next_macro;
// every other item is its yes/no flag.
struct OptionCode {
  std::string_view code;
  int item;
};

// The auto-pilot expects the codes in this order, not in item order.
constexpr OptionCode option_code_table[] = {
    {"AI", 11}, {"OF", 12}, {"TL", 30}, {"CL", 13}, {"RM", 5},  {"DM", 6},  {"BN", 7},
    {"FN", 8},  {"GN", 9},  {"RL", 10}, {"DS", 19}, {"DG", 20}, {"DP", 21}, {"DT", 22},
    {"NR", 23}, {"DF", 24}, {"BL", 14}, {"SS", 15}, {"UL", 16}, {"PF", 17}, {"LM", 26},
    {"LF", 27}, {"LG", 28}, {"LL", 29}, {"AL", 25}, {"MC", 32}, {"OO", 33}, {"AT", 4},
};

struct ProtocolCodes {
  std::string_view name;
  std::string_view download_code;
  std::string_view upload_code;
};

// Also the order in which parsing tries them; plain YMODEM is the fallback.
constexpr ProtocolCodes protocol_table[] = {
    {protocol_ymodem_g, "YG", "ZG"},
    {protocol_zmodem, "YZ", "ZZ"},
    {protocol_mlink, "YM", "ZM"},
    {protocol_ymodem, "YY", "ZY"},
};

bool code_condition(int item) {
  if (item == 4) return settings.auto_message;
  if (item == 33) return !settings.next_macro.empty();
  return settings.item_flags[item] != 0;
}

// Items 14 to 17 start editor-side work, which a command-line run never
// takes from the file.
bool editor_only(int item) { return item >= 14 && item <= 17; }

void append_protocol_code(LineText& codes, std::string_view protocol, bool download) {
  for (const ProtocolCodes& p : protocol_table) {
    if (p.name != protocol) continue;
    codes.push_back(' ');
    codes.append(download ? p.download_code : p.upload_code);
    return;
  }
}

std::string_view protocol_of(std::string_view codes, bool download) {
  for (const ProtocolCodes& p : protocol_table) {
    if (codes.find(download ? p.download_code : p.upload_code) != std::string_view::npos) {
      return p.name;
    }
  }
  return protocol_ymodem;
}

}  // namespace

LineText build_option_codes() {
  LineText codes;
  for (const OptionCode& option : option_code_table) {
    if (!code_condition(option.item)) continue;
    codes.push_back(' ');
    codes.append(option.code);
  }
  append_protocol_code(codes, settings.download_protocol, true);
  append_protocol_code(codes, settings.upload_protocol, false);
  return LineText(codes.view().substr(codes.empty() ? 0 : 1));
}

void parse_option_codes(std::string_view value, bool command_line_mode) {
  LineText upper = upper_text(value);
  std::string_view codes = upper.view();
  for (const OptionCode& option : option_code_table) {
    if (option.item == 33) continue;  // next_macro comes from its own line.
    if (command_line_mode && editor_only(option.item)) continue;
    if (codes.find(option.code) == std::string_view::npos) continue;
    if (option.item == 4)
      settings.auto_message = true;
    else
      settings.item_flags[option.item] = 1;
  }
  settings.download_protocol.assign(protocol_of(codes, true));
  settings.upload_protocol.assign(protocol_of(codes, false));
}
