#pragma once
// Fills a GuideLayout in place, reusing the storage of the elements a previous layout left there
// (the point lists and texts of the polylines and texts).
#include <string_view>
#include <utility>
#include <vector>

#include "shared/tools/guide_layout.h"

namespace shared::violin {

class LayoutBuilder {
 public:
  explicit LayoutBuilder(tools::GuideLayout& out) : out_(out) {}
  LayoutBuilder(const LayoutBuilder&) = delete;
  LayoutBuilder& operator=(const LayoutBuilder&) = delete;
  ~LayoutBuilder() { finish(); }

  void band(tools::Rect rect, model::Color color) {
    if (nb_ == out_.boxes.size()) out_.boxes.emplace_back();
    out_.boxes[nb_++] = {rect, color};
  }
  // A new polyline with no points yet; add them to the returned stroke.
  tools::GuideStroke& stroke(float width, bool dashed = false) {
    if (np_ == out_.polylines.size()) {
      auto& pool = spare_strokes();
      if (pool.empty()) {
        out_.polylines.emplace_back();
      } else {
        out_.polylines.push_back(std::move(pool.back()));
        pool.pop_back();
      }
    }
    auto& s = out_.polylines[np_++];
    s.points.clear();
    s.width = width;
    s.dashed = dashed;
    return s;
  }
  void segment(tools::Point a, tools::Point b, float width) {
    auto& s = stroke(width);
    s.points.push_back(a);
    s.points.push_back(b);
  }
  void dot(tools::Point center, float radius) {
    if (nd_ == out_.dots.size()) out_.dots.emplace_back();
    out_.dots[nd_++] = {center, radius};
  }
  void text(std::string_view text, tools::Point pos, float size) {
    if (nt_ == out_.texts.size()) out_.texts.emplace_back();
    auto& t = out_.texts[nt_++];
    t.text.assign(text);
    t.pos = pos;
    t.size = size;
  }
  // Drops what is left of the previous layout; its polylines keep their storage for later ones.
  void finish() {
    out_.boxes.resize(nb_);
    auto& pool = spare_strokes();
    while (out_.polylines.size() > np_) {
      pool.push_back(std::move(out_.polylines.back()));
      out_.polylines.pop_back();
    }
    out_.dots.resize(nd_);
    out_.texts.resize(nt_);
  }

 private:
  // Point lists of polylines a shorter layout did not need, per thread.
  static std::vector<tools::GuideStroke>& spare_strokes() {
    thread_local std::vector<tools::GuideStroke> pool;
    return pool;
  }

  tools::GuideLayout& out_;
  size_t nb_ = 0, np_ = 0, nd_ = 0, nt_ = 0;
};

}  // namespace shared::violin
