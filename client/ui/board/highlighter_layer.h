#pragma once
// The highlighter layer of a page: its highlighter strokes and voice highlights as one group of
// shapes painted before the page's marks of every kind, so highlighter ink lies
// under every other mark. Only the plain way exists here (translucent paths and discs): the
// OpenGL window shell offers no render state for a multiplying pipeline.
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "client/theme/painter.h"

namespace client::ui::highlighter_layer {

struct VoiceMark {
  std::vector<ImVec2> points;
  theme::Color color;
  float radius = 0;
};

// No points: none; one or two: unchanged; else points closer than 0.01 to the last kept one and
// sharp turns back (dot product below -0.87 with the running direction) are dropped.
void simplify(const std::vector<ImVec2>& points, std::vector<ImVec2>& out);
// One point: a disc of the mark's radius; more: the simplified points stroked 2 x radius wide.
void voice_shape(theme::Painter& p, const VoiceMark& mark, theme::Color color);
// A highlighter stroke (screen points, straight-alpha colour): its simplified points stroked
// `width` wide.
void stroke_shape(theme::Painter& p, const std::vector<ImVec2>& points, float width, theme::Color color);

}  // namespace client::ui::highlighter_layer
