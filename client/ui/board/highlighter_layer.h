#pragma once
// The highlighter layer of a page: its highlighter strokes and voice highlights as one group of
// shapes painted into the slot reserved before the page's first mark, so highlighter ink lies
// under every other mark. Only the plain way exists here (translucent paths and discs): the
// OpenGL window shell offers no render state for a multiplying pipeline.
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "client/theme/painter.h"

namespace client::ui::highlighter_layer {

struct HighlighterStroke {
  std::vector<ImVec2> points;  // screen points
  theme::Color color;          // as stored: straight alpha
  float width = 0;             // screen points
};

struct VoiceMark {
  std::vector<ImVec2> points;
  theme::Color color;
  float radius = 0;
};

// A list whose elements (and their point storage) are reused from frame to frame.
template <class T>
class Pool {
 public:
  T& add() {
    if (used_ == items_.size()) items_.emplace_back();
    T& t = items_[used_++];
    t.points.clear();
    return t;
  }
  void clear() { used_ = 0; }
  size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + used_; }

 private:
  std::vector<T> items_;
  size_t used_ = 0;
};

// No points: none; one or two: unchanged; else points closer than 0.01 to the last kept one and
// sharp turns back (dot product below -0.87 with the running direction) are dropped.
void simplify(const std::vector<ImVec2>& points, std::vector<ImVec2>& out);
// One point: a disc of the mark's radius; more: the simplified points stroked 2 x radius wide.
void voice_shape(theme::Painter& p, const VoiceMark& mark, theme::Color color);
// Paints both lists (strokes, then voice marks) with the painter, which is filling the slot.
// Returns whether anything was painted.
bool shape(theme::Painter& p, const Pool<HighlighterStroke>& strokes, const Pool<VoiceMark>& voices);

}  // namespace client::ui::highlighter_layer
