// The page frame: the body of the board's column, one page after another.
#pragma once
#include <cstddef>
#include <optional>
#include <utility>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/ui/board/board_rules.h"
#include "client/ui/board/page_ctx.h"
#include "client/ui/frame.h"

namespace client::ui {

// What the board lends the column for one frame.
struct PageFrameLend {
  board::Box visible;
  float best_area = 0.0f;
  size_t best_page = 0;
  std::optional<std::pair<size_t, std::pair<float, float>>> cursor;
  ColumnArea* column = nullptr;
};

// Lays out every page image, services jumps and following, senses each page's area, selects owned
// marks and runs the per-page steps and the painter.
void page_column(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& ctx, PageFrameLend& lend);

}  // namespace client::ui
