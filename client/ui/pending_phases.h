// STUBS: call sites of frame phases whose subsystems are not built yet. Each keeps its place in
// the frame order and does the least that is safe (nothing, or a line on standard error); the
// issue that builds the subsystem replaces the body.
#pragma once
#include <string>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/ui/board/page_ctx.h"
#include "platform/gui/gui_context.h"

namespace client::ui::pending {

// Step 3: what belongs to one room (live collaboration issue).
void reset_room_scoped_state(app::PdfViewerApp& app);
// Step 4: the update-status queue (updater issue).
void drain_update_status(app::PdfViewerApp& app);
// Steps 13–24: account events, invitations, sign-in window, sign-out (accounts issue).
void account_events(app::PdfViewerApp& app);
// Crash reports from the page streams (rooms issue); for now one line on standard error.
void report_crash(app::PdfViewerApp& app, const std::string& text);
// Hands-free frame (hands-free issue).
void hands_free_frame(app::PdfViewerApp& app, bool workspace_shown);
// Phase 7.4–7.5: the followed presenter's zoom span (page rendering issue).
void follow_zoom_span(app::PdfViewerApp& app);
// Phase 19: the magic pen (its issue).
void magic_pen_frame(app::PdfViewerApp& app, app::FrameCtx& ctx);
// Per-page steps of the page frame: the magic pen's page step, the drawing and placing tools,
// the stamp dials, the eraser and mover, the in-page editors (interaction issue) and the
// painter of the page's marks (painting half of the page rendering issue).
void page_magic_pen(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page);
void page_basic_tools(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page);
void page_stamp_dials(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page);
void page_mover(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page);
void page_overlays(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page,
                   platform::gui::GuiContext& gui);
void paint_page_markups(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page,
                        platform::gui::GuiContext& gui);
// The guitar stamp dials back to idle when a press selected a mark (interaction issue).
void reset_stamp_dial(app::PdfViewerApp& app);
// Phase 21's tail: a repaint while the room's incoming queue holds messages.
void repaint_while_incoming(app::PdfViewerApp& app);

}  // namespace client::ui::pending
