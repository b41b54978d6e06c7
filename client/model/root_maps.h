#pragma once
// Organisation of the shared document: one root map per mark kind, keyed by the mark's id and
// holding the record's binary form as a byte buffer, plus the room's own values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace client::model {

// The mark kinds in root-map order, which is also the annotation snapshot's map order.
enum class MarkKind : uint8_t {
  Stroke, Text, Barre, Comment, Audio, VemuStamp, LhStamp, StringStamp, Ligado, AccidentalStamp,
  VoiceHighlight, FretboardDiagram, NotationStamp, MetricRuler, ViolinStamp, ViolinGuide,
  ViolinFingerboard, ViolinHarmonic, PianoStamp, PianoGuide, PianoMark, PianoKeyboard,
};
inline constexpr size_t kMarkKindCount = 22;

// New kinds are only ever appended.
inline constexpr std::array<std::string_view, kMarkKindCount> kRecordRootMaps = {
    "strokes_map",         "texts_map",          "barres_map",              "comments_map",
    "audios_map",          "vemu_stamps_map",    "lh_stamps_map",           "string_stamps_map",
    "ligados_map",         "accidental_stamps_map", "voice_highlights_map", "fretboard_diagrams_map",
    "notation_stamps_map", "metric_rulers_map",  "violin_stamps_map",       "violin_guides_map",
    "violin_fingerboards_map", "violin_harmonics_map", "piano_stamps_map",  "piano_guides_map",
    "piano_marks_map",     "piano_keyboards_map",
};

constexpr std::string_view root_map_name(MarkKind k) { return kRecordRootMaps[static_cast<size_t>(k)]; }

constexpr std::optional<MarkKind> kind_of_root_map(std::string_view name) {
  for (size_t i = 0; i < kMarkKindCount; ++i)
    if (kRecordRootMaps[i] == name) return static_cast<MarkKind>(i);
  return std::nullopt;
}

// Audio clips are never undone or redone.
inline constexpr std::string_view kAudiosMap = "audios_map";
constexpr bool undo_tracked(MarkKind k) { return k != MarkKind::Audio; }

// Room-level values ("room_name", "active_presenter_id", "last_page_shift",
// "viewer_zoom_span:<user id>"); neither in the snapshot nor in the undo scope.
inline constexpr std::string_view kRoomMetadata = "room_metadata";

}  // namespace client::model
