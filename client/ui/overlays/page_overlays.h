// The in-page editor host: the diagram editors, the text and comment editors and the three
// dials that wait on a page for a choice, in their fixed block order, once per page per frame.
#pragma once
#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/ui/board/page_ctx.h"
#include "platform/gui/gui_context.h"

namespace client::ui {

void page_overlays(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page,
                   platform::gui::GuiContext& gui);

// The window name of an editor area of the column: `name` combined with the column's id.
std::string overlay_area_name(const ColumnArea& col, const char* name);

}  // namespace client::ui
