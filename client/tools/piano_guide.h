#pragma once
// The piano guide tools on the application object: drags, the pending guide and its dial,
// writes, hits by part, moves, notch clicks and the armed guide style.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "shared/piano/guide.h"

namespace client::tools::piano_guide {

using app::PdfViewerApp;
using shared::model::PagePoint;
using shared::piano::PianoGuideData;
using shared::piano::PianoGuideKind;
using shared::piano::PianoGuideStyle;
using shared::piano_guide::PianoGuidePart;
using shared::tools::SelectedItem;

std::optional<PianoGuideKind> piano_guide_kind(uint8_t tool);
std::pair<std::string_view, std::string_view> piano_guide_tool(PianoGuideKind kind);  // title, glyph

std::optional<std::string> finish_piano_guide_drag(PdfViewerApp& app, PianoGuideKind kind, uint16_t page_index,
                                                   std::optional<PagePoint> release, PagePoint start, float w,
                                                   float h);
std::optional<std::string> resolve_piano_guide_dial(PdfViewerApp& app);
// The dial answered with a slot: the slot goes into the armed style, which is stored, and the
// pending guide is written with it.
std::optional<std::string> answer_piano_guide_dial(PdfViewerApp& app, size_t slot);
void cancel_piano_guide_dial(PdfViewerApp& app);
std::string write_new_piano_guide(PdfViewerApp& app, PianoGuideKind kind, uint16_t page_index,
                                  const PianoGuideStyle& style, PagePoint start, PagePoint end);
void write_piano_guide(PdfViewerApp& app, const PianoGuideData& guide);
bool update_piano_guide(PdfViewerApp& app, std::string_view id,
                        const std::function<std::optional<PianoGuideData>(const PianoGuideData&)>& change);
// w, h: the page's size on screen; scale: screen points per page unit.
bool pedal_line_click(PdfViewerApp& app, uint16_t page_index, float x, float y, float w, float h, float scale,
                      app::FrameCtx& frame);
std::optional<std::string> piano_guide_target(PdfViewerApp& app);
void adopt_piano_guide_style(PdfViewerApp& app, std::string_view id);
bool apply_piano_guide_arming(PdfViewerApp& app);
void remember_piano_guide_style(PdfViewerApp& app);

std::optional<std::pair<PianoGuideData, PianoGuidePart>> piano_guide_hit(const ydoc::Doc& doc,
                                                                         const ydoc::ReadTxn& txn, uint16_t page_index,
                                                                         float x, float y, float w, float h,
                                                                         float scale);
std::optional<PianoGuidePart> hit_piano_guide(const PianoGuideData& guide, uint16_t page_index, float x, float y,
                                              float w, float h, float scale);
std::optional<SelectedItem> piano_guide_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page_index,
                                           float x, float y, float w, float h, float scale);
SelectedItem selection_for(std::string id, PianoGuidePart part);
std::optional<std::pair<std::string, PianoGuidePart>> selected_piano_guide(const SelectedItem& selection);
void move_in(ydoc::Doc& doc, ydoc::TransactionMut& txn, sidecar::RecordMap<PianoGuideData>& snapshot,
             std::string_view id, PianoGuidePart part, float dx, float dy);


}  // namespace client::tools::piano_guide
