#pragma once
// The application's snapshot kept in step with the shared document after received updates: a
// map whose recent commits are known key by key has only those entries read again; any other
// change, or one that touches more keys than half the entries held, reads the whole map.
#include <array>
#include <cstdint>

#include "client/app/room_sync_state.h"
#include "client/model/root_maps.h"
#include "client/sidecar/sidecar_state.h"

namespace ydoc {
class Doc;
}

namespace client::model {
class RecordCache;
}

namespace client::sync {

// Brings the 22 record maps of `snap` to what from_doc would give; path and PDF stay. A map read
// whole is handed to `cache` too, so the painter does not decode it again.
void refresh_mirror(sidecar::SidecarState& snap, const ydoc::Doc& doc, MirrorMarks& marks,
                    model::RecordCache* cache = nullptr);

}  // namespace client::sync
