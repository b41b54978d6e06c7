#pragma once
// The options bar's rows of the piano tools; each draws its own badge.
#include <cstdint>
#include <optional>
#include <string>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"

namespace client::ui::options {

// kind: 0 pedal line, 1 substitution, 2 hand distribution; id: the selected guide's, none when armed.
void draw_piano_guide_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t kind,
                          const std::optional<std::string>& id);

void draw_piano_keyboard_row(app::PdfViewerApp& app, app::FrameCtx& ctx, const std::optional<std::string>& id);
// tool: the value of ToolType::PianoTouch or ToolType::PianoHarmony.
void draw_piano_mark_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t tool,
                         const std::optional<std::string>& id);
// family: 0 fingering, 1 pedal.
void draw_piano_stamp_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t family,
                          const std::optional<std::string>& id);

}  // namespace client::ui::options
