// The patrol board list: the board table 16 boards to a page, each with its
// patrol mark, which the user turns on and off (at most 100 marks).
#include <algorithm>

#include "console/console.h"
#include "editor/settings_pages.h"
#include "terminal/keyboard.h"
#include "settings/settings_record.h"
#include "texts.h"

namespace {

constexpr int boards_per_page = 16;
constexpr int patrol_limit = 100;
constexpr int top_row = 3;
constexpr int mark_column = 53;
constexpr std::size_t board_name_width = 48;

// One visit of the list; nothing of it outlives the call.
struct BoardPage {
  int first = 1;  // Board on the top line: 1, 17, 33, ...
  int last = 1;   // Board on the bottom line.
  int row = top_row;
  bool warning = false;  // The limit message stands in the prompt area.
};

int board_total() { return std::min<int>(settings.board_count, board_slots); }

int current_board(const BoardPage& page) { return page.first + page.row - top_row; }

int bottom_row(const BoardPage& page) { return page.last - page.first + top_row; }

std::string_view patrol_text(bool mark) { return mark ? texts::patrol_on : texts::patrol_off; }

void show_mark(const BoardPage& page, bool highlighted) {
  move_cursor(mark_column, page.row);
  if (highlighted) write_text("\x1b[7m");
  write_text(patrol_text(settings.board_patrol[current_board(page)]));
  write_text("\x1b[m");
}

// A board without a name still gets its line, so that the rows stay one
// per board and every mark beside its own board.
void write_board_line(int board) {
  LineText line(" ");
  std::string_view name = settings.boards[board].view().substr(0, board_name_width);
  line.append(screen_safe(name));
  line.append(blank_run(board_name_width - name.size()));
  line.append(" : ");
  line.append(patrol_text(settings.board_patrol[board]));
  write_line(line);
}

void draw_board_page(const BoardPage& page) {
  move_cursor(1, top_row);
  clear_screen(0);
  move_cursor(1, top_row);
  for (int board = page.first; board <= page.last; ++board) write_board_line(board);
  show_message(board_list_help);
}

void open_page(BoardPage& page, int first) {
  page.first = first;
  page.last = std::min(first + boards_per_page - 1, board_total());
  draw_board_page(page);
  page.row = top_row;
  show_mark(page, true);
}

void toggle_mark(BoardPage& page) {
  bool& mark = settings.board_patrol[current_board(page)];
  if (mark) {
    mark = false;
    --settings.patrol_count;
  } else if (settings.patrol_count < patrol_limit) {
    mark = true;
    ++settings.patrol_count;
  } else {
    show_message(board_list_limit);
    page.warning = true;
  }
  show_mark(page, true);
}

}  // namespace

PageExit edit_patrol_boards(bool start_at_first_page) {
  int total = board_total();
  if (total < 1) return page_quit;  // Nothing to list; the ring never asks.
  BoardPage page;
  open_page(page, start_at_first_page ? 1 : (total - 1) / boards_per_page * boards_per_page + 1);
  for (;;) {
    wait_for_key();
    std::uint16_t code = read_key_code();
    if (page.warning) {
      show_message(board_list_help);
      page.warning = false;
    }
    EditorCommand command = key_command(code);
    switch (command) {
      case cmd_up:
      case cmd_down:
        move_highlight(page.row, command, top_row, bottom_row(page), [&page](int row, bool on) {
          page.row = row;
          show_mark(page, on);
        });
        break;
      case cmd_right:
        if (page.last >= total) return page_next;
        open_page(page, page.first + boards_per_page);
        break;
      case cmd_left:
        if (page.first == 1) return page_previous;
        open_page(page, page.first - boards_per_page);
        break;
      case cmd_select:
        toggle_mark(page);
        break;
      case cmd_quit:
        return page_quit;
      default:
        break;
    }
  }
}
