#pragma once
// The eraser, the double-click editors and select-and-move on one page, without drawing: the
// page frame hands over what its area reported this frame.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "shared/tools/guide_layout.h"

namespace client::app {

// One frame of the page area's input, in screen points.
struct PageInput {
  uint16_t page_index = 0;
  shared::tools::Rect rect;  // the page's screen rectangle
  float scale = 1.0f;        // displayed page width over page width in points
  bool hovered = false;
  bool clicked = false;         // the area was clicked (primary, no drag)
  bool keyboard_click = false;  // a click simulated from the keyboard
  bool primary_clicked = false; // the primary button clicked this frame
  bool double_clicked = false;  // the primary button double-clicked this frame
  bool primary_down = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  // The pointer's movement the drag takes this frame: from the press on the frame it starts, then
  // since the last frame, to the release on the frame it stops.
  shared::tools::Point drag_delta;
  // While dragged: where this frame's moves took the pointer, in order (the last is interact_pos).
  std::vector<shared::tools::Point> path;
  std::optional<shared::tools::Point> interact_pos;
  std::optional<shared::tools::Point> latest_pointer;
};

// The whole document as one update for the room, queued at once (nothing while read-only); the
// last sent state stays.
void send_whole_state(PdfViewerApp& app);

// The four phases in order: eraser, Mover double-click, notation double-click, drag.
void page_mover(PdfViewerApp& app, FrameCtx& ctx, const PageInput& in);

}  // namespace client::app
