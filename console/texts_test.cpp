// Every program text held against its wording, typed here in UTF-8 apart
// from base/texts.def and compared with the built CP932 bytes, so a typo
// in either shows. A text added to texts.def without a row here fails.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/unit_support.h"
#include "texts.h"

namespace {

// One expected text. The name must match its entry in texts::all exactly, and utf8 stays UTF-8
// until the comparison converts it with cp932.
struct Wording {
  std::string name;
  std::string utf8;
};

std::vector<Wording> start_up_wording() {
  return {
      {"usage_1", "[ 使い方 ]"},
      {"usage_2", "  vusk <オプション> <設定ファイル名>"},
      {"usage_4", "[ オプション ]"},
      {"usage_5", "  -?    : このメッセージの表示"},
      {"usage_6", "  -C    : コマンドラインモード"},
      {"usage_7", "  -Lxxx : xxx のログからボードリスト作成"},
      {"usage_8", "  -X    : xscript を検出しない"},
      {"tool_config_updating", "VUSK.CFG の更新を行います."},
      {"tool_config_not_found", "VUSK.CFG が見つかりませんでした."},
      {"terminal_config_not_found", "HVQ.CFG は見つかりませんでした."},
      {"settings_name_too_long", "\aError: 設定ファイル名が長すぎます."},
      {"log_name_too_long", "\aError: ログファイル名が長すぎます."},
      {"save_refused_foreign_link",
       "他のユーザーのシンボリックリンクを経由するため、書き込みを中止しました."},
      {"save_refused_foreign_file", "他のユーザーのファイルのため、書き込みを中止しました."},
      {"save_refused_read_only", "読み込み専用のファイルのため、書き込みを中止しました."},
      {"save_refused_foreign_variant",
       "大文字・小文字だけが異なる他のユーザーのファイルがあるため、書き込みを中止しました."},
      {"save_refused_not_a_file",
       "通常のファイルではない (FIFO、ソケットまたはデバイスの) ため、書き込みを中止しました."},
      {"save_failed_directory_sync",
       "ディレクトリをディスクに書き込めなかったため、保存は確かではありません."},
      {"read_refused_foreign_file",
       "他のユーザーが書き込めるディレクトリにある他のユーザーのファイルのため、読み込みませんでした."},
      {"save_refused_name_appeared", "保存中に同じ名前のファイルが現れたため、書き込みを中止しました."},
      {"name_refused_nul", "名前に NUL 文字 (0x00) があるため、使いませんでした."},
      {"current_directory_unnamed",
       "カレントディレクトリに名前がないため (削除されたか、深すぎます)、相対パスは使えません."},
      {"link_refused_hard_links",
       "複数のハードリンクを持つシンボリックリンクを経由するため、使いませんでした."},
      {"system_error_1", "原因: システムのエラー "},
      {"system_error_2", "."},
      {"file_described_1", "ファイル "},
      {"file_described_2", " はホストの "},
      {"file_described_3", " です."},
      {"drive_unmapped_1", "ドライブ "},
      {"drive_unmapped_2", " は割り当てられていません (環境変数 VUSK_DRIVE_"},
      {"drive_unmapped_3", " で割り当てます)."},
      {"drive_no_directory_1", "環境変数 VUSK_DRIVE_"},
      {"drive_no_directory_2", " の "},
      {"drive_no_directory_3", " はディレクトリではありません."},
      {"drive_foreign_1", "環境変数 VUSK_DRIVE_"},
      {"drive_foreign_2", " の "},
      {"drive_foreign_3", " は他のユーザーのもの (またはそのリンクを経由) なので使いません."},
      {"current_directory_not_found", "\aError: --cd のディレクトリが見つかりません."},
      {"image_file_described_1", "ファイル "},
      {"image_file_described_2", " はディスクイメージ "},
      {"image_file_described_3", " の中の "},
      {"image_file_described_4", " です."},
      {"image_reason", "ディスクイメージ: "},
      {"drive_unknown_1", "ドライブ "},
      {"drive_unknown_2", " は使えません (C: \uFF5E Z: が使えます)."},
      {"tool_config_cannot_open", "\aError: VUSK.CFG をオープン出来ません."},
      {"tool_config_reading", "VUSK.CFG の読み込み : \""},
      {"tool_config_cannot_read", "\aVUSK.CFG を読み込めません."},
      {"tool_config_writing", "VUSK.CFG の書き込み : \""},
      {"ask_intro", "VUSK.CFG 作成のため、次の質問にお答え下さい."},
      {"ask_machine", "使用機種は？  (1) PC98/EPSON  (2) DOS/V"},
      {"ask_machine_answer", "機種: "},
      {"ask_key_left", "左矢印キーを押して下さい."},
      {"ask_key_right", "右矢印キーを押して下さい."},
      {"ask_key_up", "上矢印キーを押して下さい."},
      {"ask_key_down", "下矢印キーを押して下さい."},
      {"ask_key_code", "キーコード: "},
      {"terminal_config_cannot_open_tail", " をオープン出来ません."},
      {"terminal_config_reading", "HVQ.CFG の読み込み : \""},
      {"terminal_config_cannot_read", "\aHVQ.CFG を読み込めません."},
  };
}

std::vector<Wording> file_wording() {
  // The rows ending in an open quote have the shape of a begin_progress label, which gets the name
  // and the closing quote added behind it: "ログ内容の読み込み : \"" with the name a.log shows as ログ内容の読み込み
  // : "a.log" ... Wait. A closing quote added here would appear twice.
  return {
      {"new_memo_during", "自動運転中です by Vusk"},
      {"new_memo_after", "どうも\uFF5E (^^)/~"},
      {"settings_cannot_open", "\aError: 設定ファイルソースを読み込めません."},
      {"settings_reading", "設定内容の読み込み : \""},
      {"settings_cannot_read", "\a設定ファイルソースを読み込めません."},
      {"settings_not_a_settings_file", "\a設定ファイルではありません."},
      {"settings_cannot_write", "\a設定結果を書き込めません."},
      {"look_for_the_cause", "原因がどこかにないか調べて下さい."},
      {"settings_writing", "設定内容の書き込み : \""},
      {"binary_macro_header", "\uFF28zVarno Macro Binary Code"},
      {"binary_macro_creating", "設定ファイルの作成 : \""},
      {"binary_macro_cannot_create", "\a設定ファイルを作成出来ません."},
      {"log_cannot_open", "\aError: ログを読み込めません."},
      {"log_reading", "ログ内容の読み込み : \""},
      {"log_cannot_read", "\aログを読み込めません."},
      {"too_many_boards", "\aボード数が多すぎます."},
      {"keyboard_closed", "\aError: キー入力が終わりました (標準入力が閉じられています)."},
      {"editor_screen_too_small", "\aError: 画面が小さすぎます (80桁×24行以上が必要です)."},
      {"editor_needs_terminal",
       "\aError: 標準出力が端末ではないため、設定画面を表示出来ません (画面なしの実行は -C)."},
  };
}

// The message lines as "n blanks + text + n blanks".
std::vector<Wording> message_wording() {
  // Each message_ row comes to 56 bytes in CP932, the bell not counted: message_2_end_question has
  // 14 blanks, 20 bytes for ten double-byte characters, 13 for " ( Yes / No )" and 9 blanks.
  // Rewording a row means recounting its trailing blanks. The input_hint pieces depend on their
  // order instead: the first turns on white reverse, the second switches to yellow, and the third
  // returns to white and then to normal attributes. input_prompt ends by saving the cursor
  // position just behind the prompt.
  return {
      {"message_1_line_1", blanks(8) + "[↑][↓][8][2]: 移動  [←][→][4][6]: ページ切替"},
      {"message_1_line_2", blanks(8) + "[RET][SPACE]: 変更  [Q]: 終了" + blanks(19)},
      {"message_2_no_header_line_1", blanks(14) + "設定結果を保存出来ませんが、" + blanks(14)},
      {"message_2_end_question", "\a" + blanks(14) + "設定を終了しますか？ ( Yes / No )" + blanks(9)},
      {"message_3_line_1", "\a" + blanks(14) + "設定結果を保存しますか？ ( Yes / No )" + blanks(5)},
      {"message_6_line_2", blanks(8) + "[RET][SPACE]: 変更  [Q]: 戻る" + blanks(19)},
      {"message_7_line_1", "\a" + blanks(14) + "ボード設定数の上限に達しています." + blanks(9)},
      {"message_7_line_2", blanks(14) + "これより多く設定することは出来ません." + blanks(5)},
      {"message_8_line_1", "\a" + blanks(7) + "ボードリストを作成して下さい." + blanks(20)},
      {"message_11_line_1", blanks(8) + "オートメッセージにしますか？ ( Yes / No )" + blanks(7)},
      {"message_12_line_1", blanks(8) + "[↑][↓][8][2]: 移動  [RET][SPACE]: 追加・変更" + blanks(2)},
      {"message_12_line_2", blanks(8) + "[I]: 挿入  [D]: 削除  [Q]: 戻る" + blanks(17)},
      {"message_13_line_1", blanks(8) + "カーソル位置の設定を削除しますか？ ( Yes / No )" + blanks(1)},
      {"message_14_line_1", "\a" + blanks(14) + "外部マクロ設定数の上限に達しています." + blanks(5)},
      {"input_hint_begin", "    \x1b[37;7m [ 半角 "},
      {"input_hint_middle", " 文字までで、\x1b[33;7m"},
      {"input_hint_end", "\x1b[37;7mを入力してください。] \x1b[m"},
      {"input_prompt", "    入力 >\x1b[s"},
  };
}

std::vector<Wording> item_name_wording() {
  // The position in this array is the item number less one: the first entry is item_name_1, the
  // last item_name_35. An entry inserted in the middle renumbers all that follow it, so texts.def
  // has to shift in the same way.
  const char* names[] = {"ログファイル名ヘッダ  (必須)",
                         "テキストディレクトリ  (必須)",
                         "処理中のメモの内容",
                         "処理後のメモの内容",
                         "メール自動受信 (Text&Binary)",
                         "メール受信後削除",
                         "メッセージボード未読処理",
                         "ファイルボード新規検索",
                         "FreePost記録処理",
                         "アクセスログを記録",
                         "オートログイン",
                         "オートログオフ",
                         "ログオフ待機時のログクローズ",
                         "ボードリストの作成・更新",
                         "巡回ボード設定 (要BoardList)",
                         "ユーザーリストの記録",
                         "プロフィールの記録",
                         "転送処理ファイル名",
                         "Simfile の処理",
                         "Genfile の処理",
                         "Padfile の処理",
                         "Txtfile の処理",
                         "バックログ記録の禁止",
                         "処理中の画面表示を停止",
                         "アクセス毎ログ",
                         "受信メールを分割記録",
                         "ファイル新規検索を分割記録",
                         "FreePostを分割記録",
                         "アクセスログを分割記録",
                         "電報の自動返信処理",
                         "リバース接続",
                         "外部マクロ起動",
                         "終了時に他のマクロに移行",
                         "アップロードプロトコル",
                         "ダウンロードプロトコル"};
  std::vector<Wording> rows;
  // The bound has to equal the number of entries in names. A larger one reads past the array; a
  // smaller one leaves the last names without a row, and EveryTextHasItsWording then reports their
  // texts.
  for (int item = 1; item <= 35; ++item) {
    rows.push_back({"item_name_" + std::to_string(item), names[item - 1]});
  }
  return rows;
}

std::vector<Wording> editor_value_wording() {
  return {
      {"auto_message_value", "-- オートメッセージ --"},
      {"flag_on", "する\u3000"},
      {"flag_off", "しない"},
      {"patrol_on", "検索する\u3000"},
      {"patrol_off", "検索しない"},
      {"transfer_file_automatic", "自動判別"},
      {"label_log_header", "ログファイル名ヘッダ"},
      {"label_text_directory", "テキストディレクトリ"},
      {"label_memo_during", "処理中のメモ"},
      {"label_memo_after", "処理後のメモ"},
      {"label_transfer_file", "転送処理ファイル名"},
      {"label_reply_message", "返信電報メッセージ"},
      {"label_reverse_id", "\uFF29\uFF24"},
      {"label_reverse_password", "パスワード"},
      {"label_next_macro", "マクロ実行ファイル名"},
      {"label_macro_file", "マクロファイル名"},
      {"external_macro_line", blanks(12) + "[ 外部マクロ "},
  };
}

// Joins the tables without dropping repeated names, so that EveryWordingNamesOneText can still
// find them.
std::vector<Wording> every_wording() {
  std::vector<Wording> rows;
  // A new table function must be listed here and have the same signature as the others, or its
  // rows take no part in either test.
  for (auto part :
       {start_up_wording, file_wording, message_wording, item_name_wording, editor_value_wording}) {
    // Each part() result is a temporary that lasts until its loop ends, so its rows can be moved
    // out instead of copied.
    for (Wording& row : part()) rows.push_back(std::move(row));
  }
  return rows;
}

// The pointer leads into rows and holds only while that vector lives unchanged. The first match
// wins, so a second row of the same name would never be compared; the uniqueness check below
// covers that case.
const Wording* wording_of(const std::vector<Wording>& rows, std::string_view name) {
  for (const Wording& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Goes from the program's texts to the table, which catches a text without a row as well as
// differing bytes.
TEST(TextsTest, EveryTextHasItsWording) {
  // Kept in a variable because wording_of hands back pointers into it.
  std::vector<Wording> rows = every_wording();
  for (const texts::NamedText& text : texts::all) {
    const Wording* row = wording_of(rows, text.name);
    if (row == nullptr) {
      ADD_FAILURE() << text.name << " has no wording in this table";
      // Skips the comparison, which would dereference null, and goes on, so one run lists every
      // text that lacks a row.
      continue;
    }
    EXPECT_BYTES(cp932(row->utf8), text.bytes) << text.name;
  }
}

// Goes the other way, from the table to the texts: a row left behind after its text was renamed or
// removed fails here. It also finds names used twice on either side.
TEST(TextsTest, EveryWordingNamesOneText) {
  std::set<std::string_view> names;
  for (const texts::NamedText& text : texts::all) {
    EXPECT_TRUE(names.insert(text.name).second) << text.name << " twice in texts.def";
  }
  // Holds views into the rows of the temporary vector below, which lives exactly as long as the
  // loop; they must not be read after it.
  std::set<std::string_view> seen;
  for (const Wording& row : every_wording()) {
    EXPECT_TRUE(names.count(row.name)) << row.name << " is no text of texts.def";
    // insert answers false in second when the name is already there, so the repeated row is the
    // one reported.
    EXPECT_TRUE(seen.insert(row.name).second) << row.name << " twice in this table";
  }
}

}  // namespace
