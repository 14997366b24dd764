/*
 * Collects the values of the settings record, the patrol keys, the option codes and the macro list
 * into one ordered table.
 */
#include "settings/macro_variables.h"

#include "settings/option_codes.h"
#include "settings/settings_record.h"
#include "settings/settings_writer.h"

// The row order is the order of the instructions in the .MBC. Keep macro_variable_count equal to
// the rows: with fewer rows, the array would end in entries whose letter is zero.
MacroVariables macro_variables() {
  PatrolKeys keys = patrol_keys();
  return {{
      {'x', settings.log_header.view(), false, false},
      {'y', settings.text_directory.view(), true, false},
      {'z', build_option_codes(), false, false},
      {'A', settings.memo_during.view(), true, false},
      {'B', settings.memo_after.view(), true, false},
      {'C', settings.reply_message.view(), true, false},
      {'W', keys.texts[0], false, false},
      {'X', keys.texts[1], false, false},
      {'Y', keys.texts[2], false, false},
      {'Z', keys.texts[3], false, true},
      {'I', settings.reverse_id.view(), false, false},
      {'P', settings.reverse_password.view(), false, true},
      {'k', settings.transfer_file.view(), false, false},
      {'L', macro_list_text(), false, false},
      {'M', settings.next_macro.view(), false, false},
  }};
}
