#pragma once
// Floating editors and dials kept inside the visible part of the window.
#include <algorithm>

#include "shared/tools/guide_layout.h"

namespace shared::tools {

// The top-left corner of a w × h box wanted at `at`, moved as little as possible to lie inside
// `bounds`; a box larger than `bounds` keeps its top-left corner on the bounds' own.
inline Point shift_inside(Point at, float w, float h, const Rect& bounds) {
  return {std::max(std::min(at.x, bounds.max.x - w), bounds.min.x),
          std::max(std::min(at.y, bounds.max.y - h), bounds.min.y)};
}

// The same for a box that belongs to `anchor`, a point inside it: only while the anchor is in
// view; a box whose anchor has scrolled out of view stays with it.
inline Point box_in_view(Point at, float w, float h, const Rect& view, Point anchor) {
  return view.contains(anchor) ? shift_inside(at, w, h, view) : at;
}

// The centre of a disc reaching `reach` around a point in view, moved as little as possible to
// lie inside `view` (to the middle of an axis too short for it); a point out of view stays.
inline Point disc_in_view(Point centre, float reach, const Rect& view) {
  if (!view.contains(centre)) return centre;
  const auto axis = [reach](float lo, float hi, float v) {
    return 2 * reach > hi - lo ? (lo + hi) * 0.5f : std::clamp(v, lo + reach, hi - reach);
  };
  return {axis(view.min.x, view.max.x, centre.x), axis(view.min.y, view.max.y, centre.y)};
}

// Where a dial of `radius` opened at `centre` is drawn: its disc and a margin of 4 moved inside
// `view` as above. Its choices are measured from there; the mark still goes where it was opened.
inline Point dial_in_view(Point centre, float radius, const Rect& view) {
  return disc_in_view(centre, radius + 4, view);
}

}  // namespace shared::tools
