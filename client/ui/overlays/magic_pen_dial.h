// The magic pen's page step and frame upkeep fed from the toolkit, and its two dial painters.
#pragma once
#include <optional>
#include <span>
#include <string_view>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/theme/painter.h"
#include "client/app/tool_type.h"
#include "client/ui/board/page_ctx.h"

namespace client::ui {

void paint_tool_dial(theme::Painter& p, float cx, float cy, std::span<const tools::ToolType> tools,
                     std::optional<size_t> hovered);
void paint_stamp_ring(theme::Painter& p, std::span<const std::string_view> glyphs, std::optional<size_t> hovered,
                      float cx, float cy);

// Per page, after the hit test and before the page tools.
void page_magic_pen(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page);
// Once per frame, before the board.
void magic_pen_frame(app::PdfViewerApp& app, app::FrameCtx& ctx);

}  // namespace client::ui
