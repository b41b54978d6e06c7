#pragma once
// Our own minimal right-to-left shaping: Arabic-script lines become presentation forms in visual
// order, so a strictly left-to-right text layout shows them correctly. No state between calls.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/bidi/direction.h"

namespace client::bidi {

enum class JoiningType : uint8_t { NonJoining, RightJoining, DualJoining, Transparent };

struct Forms {
  char32_t isolated;
  char32_t initial;
  char32_t medial;
  char32_t final;
  bool operator==(const Forms&) const = default;
};

struct CharForms {
  JoiningType type;
  std::optional<Forms> forms;  // none for transparent marks
  bool operator==(const CharForms&) const = default;
};

// The shaping table: none for a code point that is not a shaping letter or mark.
std::optional<CharForms> char_forms(char32_t c);

// True when some character of the text is right-to-left; one scan, no allocation.
bool contains_rtl(std::string_view text);

// None when the text holds no right-to-left character (the caller keeps its text); otherwise the
// text with every line that holds one shaped and reordered, the other lines copied.
std::optional<std::string> bidi_reshape(std::string_view text);
// The text as a left-to-right layout shows it: bidi_reshape's result, or the text unchanged.
std::string shaped_text(std::string_view text);

// Where a code point of the shaped text comes from: the first code point of the input it shows
// (counted over the whole input, "\n" included), how many it shows (2 for a lam-alef ligature)
// and whether it was laid out right to left.
struct SourceSpan {
  uint32_t first = 0;
  uint8_t count = 1;
  bool rtl = false;
  bool operator==(const SourceSpan&) const = default;
};
struct MappedText {
  std::string text;
  std::vector<SourceSpan> spans;  // one per code point of text
};
// bidi_reshape with the map back to the input (none when it holds no right-to-left character).
std::optional<MappedText> bidi_reshape_mapped(std::string_view text);

// The steps of one line, on code points (logical order in, visual order out).
void shape_joining(std::span<const char32_t> line, std::vector<char32_t>& out);
Dir base_direction(std::span<const char32_t> line);
void reorder_bidi_visual(std::span<const char32_t> shaped, std::vector<char32_t>& out);
// Shapes and reorders one line (no "\n" in it), appending UTF-8 to out.
void reshape_line(std::string_view line, std::string& out);

}  // namespace client::bidi
