#pragma once
// The blank-pages dialog's state and its rules, without the toolkit: the count, the paper
// colour (a swatch or typed hex), the position, and the choice the dialog hands back.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shared/pdf/blank_pdf.h"

namespace client::ui::blank_modal {

using shared::pdf::Rgb;

enum class InsertPosition { Prepend, Append };

struct PaletteEntry {
  const char* name;
  Rgb color;
};
inline constexpr std::array<PaletteEntry, 6> kPalette{{{"Pure White", {0xFF, 0xFF, 0xFF}},
                                                       {"Warm Ivory", {0xFD, 0xFB, 0xF7}},
                                                       {"Acoustic Cream", {0xFA, 0xF6, 0xEE}},
                                                       {"Parchment", {0xF4, 0xEC, 0xD8}},
                                                       {"Stage Dark", {0x1A, 0x16, 0x13}},
                                                       {"Deep Ink", {0x12, 0x0F, 0x0C}}}};

inline constexpr const char* kHexError = "That is not a colour — try #F4ECD8.";

bool on_palette(Rgb color);

struct BlankModalState {
  std::string hex_input;
  std::optional<std::string> hex_error;
  uint64_t page_count = 1;
  bool custom = true;
  std::optional<InsertPosition> placement;  // none: a new score
  Rgb color;

  static BlankModalState create(Rgb color);
  static BlankModalState insert(Rgb color);

  void step(int64_t delta);
  void set_page_count(uint64_t n);
  void choose_swatch(Rgb c);
  void choose_custom(std::string text);
  const std::optional<InsertPosition>& position() const { return placement; }
  std::string title() const;
  std::string confirm_label() const;

 private:
  explicit BlankModalState(Rgb c);
};

struct BlankModalChoice {
  struct Cancel {};
  struct Confirm {
    Rgb color;
    std::optional<InsertPosition> placement;
    uint64_t page_count = 1;
  };
  std::variant<Cancel, Confirm> value;
};

// The count field's text: trimmed, an optional "+", decimal digits; anything else (or beyond 64
// bits) reads as 1.
uint64_t read_page_count_text(std::string_view text);

}  // namespace client::ui::blank_modal
