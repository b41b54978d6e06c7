#pragma once
// The options bar's rows of the violin tools; each draws its own badge.
#include <cstdint>
#include <optional>
#include <string>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"

namespace client::ui::options {

// family: 0 bow, 1 position, 2 string, 3 articulation; id: the selected stamp's, none when armed.
void draw_violin_stamp_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t family,
                           const std::optional<std::string>& id);

// kind: 0 shift line, 1 bow-division ruler; id: the selected guide's, none when armed.
void draw_violin_guide_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t kind,
                           const std::optional<std::string>& id);

// The harmonic and fingerboard rows; id: the selected mark's, none when armed.
void draw_violin_harmonic_row(app::PdfViewerApp& app, app::FrameCtx& ctx, const std::optional<std::string>& id);
void draw_violin_fingerboard_row(app::PdfViewerApp& app, app::FrameCtx& ctx, const std::optional<std::string>& id);

// The leaving or landing finger after a click: none, 0, 1, 2, 3, 4, none; above 3 gives none.
std::optional<uint8_t> next_finger(std::optional<uint8_t> finger);
// Its digits, or an en dash for none.
std::string finger_text(std::optional<uint8_t> finger);

}  // namespace client::ui::options
