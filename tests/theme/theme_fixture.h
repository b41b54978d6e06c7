// A harness frame with one undecorated window at the screen's top-left corner (no padding), for
// drawing the look's functions and reading back their shapes and draw lists.
#pragma once
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "client/theme/painter.h"
#include "tests/harness/frame_harness.h"

namespace theme_test {

using client::theme::Color;
using client::theme::RecordedShape;
using Kind = RecordedShape::Kind;

// Runs body between Begin and End in a single harness frame. With the window at (0, 0) and no
// padding, positions inside it are also screen positions.
inline void in_window(harness::FrameHarness& h, const std::function<void()>& body, ImVec2 size = ImVec2(1000, 700),
                      std::chrono::milliseconds step = std::chrono::milliseconds(16)) {
  h.frame(
      [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##test", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
        // Begin has read the padding by now; popping it before body gives child windows opened
        // there the usual padding back.
        ImGui::PopStyleVar();
        body();
        ImGui::End();
      },
      step);
}

// Returns pointers to the harness's shapes, not copies, in the order of h.shapes(); they hold only
// while the harness keeps that list as it is.
inline std::vector<const RecordedShape*> of_kind(const harness::FrameHarness& h, Kind k) {
  std::vector<const RecordedShape*> out;
  for (const auto& s : h.shapes())
    if (s.kind == k) out.push_back(&s);
  return out;
}

// Compares whole packed colours, alpha included, so a blended shade of c does not count.
inline bool has_vertex_color(const harness::FrameHarness& h, ImVec2 min, ImVec2 max, Color c) {
  const auto cols = h.vertex_colors_in(min, max);
  return std::find(cols.begin(), cols.end(), c.packed()) != cols.end();
}

inline bool near(float a, float b, float eps = 1e-3f) { return std::abs(a - b) <= eps; }
// Each axis is held to eps on its own, not the distance between the points.
inline bool near(ImVec2 a, ImVec2 b, float eps = 1e-3f) { return near(a.x, b.x, eps) && near(a.y, b.y, eps); }

}  // namespace theme_test
