#pragma once
// The terminal device beneath the console and keyboard: the few services
// each real host gives (a POSIX terminal, the browser page's widget).
#include <string>
#include <string_view>

enum class KeyboardMode { cooked, questions, editor };
enum class DeviceEvent { input, timeout, redraw, resized, ended };

// Once, first thing.
void device_start();
// Terminal bytes (UTF-8 and VT sequences); false when the write failed.
bool device_write(std::string_view bytes);
// Waits, without spinning, for key bytes (appended to bytes) or an event;
// timeout_ms -1 waits for ever.
DeviceEvent device_read(int timeout_ms, std::string& bytes);
bool device_size(int& columns, int& rows);
// Raw or cooked keys; bracketed paste is on in editor mode.
void device_set_mode(KeyboardMode mode);
// Ctrl-Z.
void device_suspend();
bool device_speaks_utf8();
