#pragma once
// The undo manager over the mark maps: every record root map but "audios_map", which is created
// and left outside, so clips are never undone. Capture timeout 500 ms; transactions without an
// origin are recorded.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "shared/sys/clock.h"
#include "ydoc/ydoc.h"

namespace client::model {

// Creation order of the root maps; the first is the manager's first scope, the last stays out.
inline constexpr std::array<std::string_view, 22> kUndoScopeOrder = {
    "strokes_map",          "texts_map",           "barres_map",           "ligados_map",
    "comments_map",         "vemu_stamps_map",     "lh_stamps_map",        "string_stamps_map",
    "accidental_stamps_map", "voice_highlights_map", "fretboard_diagrams_map", "notation_stamps_map",
    "metric_rulers_map",    "violin_stamps_map",   "piano_stamps_map",     "violin_guides_map",
    "piano_guides_map",     "violin_fingerboards_map", "violin_harmonics_map", "piano_marks_map",
    "piano_keyboards_map",  "audios_map",
};

inline constexpr uint64_t kCaptureTimeoutMs = 500;

// Milliseconds of the clock's steady time, always positive, for the undo manager's grouping.
std::function<uint64_t()> undo_clock(std::shared_ptr<shared::sys::Clock> clock);

std::unique_ptr<ydoc::UndoManager> create_undo_mgr(ydoc::Doc& doc, std::shared_ptr<shared::sys::Clock> clock);

}  // namespace client::model
