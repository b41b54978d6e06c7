#pragma once
// The point and colour types every mark record uses.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "shared/codec/codec.h"

namespace shared::model {

using codec::field;

// A point normalised to its page: 0 at the left and top edges, 1 at the right and bottom edges.
// JSON: written [x, y]; {"x": .., "y": ..} is read as well (older files and the comment cache).
struct PagePoint {
  float x = 0;
  float y = 0;
  static constexpr std::string_view type_name = "PagePoint";
  static constexpr bool tuple_form = true;
  static constexpr bool reads_object_form = true;
  static constexpr auto fields = std::tuple{field("x", &PagePoint::x), field("y", &PagePoint::y)};
  bool operator==(const PagePoint&) const = default;
};

// Four bytes r, g, b, a with straight alpha; JSON [r, g, b, a].
struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  static constexpr std::string_view type_name = "Color";
  static constexpr bool tuple_form = true;
  static constexpr auto fields =
      std::tuple{field("r", &Color::r), field("g", &Color::g), field("b", &Color::b), field("a", &Color::a)};
  bool operator==(const Color&) const = default;
};

// A stroke this thick or thicker is a highlighter stroke.
inline constexpr float kHighlighterThickness = 6.0f;

}  // namespace shared::model
