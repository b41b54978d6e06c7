#pragma once
// The page handlers of the stamp tools besides the guitar stamps' pie menus: the piano tools'
// dials (open at the press, placed by the release) and the click-placed marks (violin stamps,
// harmonics, the pedal tool's click on its own marks, the notation dial's opening). Without
// drawing: the caller paints what `stamp_handlers` returns.
#include <optional>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/tools/stamp_gesture.h"
#include "shared/piano/dial.h"

namespace client::tools {

bool is_piano_dial_tool(ToolType t);

// An open piano dial to paint this frame.
struct PianoDialMenu {
  ToolType tool = ToolType::PianoPedal;
  Point centre;  // as drawn
  Point vector;  // from it
  shared::piano::HarmonyDialTrack track;  // the harmony dial's picks so far
};

inline constexpr float kPianoDialPaintTravel = 14.0f;

// The piano dial tools' handler on one page; sets `changed` after a placement.
std::optional<PianoDialMenu> piano_dial_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const StampInput& in);
// After it: the instant at which this page's dial next changes with the pointer kept still (a
// held press opening it, the open dial being painted by its age).
std::optional<std::chrono::steady_clock::time_point> piano_dial_deadline(const app::PdfViewerApp& app,
                                                                         const StampInput& in);
// The click handlers, in their order: notation, violin stamps, then (after the piano dials)
// the pedal click and the harmonic.
void notation_click_step(app::PdfViewerApp& app, const StampInput& in);
void violin_stamp_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const StampInput& in);
void pedal_click_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const StampInput& in);
void harmonic_click_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const StampInput& in);

}  // namespace client::tools
