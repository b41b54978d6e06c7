#pragma once
// The options bar: the one-line panel under the instrument rows that edits the armed tool's style
// or the selected mark, or shows a rotating tip.
#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/ui/frame.h"

namespace client::ui::options {

// Once per frame after the last tool-change check; nothing while the bar is hidden (read-only
// room, tip bar off, full screen).
void render_options_bar(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& ctx);

// The bar's height while it shows.
inline constexpr float kBarHeight = 42;

}  // namespace client::ui::options
