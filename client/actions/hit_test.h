#pragma once
// Which mark lies under the pointer on one page. Reads the document through the caller's
// transaction and changes nothing.
#include <cstdint>
#include <optional>

#include "client/model/record_cache.h"
#include "shared/tools/selection.h"
#include "ydoc/ydoc.h"

namespace client::app {

using shared::tools::selected_item_id;

// x, y: the pointer as fractions of the page; w, h: the page's size on screen; scale: screen
// points per PDF point. The kinds are scanned in a fixed order and the first mark that passes
// its kind's test is the answer; records that do not decode are never hit.
std::optional<shared::tools::SelectedItem> hit_test(const ydoc::Doc& doc, const ydoc::ReadTxn& txn,
                                                    uint16_t page_index, float x, float y, float w, float h,
                                                    float scale);
// The same answer read through the decoded-record cache (no decoding while nothing changed).
std::optional<shared::tools::SelectedItem> hit_test(model::RecordCache& cache, const ydoc::Doc& doc,
                                                    const ydoc::ReadTxn& txn, uint16_t page_index, float x, float y,
                                                    float w, float h, float scale);

}  // namespace client::app
