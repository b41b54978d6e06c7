#pragma once
// Paints every mark of one page over its image, in the fixed order of the 22 kinds, with the
// highlighter ink in a slot reserved under everything else; then the marks being drawn or
// placed, other members' pointers and flashes. Writes the comment popup's requests into the
// frame context and may close the open comment; changes nothing else.
#include <imgui.h>

#include <cstdint>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/model/record_cache.h"
#include "client/ui/board/page_ctx.h"
#include "platform/gui/gui_context.h"

namespace client::ui {

// The page frame calls this for every page whose rectangle meets the visible area, after the
// page's tools and editors ran. It paints into the column's draw list (the current window's when
// the column has none), clipped to page.rect, and reads page.rect, page.scale and page.page_index.
void paint_page_markups(app::PdfViewerApp& app, ColumnArea& col, platform::gui::GuiContext& gui,
                        app::FrameCtx& frame, const PageCtx& page);

// The same pass reading through a given cache and tessellating every mark afresh (tests compare
// it with the first form, which keeps each page's geometry from frame to frame).
void paint_page_markups(app::PdfViewerApp& app, ColumnArea& col, platform::gui::GuiContext& gui,
                        app::FrameCtx& frame, const PageCtx& page, model::RecordCache& cache);

}  // namespace client::ui
