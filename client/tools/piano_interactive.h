/*
 * Lets two tools share one kind of mark record: a mark is placed from the armed values, then
 * found, moved or revoiced by its id.
 */
#pragma once
// The touch-mark and harmony tools on the application object.
#include <functional>
#include <optional>
#include <string>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "shared/piano/marks.h"

namespace client::tools::piano_interactive {

using app::PdfViewerApp;
using shared::piano::HarmonyMark;
using shared::piano::PianoMarkData;

// owns compares a tool number with these two constants; a tool with another number owns no mark.
inline constexpr uint8_t kTouchTool = 32;
inline constexpr uint8_t kHarmonyTool = 34;

std::optional<PianoMarkData> decode(const ydoc::ValueView& value);
// x and y are fractions of the page. Returns the id of the new mark, which is also selected.
std::string place_piano_mark(PdfViewerApp& app, uint16_t page, shared::piano::PianoMark mark, float x, float y);
std::string place_touch_from_dial(PdfViewerApp& app, uint16_t page, float x, float y, shared::piano::DragVector drag);
std::string place_harmony_from_dial(PdfViewerApp& app, uint16_t page, const shared::piano::HarmonyDialTrack& track,
                                    float x, float y);
void write_piano_mark(PdfViewerApp& app, const PianoMarkData& record);
// Returns a copy of the first mark hit in map order, or nullopt.
std::optional<PianoMarkData> piano_mark_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page, float x,
                                           float y, float w, float h, float scale);
void move_in(ydoc::Doc& doc, ydoc::TransactionMut& txn, sidecar::RecordMap<PianoMarkData>& snapshot,
             std::string_view id, size_t page_count, float dx, float dy);
bool owns(uint8_t tool, const PianoMarkData& record);

HarmonyMark armed_harmony(PdfViewerApp& app);
// Differs from armed_harmony only while a harmony mark is selected.
HarmonyMark shown_harmony(PdfViewerApp& app);
std::optional<std::string> piano_mark_target(PdfViewerApp& app);
bool update_piano_mark(PdfViewerApp& app, std::string_view id,
                       const std::function<std::optional<PianoMarkData>(const PianoMarkData&)>& change);
// Sets frame.changed only when an existing harmony mark is the target.
void set_harmony_voice(PdfViewerApp& app, shared::piano::VoiceBalance voice, app::FrameCtx& frame);
void cycle_harmony_voice(PdfViewerApp& app, app::FrameCtx& frame);

}  // namespace client::tools::piano_interactive
