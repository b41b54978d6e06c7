#pragma once
// Direction classes of characters: right-to-left (the Arabic and Hebrew script blocks), left-to-right
// (letters and numbers) and neutral (everything else).
#include <cstdint>
#include <span>
#include <vector>

namespace client::bidi {

enum class Dir : uint8_t { Rtl = 0, Ltr = 1, Neutral = 2 };

// True inside the eight Arabic ranges (the two digit blocks lie outside them) and the two Hebrew
// ones (letters and points, presentation forms).
constexpr bool is_rtl_char(char32_t c) {
  const uint32_t u = c;
  return static_cast<bool>(static_cast<unsigned>(u - 0x0590u < 0x70u) | static_cast<unsigned>(u - 0xFB1Du < 0x33u) |
                           static_cast<unsigned>(u - 0x0600u < 0x60u) | static_cast<unsigned>(u - 0x066Au < 0x86u) |
                           static_cast<unsigned>(u - 0x06FAu < 0x06u) | static_cast<unsigned>(u - 0x0750u < 0x30u) |
                           static_cast<unsigned>(u - 0x08A0u < 0x60u) | static_cast<unsigned>(u - 0xFB50u < 0x2B0u) |
                           static_cast<unsigned>(u - 0xFE70u < 0x90u) |
                           static_cast<unsigned>((u & ~0x3Fu) == 0x10EC0u));
}

// Alphabetic (the derived property) or a number of category Nd, Nl or No; asked of the Unicode
// tables only from U+00AA on.
bool is_alphanumeric(char32_t c);
// Alphabetic alone (digits are not), as the base direction of a line reads it.
bool is_alphabetic(char32_t c);

Dir dir_of(char32_t c);

// Appends dir_of of every character of the line to out; the caller reserves room for the line.
void append_dir_classes(std::span<const char32_t> line, std::vector<Dir>& out);

}  // namespace client::bidi
