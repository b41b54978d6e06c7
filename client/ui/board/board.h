// The board: the scroll column of page images at the current zoom, the page frame of every page,
// keyboard and hands-free scrolling, page jumps, following, and the viewport sent to the room.
#pragma once
#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/sync/room_sync.h"
#include "client/ui/frame.h"

namespace client::ui {

// Once per frame, after the toolbars and windows and before the frame epilogue.
void render_board(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& ctx);


}  // namespace client::ui
