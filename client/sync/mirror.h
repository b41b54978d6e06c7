#pragma once
// The application's snapshot kept in step with the shared document after received updates: a
// map whose recent commits are known key by key has only those entries read again; any other
// change reads the whole map.
#include <array>
#include <cstdint>

#include "client/model/root_maps.h"
#include "client/sidecar/sidecar_state.h"

namespace ydoc {
class Doc;
}

namespace client::sync {

// The change counts the snapshot last matched, for one document.
struct MirrorMarks {
  uint64_t doc_instance = 0;  // 0: nothing matched yet
  std::array<uint64_t, model::kMarkKindCount> counts{};
};

// Brings the 22 record maps of `snap` to what from_doc would give; path and PDF stay.
void refresh_mirror(sidecar::SidecarState& snap, const ydoc::Doc& doc, MirrorMarks& marks);

}  // namespace client::sync
