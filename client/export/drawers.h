#pragma once
// The per-kind drawing steps of the export, run for one page in the export's order of kinds.
#include <span>

#include "client/export/canvas.h"
#include "client/sidecar/sidecar_state.h"

namespace client::pdf_export {

namespace m = shared::model;
namespace pn = shared::piano;
namespace vn = shared::violin;
namespace mr = shared::metric_ruler;

template <class T>
using Marks = std::span<const T* const>;

// The records of one page, kind by kind, each in its map's order.
struct PageMarks {
  Marks<m::StrokeData> strokes;
  Marks<m::VoiceHighlightData> voice_highlights;
  Marks<m::TextData> texts;
  Marks<m::BarreData> barres;
  Marks<mr::MetricRulerData> metric_rulers;
  Marks<m::LigadoData> ligados;
  Marks<m::VemuStampData> vemu_stamps;
  Marks<m::LhStampData> lh_stamps;
  Marks<m::StringStampData> string_stamps;
  Marks<m::FretboardDiagramData> fretboard_diagrams;
  Marks<m::AccidentalStampData> accidental_stamps;
  Marks<m::NotationStampData> notation_stamps;
  Marks<vn::ViolinStampData> violin_stamps;
  Marks<pn::PianoStampData> piano_stamps;
  Marks<vn::ViolinGuideData> violin_guides;
  Marks<vn::ViolinFingerboardData> violin_fingerboards;
  Marks<vn::ViolinHarmonicData> violin_harmonics;
  Marks<pn::PianoGuideData> piano_guides;
  Marks<pn::PianoKeyboardData> piano_keyboards;
  Marks<pn::PianoMarkData> piano_marks;
};

// Strokes, voice highlights, texts, barres, metric rulers, ligados and the three finger/string stamps.
void draw_general_marks(Canvas& cv, const PageMarks& pm);
// Fretboard diagrams, accidental, notation, violin and piano stamps.
void draw_music_marks(Canvas& cv, const PageMarks& pm);
// The display-list kinds.
void draw_layout_marks(Canvas& cv, const PageMarks& pm);

}  // namespace client::pdf_export
