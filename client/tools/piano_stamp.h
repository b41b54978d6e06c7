#pragma once
// The piano fingering and pedal stamp tools on the application object.
#include <functional>
#include <optional>
#include <string>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "shared/piano/dial.h"
#include "shared/piano/stamps.h"

namespace client::tools::piano_stamp {

using app::PdfViewerApp;
using shared::piano::PianoStampData;

enum class FamilyFilter { Fingering, Pedal, Any };

std::string place_piano_stamp(PdfViewerApp& app, uint16_t page, shared::piano::PianoSymbol symbol, float x, float y);
std::string place_fingering_from_dial(PdfViewerApp& app, uint16_t page, float x, float y, shared::piano::DragVector drag);
std::string place_pedal_from_dial(PdfViewerApp& app, uint16_t page, float x, float y, shared::piano::DragVector drag);
void write_piano_stamp(PdfViewerApp& app, const PianoStampData& record);

// The first stamp of the page under the page-normalised point (x, y); w and h are the page's
// size in page units, scale the page scale.
std::optional<PianoStampData> piano_stamp_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page,
                                             FamilyFilter filter, float x, float y, float w, float h, float scale);
// Moves one stamp inside the caller's transaction.
void move_in(ydoc::Doc& doc, ydoc::TransactionMut& txn, sidecar::RecordMap<PianoStampData>& snapshot,
             std::string_view id, size_t page_count, float dx, float dy);

// A tap of the fingering tool (family Fingering) or the pedal tool (family Pedal); true when a
// stamp was placed or changed.
bool piano_stamp_click(PdfViewerApp& app, shared::piano::PianoStampFamily family, uint16_t page, float x, float y,
                       float w, float h, float scale);
std::optional<std::string> piano_stamp_target(PdfViewerApp& app);
bool update_piano_stamp(PdfViewerApp& app, std::string_view id,
                        const std::function<std::optional<PianoStampData>(const PianoStampData&)>& change);
void arm_piano_editorial(PdfViewerApp& app, app::FrameCtx& frame);

}  // namespace client::tools::piano_stamp
