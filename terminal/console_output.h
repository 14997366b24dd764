#pragma once
// The console seam: the program's own byte stream out. Its portable part is
// the console session (terminal/console_session.cpp); the host only writes
// the bytes to its device.
#include <string_view>

// Writes the program's bytes at once. A failed write is Runtime error 101.
void console_write(std::string_view bytes);
// From now on a write that fails because the reader closed the pipe
// (`vusk --help | head -1`) ends the program with exit_code and no message:
// the reader wanted no more of a text that is only shown.
void end_quietly_on_closed_pipe(int exit_code);
// Columns and rows of the console; false when it is not a terminal.
bool console_size(int& columns, int& rows);
// The smallest console the editor's pages fit on; a smaller window in the
// middle of a session shows the too-small text until it is large enough.
constexpr int editor_minimum_columns = 80;
constexpr int editor_minimum_rows = 24;
