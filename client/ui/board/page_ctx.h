// What the page frame lends to every per-page operation: the page area's response, the page's
// screen rectangle, the page scale, the page index and whether the press belongs to a mark the
// armed tool owns; and the column those operations draw into.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "client/theme/painter.h"

struct ImGuiWindow;

namespace client::ui {

// The page area's response for this frame.
struct PageResponse {
  ImGuiID id = 0;
  bool hovered = false;
  bool held = false;               // a button went down on the area and is still down
  bool clicked = false;            // primary button released on the area without a drag
  bool secondary_clicked = false;  // secondary button released on the area
  bool drag_started = false;       // a primary drag on the area began this frame
  bool dragged = false;            // a primary drag on the area is under way
  bool drag_stopped = false;       // that drag ended this frame
  std::optional<ImVec2> interact_pos;  // the pointer while hovered or held
};

struct PageCtx {
  PageResponse response;
  theme::Rect rect{};
  float scale = 1.0f;  // displayed page width over page width in points
  uint16_t page_index = 0;
  bool claimed = false;
};

// The board's scroll column: its window, painter (clipped to the visible area) and id.
struct ColumnArea {
  ImGuiWindow* window = nullptr;
  ImDrawList* draw_list = nullptr;
  theme::Rect clip{};  // the visible rectangle
  ImGuiID id = 0;
  bool faded_out = false;
  // Painted in order once every page and its marks are: the open dials, which stay above them.
  std::vector<std::function<void(theme::Painter&)>> on_top;
  theme::Painter painter() const { return theme::Painter(draw_list); }
  void paint_on_top(std::function<void(theme::Painter&)> paint) { on_top.push_back(std::move(paint)); }
};

}  // namespace client::ui
