#pragma once
// The drawing and placing tools on one page, without drawing: freehand strokes (streamed to a
// room while drawn), the click-opened editors and recordings, the double-click editors, the
// click that selects or opens comments and clips, and the start-to-end gestures of the barre,
// ligado, metric ruler, violin and piano guides and the voice highlight.
#include <optional>

#include "client/app/frame_ctx.h"
#include "client/app/live_marks_state.h"
#include "client/actions/page_mover.h"
#include "client/app/pdf_viewer_app.h"

namespace client::app {


struct ToolInput {
  PageInput page;
  // The press origin while a button is held, else the area's interaction position (on a click's
  // frame the button is up, so a click uses the release position).
  std::optional<shared::tools::Point> press;
  // The primary button's press point while it is down and on the frame of its release.
  std::optional<shared::tools::Point> primary_press;
  bool on_own_mark = false;  // the board found a mark of the armed tool's kind under the press
};

// Whether the armed tool draws freehand now (the magic pen only while its session is idle and
// the pointer is not latched).
bool magic_pen_draws(const PdfViewerApp& app);
// The pen's or highlighter's armed style for a new stroke (highlighter at least 6 thick).
ArmedStrokeStyle active_stroke_style(const PdfViewerApp& app);

// Steps 1–21 in order, for one page and one frame.
void page_basic_tools(PdfViewerApp& app, FrameCtx& ctx, const ToolInput& in);

}  // namespace client::app
