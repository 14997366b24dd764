#pragma once
// The machine kinds VUSK.CFG names: the console and the editor behave by it.
#include <cstdint>

enum class MachineKind : std::uint8_t { pc98 = 0, dos_v = 1 };
