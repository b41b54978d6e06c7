/*
 * Joins the steps of a GUI frame to the functions that carry them out. A step either hands its
 * arguments to a function of the app, crash or ui namespace, or has an empty body and leaves the
 * app untouched. Nothing is stored here, so a step may be called in any order as far as this code
 * is concerned.
 */
#include "client/ui/pending_phases.h"

#include <imgui.h>

#include "client/actions/account_hooks.h"
#include "client/actions/hands_free_frame.h"
#include "client/actions/zoom_span.h"
#include "client/crash/report_crash.h"
#include "client/ui/board/paint_markups.h"
#include "client/ui/overlays/basic_tools.h"
#include "client/ui/overlays/magic_pen_dial.h"
#include "client/ui/overlays/page_overlays.h"

#include <cstdio>

namespace client::ui::pending {

void reset_room_scoped_state(app::PdfViewerApp&) {}
void drain_update_status(app::PdfViewerApp&) {}
// The qualified name matters: a bare account_events would find this very function and recurse
// without end. The parameter app does not hide the namespace, since a name before :: is looked up
// among namespaces and types.
void account_events(app::PdfViewerApp& app) { app::account_events(app); }
void report_crash(app::PdfViewerApp& app, const std::string& text) {
  crash::report_crash(text, app.document.headless, app.user_name());
}
// The time is ImGui's own clock in seconds, so a current ImGui context is required.
void hands_free_frame(app::PdfViewerApp& app, bool shown) { app::hands_free_frame(app, shown, ImGui::GetTime()); }
void follow_zoom_span(app::PdfViewerApp& app) { app::note_user_zoom_change(app); }
void magic_pen_frame(app::PdfViewerApp& app, app::FrameCtx& ctx) { ui::magic_pen_frame(app, ctx); }
void page_magic_pen(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  ui::page_magic_pen(app, col, ctx, page);
}
void page_basic_tools(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  ui::page_basic_tools(app, col, ctx, page);
}
void page_stamp_dials(app::PdfViewerApp&, ColumnArea&, app::FrameCtx&, PageCtx&) {}
void page_mover(app::PdfViewerApp&, ColumnArea&, app::FrameCtx&, PageCtx&) {}
void page_overlays(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page,
                   platform::gui::GuiContext& gui) {
  ui::page_overlays(app, col, ctx, page, gui);
}
void paint_page_markups(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page,
                        platform::gui::GuiContext& gui) {
  // The painter takes gui before ctx, unlike the signature above.
  ui::paint_page_markups(app, col, gui, ctx, page);
}
void reset_stamp_dial(app::PdfViewerApp&) {}
void repaint_while_incoming(app::PdfViewerApp&) {}

}  // namespace client::ui::pending
