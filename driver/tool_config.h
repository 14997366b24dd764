#pragma once
// VUSK.CFG: machine kind and the key codes of the four arrow keys.
#include <cstdint>
#include <string_view>

#include "base/bounded_text.h"
#include "base/machine_kind.h"
#include "editor/prompt.h"

// What VUSK.CFG holds. The driver hands its parts to the rooms that use
// them: the machine kind to the console, the arrow keys to the editor.
struct ToolConfig {
  Text<4> version;  // From the file's marker line; the current one is "2.7".
  MachineKind machine = MachineKind::pc98;
  std::uint16_t key_left = 8;  // Key codes as read_key_code returns them.
  std::uint16_t key_right = 12;
  std::uint16_t key_up = 11;
  std::uint16_t key_down = 10;
};

extern ToolConfig tool_config;

// Hands tool_config to the console and the editor.
void use_tool_config();

void read_tool_config(std::string_view path);
// Writes VUSK.CFG at path; when it cannot be created there and a second
// path is given, there instead (its directory made, private, if missing).
// Fatal when neither can be created.
void write_tool_config(std::string_view path, std::string_view second_path = {});
void ask_tool_config();
