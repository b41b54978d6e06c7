// The per-page steps of page interaction that the page frame calls: the stamp dials and the
// eraser/mover, fed from the page area's response and the frame's pointer state.
#pragma once
#include "client/app/frame_ctx.h"
#include "client/actions/page_mover.h"
#include "client/app/pdf_viewer_app.h"
#include "client/tools/stamp_gesture.h"
#include "client/ui/board/page_ctx.h"

namespace client::ui {

app::PageInput page_input(const PageCtx& page);
tools::StampInput stamp_input(const PageCtx& page, const ColumnArea& col);

// The guitar stamp tools' press-hold-flick; paints the pie menu on the column.
void page_stamp_dials(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page);
// The eraser, the double-click editors and select-and-move.
void page_mover(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page);
// A press that selected a mark with a stamp tool armed opens no dial.
void reset_stamp_dial(app::PdfViewerApp& app);

}  // namespace client::ui
