#pragma once
// Targets for the layout builders of the diagram-like marks. A builder is written once as a
// template over a sink with band / begin_stroke / point / end_stroke / dot / text:
//  - LayoutWriter fills a GuideLayout, reusing the storage it held before (no allocation once a
//    layout of the same shape was built into it);
//  - BoundsSink measures the bounds of what would be drawn, without allocating.
#include <cmath>
#include <limits>
#include <string_view>

#include "shared/tools/guide_layout.h"

namespace shared::tools {

class LayoutWriter {
 public:
  explicit LayoutWriter(GuideLayout& out) : out_(out) {
    out_.boxes.clear();
    out_.dots.clear();
  }
  ~LayoutWriter() {
    out_.polylines.resize(strokes_);
    out_.texts.resize(texts_);
  }
  LayoutWriter(const LayoutWriter&) = delete;
  LayoutWriter& operator=(const LayoutWriter&) = delete;

  void band(Rect r, model::Color c) { out_.boxes.push_back({r, c}); }
  void begin_stroke(float width, bool dashed) {
    if (strokes_ < out_.polylines.size()) {
      auto& s = out_.polylines[strokes_];
      s.points.clear();
      s.width = width;
      s.dashed = dashed;
    } else {
      out_.polylines.push_back({{}, width, dashed});
    }
    cur_ = &out_.polylines[strokes_++];
  }
  void point(Point p) { cur_->points.push_back(p); }
  void end_stroke() {}
  void dot(Point c, float r) { out_.dots.push_back({c, r}); }
  void text(std::string_view s, Point pos, float size) {
    if (texts_ < out_.texts.size()) {
      auto& t = out_.texts[texts_];
      t.text.assign(s);
      t.pos = pos;
      t.size = size;
    } else {
      out_.texts.push_back({std::string(s), pos, size});
    }
    ++texts_;
  }

 private:
  GuideLayout& out_;
  GuideStroke* cur_ = nullptr;
  size_t strokes_ = 0;
  size_t texts_ = 0;
};

// The rule of `bounds`, applied while the items are made.
class BoundsSink {
 public:
  void band(Rect r, model::Color) {
    lo(r.min.x, r.min.y);
    hi(r.max.x, r.max.y);
  }
  void begin_stroke(float width, bool) { half_ = width * 0.5f; }
  void point(Point p) {
    lo(p.x - half_, p.y - half_);
    hi(p.x + half_, p.y + half_);
  }
  void end_stroke() {}
  void dot(Point c, float r) {
    lo(c.x - r, c.y - r);
    hi(c.x + r, c.y + r);
  }
  void text(std::string_view s, Point pos, float size) {
    const float hx = static_cast<float>(utf8_length(s)) * size * 0.6f * 0.5f;
    const float hy = size * 0.5f;
    lo(pos.x - hx, pos.y - hy);
    hi(pos.x + hx, pos.y + hy);
  }
  Rect result() const {
    if (min_x_ > max_x_) return Rect{};
    return Rect{{min_x_, min_y_}, {max_x_, max_y_}};
  }

 private:
  void lo(float x, float y) {
    if (x < min_x_) min_x_ = x;
    if (y < min_y_) min_y_ = y;
  }
  void hi(float x, float y) {
    if (x > max_x_) max_x_ = x;
    if (y > max_y_) max_y_ = y;
  }
  float half_ = 0;
  float min_x_ = std::numeric_limits<float>::infinity();
  float min_y_ = std::numeric_limits<float>::infinity();
  float max_x_ = -std::numeric_limits<float>::infinity();
  float max_y_ = -std::numeric_limits<float>::infinity();
};

}  // namespace shared::tools
