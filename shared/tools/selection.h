#pragma once
// The one selected mark: which kind, which part of it was grabbed, and the mark's id.
// Never stored or sent.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shared::tools {

// Declaration order is fixed; every kind's variants name the same record of one root map.
enum class SelectedKind : uint8_t {
  Stroke,
  Text,
  BarreStart,
  BarreEnd,
  Barre,
  LigadoStart,
  LigadoEnd,
  LigadoHandle,
  Ligado,
  Comment,
  Audio,
  VemuStamp,
  LhStamp,
  StringStamp,
  AccidentalStamp,
  VoiceHighlight,
  FretboardDiagram,
  NotationStamp,
  MetricRulerStart,
  MetricRulerEnd,
  MetricRuler,
  ViolinStamp,
  ViolinGuideStart,
  ViolinGuideEnd,
  ViolinGuide,
  ViolinFingerboard,
  ViolinHarmonic,
  PianoStamp,
  PianoGuideStart,
  PianoGuideEnd,
  PianoGuide,
  PianoGuideNotch,
  PianoMark,
  PianoKeyboard,
};

inline constexpr size_t kSelectedKindCount = 34;

inline constexpr std::array<std::string_view, kSelectedKindCount> kSelectedKindNames = {
    "Stroke",          "Text",           "BarreStart",        "BarreEnd",          "Barre",
    "LigadoStart",     "LigadoEnd",      "LigadoHandle",      "Ligado",            "Comment",
    "Audio",           "VemuStamp",      "LhStamp",           "StringStamp",       "AccidentalStamp",
    "VoiceHighlight",  "FretboardDiagram", "NotationStamp",   "MetricRulerStart",  "MetricRulerEnd",
    "MetricRuler",     "ViolinStamp",    "ViolinGuideStart",  "ViolinGuideEnd",    "ViolinGuide",
    "ViolinFingerboard", "ViolinHarmonic", "PianoStamp",      "PianoGuideStart",   "PianoGuideEnd",
    "PianoGuide",      "PianoGuideNotch", "PianoMark",        "PianoKeyboard",
};

inline constexpr std::string_view kind_name(SelectedKind k) { return kSelectedKindNames[static_cast<size_t>(k)]; }

// The root map holding the record that a variant names.
constexpr std::string_view root_map_of(SelectedKind k) {
  using K = SelectedKind;
  switch (k) {
    case K::Stroke: return "strokes_map";
    case K::Text: return "texts_map";
    case K::BarreStart:
    case K::BarreEnd:
    case K::Barre: return "barres_map";
    case K::LigadoStart:
    case K::LigadoEnd:
    case K::LigadoHandle:
    case K::Ligado: return "ligados_map";
    case K::Comment: return "comments_map";
    case K::Audio: return "audios_map";
    case K::VemuStamp: return "vemu_stamps_map";
    case K::LhStamp: return "lh_stamps_map";
    case K::StringStamp: return "string_stamps_map";
    case K::AccidentalStamp: return "accidental_stamps_map";
    case K::VoiceHighlight: return "voice_highlights_map";
    case K::FretboardDiagram: return "fretboard_diagrams_map";
    case K::NotationStamp: return "notation_stamps_map";
    case K::MetricRulerStart:
    case K::MetricRulerEnd:
    case K::MetricRuler: return "metric_rulers_map";
    case K::ViolinStamp: return "violin_stamps_map";
    case K::ViolinGuideStart:
    case K::ViolinGuideEnd:
    case K::ViolinGuide: return "violin_guides_map";
    case K::ViolinFingerboard: return "violin_fingerboards_map";
    case K::ViolinHarmonic: return "violin_harmonics_map";
    case K::PianoStamp: return "piano_stamps_map";
    case K::PianoGuideStart:
    case K::PianoGuideEnd:
    case K::PianoGuide:
    case K::PianoGuideNotch: return "piano_guides_map";
    case K::PianoMark: return "piano_marks_map";
    case K::PianoKeyboard: return "piano_keyboards_map";
  }
  return {};
}

// A variant and its payload: every variant carries the mark's id; PianoGuideNotch also the
// index of the grabbed notch (`notch` is 0 and unused for the others).
struct SelectedItem {
  SelectedKind kind = SelectedKind::Stroke;
  std::string id;
  uint8_t notch = 0;

  SelectedItem() = default;
  SelectedItem(SelectedKind k, std::string mark_id) : kind(k), id(std::move(mark_id)) {}
  static SelectedItem piano_guide_notch(std::string mark_id, uint8_t index) {
    SelectedItem s(SelectedKind::PianoGuideNotch, std::move(mark_id));
    s.notch = index;
    return s;
  }

  bool operator==(const SelectedItem& o) const {
    return kind == o.kind && id == o.id && (kind != SelectedKind::PianoGuideNotch || notch == o.notch);
  }
};

inline const std::string& selected_item_id(const SelectedItem& s) { return s.id; }

// Whether two selections name the same record (any part of it).
inline bool same_mark(const SelectedItem& a, const SelectedItem& b) {
  return root_map_of(a.kind) == root_map_of(b.kind) && a.id == b.id;
}

}  // namespace shared::tools
