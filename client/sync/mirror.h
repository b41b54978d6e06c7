#pragma once
// The application's snapshot kept in step with the shared document after received updates: a
// map whose recent commits are known key by key has only those entries read again; any other
// change reads the whole map.
#include <array>
#include <cstdint>

#include "client/app/room_sync_state.h"
#include "client/model/root_maps.h"
#include "client/sidecar/sidecar_state.h"

namespace ydoc {
class Doc;
}

namespace client::sync {

// Brings the 22 record maps of `snap` to what from_doc would give; path and PDF stay.
void refresh_mirror(sidecar::SidecarState& snap, const ydoc::Doc& doc, MirrorMarks& marks);

}  // namespace client::sync
