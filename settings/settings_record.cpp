/*
 * Holds the settings record and its defaults; reset_settings goes first, since apply_new_settings
 * changes just a few fields.
 */
#include "settings/settings_record.h"

#include "texts.h"

SettingsRecord settings;

void reset_settings() {
  settings = SettingsRecord{};
  // A blank record names no protocol.
  settings.download_protocol.assign(protocol_ymodem);
  settings.upload_protocol.assign(protocol_ymodem);
}

void apply_new_settings() {
  settings.item_flags[7] = 1;
  settings.item_flags[11] = 1;
  settings.memo_during.assign(texts::new_memo_during);
  settings.memo_after.assign(texts::new_memo_after);
  settings.reply_message.clear();
}
