#pragma once
// A display list in page units (origin top-left): filled bands with their own colours, and
// polylines, dots and centred texts drawn in the colour of the mark the layout belongs to.
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "shared/model/basic.h"

namespace shared::tools {

// Running bounding box; a NaN operand compares false and so never replaces an extreme.
struct Extent {
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = std::numeric_limits<float>::infinity();
  float max_x = -std::numeric_limits<float>::infinity();
  float max_y = -std::numeric_limits<float>::infinity();
  void lo(float x, float y) {
    if (x < min_x) min_x = x;
    if (y < min_y) min_y = y;
  }
  void hi(float x, float y) {
    if (x > max_x) max_x = x;
    if (y > max_y) max_y = y;
  }
};


struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  Point min;
  Point max;
  bool operator==(const Rect&) const = default;
  bool contains(Point p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

struct GuideBand {
  Rect rect;
  model::Color color;
  bool operator==(const GuideBand&) const = default;
};

struct GuideStroke {
  std::vector<Point> points;
  float width = 1;
  bool dashed = false;
  bool operator==(const GuideStroke&) const = default;
};

struct GuideDot {
  Point center;
  float radius = 0;
  bool operator==(const GuideDot&) const = default;
};

struct GuideText {
  std::string text;
  Point pos;  // centre of the text
  float size = 0;
  bool operator==(const GuideText&) const = default;
};

struct GuideLayout {
  std::vector<GuideBand> boxes;
  std::vector<GuideStroke> polylines;
  std::vector<GuideDot> dots;
  std::vector<GuideText> texts;

  bool operator==(const GuideLayout&) const = default;
  bool empty() const { return boxes.empty() && polylines.empty() && dots.empty() && texts.empty(); }
  // Empties the lists but keeps their storage for the next frame.
  void clear() {
    boxes.clear();
    polylines.clear();
    dots.clear();
    texts.clear();
  }
};

// Smallest rectangle holding everything the layout draws; (0,0)-(0,0) for an empty layout.
// Texts are estimated at 0.6 x size wide per character and size high. NaN values are ignored.
Rect bounds(const GuideLayout& layout);

// Dash and gap lengths of a dashed polyline of this width: 4w and 3w with w at least 1.
std::pair<float, float> dash_pattern(float width);

// Number of Unicode scalar values in UTF-8 text.
size_t utf8_length(std::string_view text);

}  // namespace shared::tools
