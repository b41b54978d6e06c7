#pragma once
// The frame epilogue's document side: deferred comment actions, comment deletion and the one
// room update per frame. The context menu itself is drawn by the UI.
#include <optional>
#include <string_view>
#include <utility>

#include "client/actions/context_menu_rule.h"
#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"

namespace client::app {

// Removes a comment from "comments_map" and the snapshot; true when it existed.
bool delete_comment(PdfViewerApp& app, std::string_view id);

// Steps in order: a confirmation request, an edit request, a delete request (which sets
// `changed` when it removed the comment).
void apply_comment_requests(PdfViewerApp& app, FrameCtx& ctx);

// The context menu's target is dropped in a read-only room or without a selection.
void settle_context_menu(PdfViewerApp& app);

struct ScreenRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// A click closes the context menu when there is no pointer position or it lies outside the
// menu's rectangle grown by 2 points on every side. The toolkit floors the pointer to the pixel
// under it; that pixel's centre is what is measured, so the pixel 2 points beyond the menu's edge
// lies 2.5 points away and closes it.
bool click_closes_context_menu(ScreenRect menu, std::optional<std::pair<float, float>> pointer);

// In a room with a live outgoing queue and `changed` set: one update with the changes since the
// last sent state vector, which then moves on. Outside a room nothing is encoded.
void send_frame_update(PdfViewerApp& app, const FrameCtx& ctx);

}  // namespace client::app
