// Any $z value: flags stay 0/1, protocols stay valid, and the codes that a
// record gives are read back to the same flags and protocols.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "hosts/scripted/scripted_host.h"
#include "settings/option_codes.h"
#include "settings/settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reset_scripted_host();
  reset_settings();
  std::string_view value(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  parse_option_codes(value, size % 2 == 1);
  check_settings_invariants(true);

  SettingsRecord parsed = settings;
  LineText codes = build_option_codes();
  reset_settings();
  parse_option_codes(codes.view(), false);
  require(std::memcmp(parsed.item_flags, settings.item_flags, sizeof parsed.item_flags) == 0,
          "option codes give back the same flags");
  require(parsed.auto_message == settings.auto_message, "option codes give back auto_message");
  require(parsed.upload_protocol == settings.upload_protocol, "same upload protocol");
  require(parsed.download_protocol == settings.download_protocol, "same download protocol");
  return 0;
}
