#pragma once
// A stroke streamed to the room while it is drawn: each appended point replaces the stroke's
// copy in "strokes_map" in a transaction tagged with kLiveDrawOrigin. The undo manager does not
// track that origin, so live copies are never undo steps and replaced copies are collected.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/model/records.h"

namespace client::app {
class PdfViewerApp;
}

namespace client::sync {

// The whole stroke so far becomes its live copy. Only in a room and while the member may edit;
// returns whether the document changed.
bool write_live_stroke(app::PdfViewerApp& app, const shared::model::StrokeData& stroke);
// The stroke's binary form (as shared::encode gives it), the points written in one copy: a live
// copy is re-encoded for every added point.
std::vector<uint8_t> encode_stroke(const shared::model::StrokeData& stroke);
// Removes the stroke's live copy; returns whether there was one.
bool remove_live_stroke(app::PdfViewerApp& app, const std::string& id);

}  // namespace client::sync
