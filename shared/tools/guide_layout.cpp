/*
 * Measures a guide layout: the rectangle around all its shapes and texts, and dash lengths that
 * scale with line width.
 */
#include "shared/tools/guide_layout.h"

#include <cmath>
#include <limits>

namespace shared::tools {

size_t utf8_length(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

Rect bounds(const GuideLayout& layout) {
  Extent e;
  for (const auto& b : layout.boxes) {
    e.lo(b.rect.min.x, b.rect.min.y);
    e.hi(b.rect.max.x, b.rect.max.y);
  }
  for (const auto& s : layout.polylines) {
    // A stroke reaches half its width to each side of its points.
    const float h = s.width * 0.5f;
    for (const auto& p : s.points) {
      e.lo(p.x - h, p.y - h);
      e.hi(p.x + h, p.y + h);
    }
  }
  for (const auto& d : layout.dots) {
    e.lo(d.center.x - d.radius, d.center.y - d.radius);
    e.hi(d.center.x + d.radius, d.center.y + d.radius);
  }
  for (const auto& t : layout.texts) {
    const float n = static_cast<float>(utf8_length(t.text));
    // Text width is an estimate of 0.6 of the size per character: four characters at size 10 are
    // 24 wide, so hx is 12.
    const float hx = n * t.size * 0.6f * 0.5f;
    const float hy = t.size * 0.5f;
    e.lo(t.pos.x - hx, t.pos.y - hy);
    e.hi(t.pos.x + hx, t.pos.y + hy);
  }
  if (e.min_x > e.max_x) return Rect{};
  return Rect{{e.min_x, e.min_y}, {e.max_x, e.max_y}};
}

std::pair<float, float> dash_pattern(float width) {
  // NaN compares false with 1.0f and needs its own test. Width 2 gives {8, 6}; 0.5 is raised to 1
  // and gives {4, 3}.
  const float w = (std::isnan(width) || width < 1.0f) ? 1.0f : width;
  return {4.0f * w, 3.0f * w};
}

}  // namespace shared::tools
