#pragma once
// Geometry of the notation dial: where its ring is drawn, which of its fifteen slices a pointer
// vector picks, and the glyph each slice shows.
#include <optional>
#include <string_view>

#include "shared/model/stamps.h"
#include "shared/tools/guide_layout.h"

namespace client::notation_dial {

using shared::model::NotationSymbol;
using shared::tools::Point;
using shared::tools::Rect;

// The point moved so that a circle of `radius` around it stays inside `rect`; an axis too short
// for the circle gives that axis's middle.
Point clamp_center(const Rect& rect, Point point, float radius);

// Slice under the vector from the dial centre to the pointer (y down); none within 10 points.
std::optional<NotationSymbol> symbol_from_vector(float dx, float dy);

std::string_view symbol_glyph(NotationSymbol symbol);

inline constexpr float kDialRadius = 152.0f;
inline constexpr float kPickReach = 320.0f;

}  // namespace client::notation_dial
