#pragma once
// The options bar's rows of the general, guitar and music tools.
#include "client/app/frame_ctx.h"
#include "client/actions/options_rows.h"
#include "client/app/pdf_viewer_app.h"
#include "shared/metric_ruler/records.h"

namespace client::ui::options {

struct RowArgs {
  app::PdfViewerApp& app;
  app::FrameCtx& ctx;
  const app::OptionsRowChoice& choice;
  bool& barre_label_edited;
};

// Pen, highlighter, barre, ligado and voice highlighter: "Color", then the armed tool's controls.
void shared_armed_row(RowArgs& a);
void armed_text_row(RowArgs& a);
void selected_text_row(RowArgs& a);
void selected_stroke_row(RowArgs& a);
void selected_audio_row(RowArgs& a);
void armed_stamp_row(RowArgs& a);
void selected_stamp_row(RowArgs& a);
void selected_ligado_row(RowArgs& a);
// The fretboard rows change the armed style; arm_fretboard_style stores it and restyles the target.
void selected_fretboard_row(RowArgs& a);
void armed_fretboard_row(RowArgs& a);
// The metric ruler's controls on working values; true when any changed this frame.
bool draw_metric_ruler_options(shared::metric_ruler::MetricRulerConfig& config, shared::model::Color& color,
                               float& size);
void armed_ruler_row(RowArgs& a);
// The Magic Pen: its ink (which restyles a selected stroke) and the controls of the mark it placed
// last. The dial tools panel is still to come.
void magic_pen_row(RowArgs& a);
void selected_ruler_row(RowArgs& a);

}  // namespace client::ui::options
