#include "terminal/line_editor.h"

#include "base/sjis.h"
#include "terminal/screen_model.h"

namespace {

constexpr char key_return = 0x0D;
constexpr char key_backspace = 0x08;
constexpr char key_delete = 0x7F;
constexpr char key_erase_line = 0x15;  // Ctrl-U.

// Bytes of the text left out in front so that its end fits the room,
// never half a pair.
std::size_t hidden_bytes(const LineEditor& editor) {
  std::size_t fits = static_cast<std::size_t>(editor.room - 1);
  std::size_t width = editor.text.size(), first = 0, skipped = 0;
  while (width > fits) {
    width -= editor.char_sizes[first];
    skipped += editor.char_sizes[first++];
  }
  return skipped;
}

void append_shown(const LineEditor& editor, std::string_view bytes, std::string& echo) {
  if (editor.masked)
    echo.append(bytes.size(), '*');
  else
    echo += bytes;
}

// Shows the line after a change from `before` bytes: the new end, or
// blanks over the removed one, when the part shown starts where it did;
// otherwise the whole room again and the cursor after the text.
void draw(LineEditor& editor, std::size_t before, std::string& echo) {
  std::size_t hidden = hidden_bytes(editor);
  std::size_t size = editor.text.size();
  if (hidden == editor.hidden && size >= before) {
    append_shown(editor, editor.text.view().substr(before), echo);
  } else if (hidden == editor.hidden) {
    echo.append(before - size, '\b');
    echo.append(before - size, ' ');
    echo.append(before - size, '\b');
  } else {
    append_cursor_move(echo, editor.column, editor.row);
    std::string_view shown = editor.text.view().substr(hidden);
    append_shown(editor, shown, echo);
    echo.append(static_cast<std::size_t>(editor.room - 1) - shown.size(), ' ');
    append_cursor_move(echo, editor.column + static_cast<int>(shown.size()), editor.row);
  }
  editor.hidden = hidden;
}

// False, taking nothing, when the character would pass the limit.
bool add_text(LineEditor& editor, std::string_view bytes) {
  if (editor.text.size() + bytes.size() > editor.limit) return false;
  editor.text.append(bytes);
  editor.char_sizes[editor.char_count++] = static_cast<std::uint8_t>(bytes.size());
  return true;
}

void remove_last(LineEditor& editor) {
  if (editor.char_count == 0) return;
  editor.text.cut(editor.text.size() - editor.char_sizes[--editor.char_count]);
}

bool is_text(std::string_view bytes) {
  if (bytes.size() == 2) return is_sjis_pair(bytes, 0);
  return static_cast<unsigned char>(bytes[0]) >= 0x20 && bytes[0] != 0x7F;
}

// A pasted key: text until the paste's first line break, or until the
// field is full (one bell).
void take_pasted(LineEditor& editor, const Key& key, std::string& echo) {
  if (key.paste_begins) editor.dropping_paste = false;
  if (editor.dropping_paste) return;
  if (key.bytes == "\r" || key.bytes == "\n") {
    editor.dropping_paste = true;
  } else if (is_text(key.bytes) && !add_text(editor, key.bytes)) {
    echo += '\a';
    editor.dropping_paste = true;
  }
}

}  // namespace

void start_line(LineEditor& editor, bool masked, int column, int row, int width, std::size_t limit) {
  editor = LineEditor{};
  editor.masked = masked;
  editor.limit = limit < LineText::capacity ? limit : LineText::capacity;
  editor.row = row;
  if (column > width - 2) column = width - 2;  // Room for one character and the cursor.
  editor.column = column < 0 ? 0 : column;
  editor.room = width - 1 - editor.column;
}

bool line_take_key(LineEditor& editor, const Key& key, std::string& echo) {
  if (key.bytes.empty()) return false;
  std::size_t before = editor.text.size();
  if (key.origin == KeyOrigin::pasted) {
    take_pasted(editor, key, echo);
  } else if (key.origin == KeyOrigin::arrow) {
    return false;
  } else if (key.bytes[0] == key_return && key.bytes.size() == 1) {
    return true;
  } else if ((key.bytes[0] == key_backspace || key.bytes[0] == key_delete) && key.bytes.size() == 1) {
    remove_last(editor);
  } else if (key.bytes[0] == key_erase_line && key.bytes.size() == 1) {
    editor.text.clear();
    editor.char_count = 0;
    editor.hidden = LineText::capacity;  // Whatever was shown goes.
  } else if (is_text(key.bytes)) {
    if (!add_text(editor, key.bytes)) {
      echo += '\a';
      return false;
    }
  } else {
    return false;  // LF and the other controls: not text.
  }
  draw(editor, before, echo);
  return false;
}
