#pragma once
// Writes the binary macro (macro directory + log header + ".MBC").
#include <cstdint>
#include <string_view>

struct MacroImage {
  std::uint8_t buffer[1024];
  std::uint16_t used = 0;  // Bytes of buffer filled, 0 to 1024.
};

// Builds the image and writes it, or ends the program (exit 1).
void write_binary_macro(std::string_view macro_directory);
void put_byte(MacroImage& image, std::uint8_t byte);
void put_word(MacroImage& image, std::uint16_t word);
void put_text(MacroImage& image, std::string_view text);
// The whole image of the current settings record.
void build_binary_macro(MacroImage& image);
