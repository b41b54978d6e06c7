#pragma once
// The drawing and placing tools' page step as the page frame calls it.
#include "client/app/frame_ctx.h"
#include "client/actions/page_tools.h"
#include "client/app/pdf_viewer_app.h"
#include "client/ui/board/page_ctx.h"

namespace client::ui {

// The page's response and ImGui's pointer state as the tools' input.
app::ToolInput tool_input(const PageCtx& page);

void page_basic_tools(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page);

}  // namespace client::ui
