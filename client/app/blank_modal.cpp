/*
 * Keeps the blank-pages dialog's state consistent while the user picks a colour and a page count.
 * Colour changes update the typed text, the custom flag and the error together. Count changes,
 * whether stepped or set, end in set_page_count, which applies the shared limit.
 */
#include "client/app/blank_modal.h"

#include <algorithm>
#include <limits>

namespace client::ui::blank_modal {

namespace pdf = shared::pdf;

bool on_palette(Rgb color) {
  return std::any_of(kPalette.begin(), kPalette.end(), [&](const PaletteEntry& e) { return e.color == color; });
}

// The initialisers read the parameter c, not the member: color is declared last and has no value
// yet when hex_input and custom are set.
BlankModalState::BlankModalState(Rgb c) : hex_input(pdf::to_hex(c)), custom(!on_palette(c)), color(c) {}

BlankModalState BlankModalState::create(Rgb color) { return BlankModalState(color); }

BlankModalState BlankModalState::insert(Rgb color) {
  BlankModalState s(color);
  s.placement = InsertPosition::Append;
  return s;
}

void BlankModalState::step(int64_t delta) {
  // The larger of (count + delta) and 0, without wrapping either way.
  uint64_t n = page_count;
  if (delta < 0) {
    // Adding 1 before negating keeps the lowest int64_t from overflowing. For -3 it gives 2 + 1 =
    // 3, and a count of 2 then goes to 0 before the clamp.
    const uint64_t down = static_cast<uint64_t>(-(delta + 1)) + 1;
    n = down >= n ? 0 : n - down;
  } else {
    const uint64_t up = static_cast<uint64_t>(delta);
    n = up > std::numeric_limits<uint64_t>::max() - n ? std::numeric_limits<uint64_t>::max() : n + up;
  }
  set_page_count(n);
}

void BlankModalState::set_page_count(uint64_t n) { page_count = pdf::clamp_page_count(static_cast<size_t>(n)); }

void BlankModalState::choose_swatch(Rgb c) {
  color = c;
  hex_input = pdf::to_hex(c);
  custom = false;
  hex_error.reset();
}

void BlankModalState::choose_custom(std::string text) {
  custom = true;
  if (auto c = pdf::parse_hex(text)) {
    // The colour changes only when the text parses, so half-typed input keeps the last valid
    // colour while the error shows.
    color = *c;
    hex_error.reset();
  } else {
    hex_error = kHexError;
  }
  // Done last because the move empties text, which the parse above still needs.
  hex_input = std::move(text);
}

std::string BlankModalState::title() const { return placement ? "Insert Blank Pages" : "Create Blank Page"; }

std::string BlankModalState::confirm_label() const {
  if (!placement) return "Create";
  return "Insert " + std::to_string(page_count) + (page_count == 1 ? " page" : " pages");
}

uint64_t read_page_count_text(std::string_view t) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 1;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 1;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With v at 1844674407370955161 a further digit 5 just
    // reaches the 64-bit maximum, while a 6 makes the text read as 1.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return 1;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace client::ui::blank_modal
