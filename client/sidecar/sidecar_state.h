#pragma once
// The annotation snapshot: the optional PDF path and bytes and one id-keyed map per mark kind,
// in root-map order. It is the body of the annotation file and the application's mirror of the
// shared document.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/metric_ruler/records.h"
#include "shared/model/lines.h"
#include "shared/model/records.h"
#include "shared/model/stamps.h"
#include "shared/piano/records.h"
#include "shared/violin/records.h"

namespace ydoc {
class Doc;
}

namespace client::sidecar {

template <class T>
using RecordMap = std::map<std::string, T>;

namespace m = shared::model;
namespace pn = shared::piano;
namespace vn = shared::violin;
namespace mr = shared::metric_ruler;

struct SidecarState {
  std::optional<std::string> pdf_path;
  std::optional<std::vector<uint8_t>> embedded_pdf;
  RecordMap<m::StrokeData> strokes;
  RecordMap<m::TextData> texts;
  RecordMap<m::BarreData> barres;
  RecordMap<m::CommentData> comments;
  RecordMap<m::AudioData> audios;
  RecordMap<m::VemuStampData> vemu_stamps;
  RecordMap<m::LhStampData> lh_stamps;
  RecordMap<m::StringStampData> string_stamps;
  RecordMap<m::LigadoData> ligados;
  RecordMap<m::AccidentalStampData> accidental_stamps;
  RecordMap<m::VoiceHighlightData> voice_highlights;
  RecordMap<m::FretboardDiagramData> fretboard_diagrams;
  RecordMap<m::NotationStampData> notation_stamps;
  RecordMap<mr::MetricRulerData> metric_rulers;
  RecordMap<vn::ViolinStampData> violin_stamps;
  RecordMap<vn::ViolinGuideData> violin_guides;
  RecordMap<vn::ViolinFingerboardData> violin_fingerboards;
  RecordMap<vn::ViolinHarmonicData> violin_harmonics;
  RecordMap<pn::PianoStampData> piano_stamps;
  RecordMap<pn::PianoGuideData> piano_guides;
  RecordMap<pn::PianoMarkData> piano_marks;
  RecordMap<pn::PianoKeyboardData> piano_keyboards;

  // Copies the 22 maps into the document in one transaction: inserts or replaces, never removes.
  void sync_to_doc(ydoc::Doc& doc) const;
  // The 22 maps read back from the document; values that are not byte buffers or do not decode
  // are skipped. No path and no PDF.
  static SidecarState from_doc(const ydoc::Doc& doc);

  bool operator==(const SidecarState&) const = default;

  template <class T>
  static RecordMap<T> no_entries() {
    return {};
  }
  // Field order is the file order. In the legacy JSON form the first six maps are required and
  // the later ones default to empty.
  static constexpr std::string_view type_name = "SidecarState";
  static constexpr auto fields = std::tuple{
      shared::codec::field("pdf_path", &SidecarState::pdf_path),
      shared::codec::field("embedded_pdf", &SidecarState::embedded_pdf),
      shared::codec::field("strokes", &SidecarState::strokes),
      shared::codec::field("texts", &SidecarState::texts),
      shared::codec::field("barres", &SidecarState::barres),
      shared::codec::field("comments", &SidecarState::comments),
      shared::codec::field("audios", &SidecarState::audios),
      shared::codec::field("vemu_stamps", &SidecarState::vemu_stamps),
      shared::codec::field("lh_stamps", &SidecarState::lh_stamps, &no_entries<m::LhStampData>),
      shared::codec::field("string_stamps", &SidecarState::string_stamps, &no_entries<m::StringStampData>),
      shared::codec::field("ligados", &SidecarState::ligados, &no_entries<m::LigadoData>),
      shared::codec::field("accidental_stamps", &SidecarState::accidental_stamps, &no_entries<m::AccidentalStampData>),
      shared::codec::field("voice_highlights", &SidecarState::voice_highlights, &no_entries<m::VoiceHighlightData>),
      shared::codec::field("fretboard_diagrams", &SidecarState::fretboard_diagrams,
                           &no_entries<m::FretboardDiagramData>),
      shared::codec::field("notation_stamps", &SidecarState::notation_stamps, &no_entries<m::NotationStampData>),
      shared::codec::field("metric_rulers", &SidecarState::metric_rulers, &no_entries<mr::MetricRulerData>),
      shared::codec::field("violin_stamps", &SidecarState::violin_stamps, &no_entries<vn::ViolinStampData>),
      shared::codec::field("violin_guides", &SidecarState::violin_guides, &no_entries<vn::ViolinGuideData>),
      shared::codec::field("violin_fingerboards", &SidecarState::violin_fingerboards,
                           &no_entries<vn::ViolinFingerboardData>),
      shared::codec::field("violin_harmonics", &SidecarState::violin_harmonics, &no_entries<vn::ViolinHarmonicData>),
      shared::codec::field("piano_stamps", &SidecarState::piano_stamps, &no_entries<pn::PianoStampData>),
      shared::codec::field("piano_guides", &SidecarState::piano_guides, &no_entries<pn::PianoGuideData>),
      shared::codec::field("piano_marks", &SidecarState::piano_marks, &no_entries<pn::PianoMarkData>),
      shared::codec::field("piano_keyboards", &SidecarState::piano_keyboards, &no_entries<pn::PianoKeyboardData>)};
};

inline constexpr size_t kSidecarFieldCount = 24;
// Index of the first record map among the fields.
inline constexpr size_t kFirstMapField = 2;

}  // namespace client::sidecar
