#pragma once
// The magic pen on one page, without drawing: the dwell that opens the tool dial, the dial and
// the stamp ring with their picks, and the delegated barre and ligado. The frame's upkeep and
// `finish_magic_pen` are with the string tools.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/tools/magic_pen_rules.h"
#include "shared/tools/guide_layout.h"

namespace client::magic_pen {

using shared::tools::Point;
using shared::tools::Rect;

// One page's pointer facts of this frame; points on screen, times in seconds.
struct PenPageInput {
  uint16_t page_index = 0;
  Rect rect;    // the page
  Rect bounds;  // the visible part of the page
  float scale = 1.0f;  // screen points per page point
  bool any_pressed = false;  // some button went down this frame
  bool any_down = false;
  bool any_clicked = false;  // some button completed a click this frame
  bool primary_down = false;
  bool area_held = false;  // the page's area has the pointer button down on it
  bool area_clicked = false;
  bool drag_started = false;
  bool drag_stopped = false;
  std::optional<Point> press_origin;
  std::optional<Point> latest;
  std::optional<Point> interact_pos;
  std::optional<double> held;  // seconds since the primary press, while it is down
};

// What the page shows this frame: the open dial or ring at its clamped centre, and the repaints
// the pen asks for.
struct PenPageView {
  enum class Kind { None, ToolDial, StampRing } kind = Kind::None;
  Point centre;
  std::vector<ToolType> tools;           // ToolDial
  std::vector<std::string_view> glyphs;  // StampRing
  std::optional<size_t> hovered;
  std::optional<double> repaint_after;  // seconds
  bool repaint = false;
};

// The pen's page step: dwell, dial, stamp ring and the delegated barre and ligado.
PenPageView page_magic_pen_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const PenPageInput& in);

// The tool dial's icon and label of a tool ("?" and empty for a tool the dial does not know);
// an empty icon stands for a drawn one (accidental, fretboard).
struct DialFace {
  std::string_view icon;
  std::string_view label;
};
DialFace dial_face(ToolType tool);

}  // namespace client::magic_pen
