/*
 * Settles what a frame's drawing left behind. Comment requests collected in the frame context are
 * applied to the page state and the records, the context menu's target and box are kept
 * consistent, and `changed` decides whether one room update goes out. Sending therefore has to
 * come after the steps that can set that flag.
 */
#include "client/actions/epilogue.h"

#include "client/app/markup_ops.h"
#include "client/comments/comment_records.h"

namespace client::app {

void apply_comment_requests(PdfViewerApp& app, FrameCtx& ctx) {
  auto& page = app.tools.page;
  auto& pending = app.status.comments.pending_delete_comment_id;
  // The confirmation comes first, so an edit or delete request in the same frame still clears it.
  if (ctx.comment_confirm_request) pending = *ctx.comment_confirm_request;
  if (ctx.comment_edit_request) {
    page.comment_buffer = ctx.comment_edit_request->text;
    page.editing_comment_id = ctx.comment_edit_request->id;
    page.open_comment_id.reset();
    pending.reset();
  }
  if (ctx.comment_delete_request) {
    if (delete_comment(app, *ctx.comment_delete_request)) ctx.changed = true;
    pending.reset();
  }
}

void settle_context_menu(PdfViewerApp& app) {
  if (app.read_only || !app.selection) app.tools.page.context_target.reset();
  if (!app.tools.page.context_target) app.tools.page.context_menu_box.reset();
}

bool click_closes_context_menu(ScreenRect m, std::optional<std::pair<float, float>> p) {
  if (!p) return true;
  // With x1 = 100 the limit is 102: pixel 101 is measured at 101.5 and keeps the menu, pixel 102
  // at 102.5 closes it.
  const float x = p->first + 0.5f, y = p->second + 0.5f;
  return !(x >= m.x0 - 2 && x <= m.x1 + 2 && y >= m.y0 - 2 && y <= m.y1 + 2);
}

bool click_keeps_context_menu(const PdfViewerApp& app, std::optional<std::pair<float, float>> pointer) {
  const auto& page = app.tools.page;
  if (!page.context_target || !page.context_menu_box) return false;
  const auto& b = *page.context_menu_box;
  return !click_closes_context_menu({b[0], b[1], b[2], b[3]}, pointer);
}

void send_frame_update(PdfViewerApp& app, const FrameCtx& ctx) {
  if (!ctx.changed) return;
  broadcast_crdt_update(app);
}

}  // namespace client::app
