// Restyling placed marks and the fretboard diagram editor.
#include <algorithm>

#include "client/app/markup_ops.h"
#include "shared/fretboard/geometry.h"
#include "shared/markup_metrics/markup_metrics.h"
#include "shared/sys/uuid.h"

namespace client::app {

using shared::tools::SelectedKind;
namespace mm = shared::markup_metrics;

namespace restyle_placed_ops {

template <class T>
std::optional<T> read(PdfViewerApp& app, std::string_view map, std::string_view id) {
  return read_stored<T>(app, map, id);
}

// Stores the record under the id the caller passes rather than under a field of the record, in a
// write transaction of its own. The snapshot is left alone here; rewrite brings it up to date
// afterwards.
template <class T>
void write(PdfViewerApp& app, std::string_view map, std::string_view id, const T& record) {
  auto m = app.doc().get_or_insert_map(map);
  auto txn = open_write(app.doc());
  txn.insert(m, id, shared::encode(record));
  txn.commit();
}

// Reads the record, lets `set` change it and, when that changed it, writes it back and mirrors
// it in every mode.
template <class T, class Set>
bool rewrite(PdfViewerApp& app, std::string_view id, Set&& set) {
  // The record type alone picks the root map's name, and snapshot_map uses the same kind index for
  // the snapshot's field. The name table and the field list must therefore keep the same order, or
  // a mark would be written to one kind's map and mirrored in another's.
  constexpr std::string_view map = model::kRecordRootMaps[PdfViewerApp::kind_index<T>()];
  auto rec = read<T>(app, map, id);
  if (!rec) return false;
  const T before = *rec;
  set(*rec);
  if (*rec == before) return false;  // the stored style already: nothing to write
  write(app, map, id, *rec);
  // The snapshot changes only after the write has been committed, and the record can be moved
  // because nothing below reads it.
  snapshot_map<T>(app.sidecar()).insert_or_assign(std::string(id), std::move(*rec));
  return true;
}

}  // namespace restyle_placed_ops

// Gives a placed mark a new colour and size, whichever part of it is selected: the start, end or
// handle of a mark leads to the same record through the shared id. The size lands in `size` or
// `thickness` depending on the record, and guides, keyboards, fingerboards and harmonics take only
// the colour. Nothing is sent to the room from here. False means that the kind is not restyled
// here, that the record is missing, or that it had this style already.
bool restyle_placed(PdfViewerApp& app, const SelectedItem& item, Color color, float size) {
  namespace r = restyle_placed_ops;
  namespace m = shared::model;
  namespace p = shared::piano;
  namespace v = shared::violin;
  const std::string& id = item.id;
  auto color_size = [&](auto& rec) {
    rec.color = color;
    rec.size = size;
  };
  auto color_only = [&](auto& rec) { rec.color = color; };
  auto color_thickness = [&](auto& rec) {
    rec.color = color;
    rec.thickness = size;
  };
  using K = SelectedKind;
  switch (item.kind) {
    // These kinds take no style here; a selected voice highlight is restyled by
    // restyle_selected_voice_mark instead.
    case K::Comment:
    case K::Audio:
    case K::VoiceHighlight: return false;
    case K::FretboardDiagram: {
      // restyle_fretboard reads the armed style and not these arguments, so they must be stored
      // there first. The armed fret count and tuning are applied along with the colour, and the
      // armed style stays changed even if the diagram turns out to be gone.
      auto& st = markup(app).fretboard_style;
      st.color = color;
      st.size = size;
      return restyle_fretboard(app, id);
    }
    case K::Stroke: return r::rewrite<m::StrokeData>(app, id, color_thickness);
    case K::Text: return r::rewrite<m::TextData>(app, id, color_size);
    case K::BarreStart:
    case K::BarreEnd:
    case K::Barre: return r::rewrite<m::BarreData>(app, id, color_thickness);
    case K::LigadoStart:
    case K::LigadoEnd:
    case K::LigadoHandle:
    case K::Ligado: {
      // The caller passes only a colour and a size, so the text size and the articulation come
      // from the armed ligado style.
      const auto& style = markup(app).ligado_style;
      return r::rewrite<m::LigadoData>(app, id, [&](m::LigadoData& rec) {
        rec.color = color;
        rec.thickness = size;
        rec.text_size = style.text_size;
        rec.articulation = ligado_articulation(style.articulation);
      });
    }
    case K::VemuStamp: return r::rewrite<m::VemuStampData>(app, id, color_size);
    case K::LhStamp: return r::rewrite<m::LhStampData>(app, id, color_size);
    case K::StringStamp: return r::rewrite<m::StringStampData>(app, id, color_size);
    case K::AccidentalStamp: return r::rewrite<m::AccidentalStampData>(app, id, color_size);
    case K::NotationStamp: return r::rewrite<m::NotationStampData>(app, id, color_size);
    case K::MetricRulerStart:
    case K::MetricRulerEnd:
    case K::MetricRuler: return r::rewrite<shared::metric_ruler::MetricRulerData>(app, id, color_size);
    case K::ViolinStamp: return r::rewrite<v::ViolinStampData>(app, id, color_size);
    case K::ViolinGuideStart:
    case K::ViolinGuideEnd:
    case K::ViolinGuide: return r::rewrite<v::ViolinGuideData>(app, id, color_only);
    case K::ViolinFingerboard: return r::rewrite<v::ViolinFingerboardData>(app, id, color_only);
    case K::ViolinHarmonic: return r::rewrite<v::ViolinHarmonicData>(app, id, color_only);
    case K::PianoStamp: return r::rewrite<p::PianoStampData>(app, id, color_size);
    case K::PianoGuideStart:
    case K::PianoGuideEnd:
    case K::PianoGuide:
    case K::PianoGuideNotch: return r::rewrite<p::PianoGuideData>(app, id, color_only);
    case K::PianoMark: return r::rewrite<p::PianoMarkData>(app, id, color_size);
    case K::PianoKeyboard: return r::rewrite<p::PianoKeyboardData>(app, id, color_only);
  }
  return false;
}

bool restyle_last_placed_stamp(PdfViewerApp& app) {
  if (!app.last_placed) return false;
  // A copy, so the item does not depend on the slot while the mark is rewritten. The slot's kind
  // is not checked: restyle_placed sorts that out.
  const SelectedItem item = *app.last_placed;
  auto& m = markup(app);
  return restyle_placed(app, item, m.stamp_color, m.stamp_size);
}

// Applies the armed voice, colour and size to the selected highlight and does nothing for another
// kind of selection. Reading and writing share one transaction. Unlike restyle_placed, it writes
// even when the style is unchanged and sends the change to the room itself.
void restyle_selected_voice_mark(PdfViewerApp& app) {
  if (!app.selection || app.selection->kind != SelectedKind::VoiceHighlight) return;
  const std::string id = app.selection->id;
  auto& m = markup(app);
  const uint8_t voice = mm::normalize_voice(m.voice_style.voice);
  shared::model::VoiceHighlightData rec;
  {
    auto txn = open_write(app.doc());
    auto map = app.doc().get_map("voice_highlights_map");
    std::optional<shared::model::VoiceHighlightData> stored;
    if (map) stored = model::decode_value<shared::model::VoiceHighlightData>(txn.get(*map, id));
    if (!stored) {
      txn.commit();
      return;
    }
    rec = std::move(*stored);
    rec.voice = voice;
    rec.color = m.voice_style.color;
    rec.size = m.voice_style.size;
    txn.insert(*map, id, shared::encode(rec));
    txn.commit();
  }
  // The block above has ended the transaction, so the change is committed before the snapshot
  // follows and the broadcast looks for unsent changes.
  app.sidecar().voice_highlights.insert_or_assign(id, std::move(rec));
  broadcast_crdt_update(app);
}

// Arms a voice with its own colour but keeps the transparency already in use: an alpha of 128
// stays 128 when the voice changes. The style must be complete before the last call, which reads
// it back from the state to restyle the selected highlight.
void arm_voice(PdfViewerApp& app, uint8_t voice) {
  auto& m = markup(app);
  m.voice_style.voice = mm::normalize_voice(voice);
  m.voice_style.color = mm::voice_color(m.voice_style.voice, m.voice_style.color.a);
  app.history().update_voice_style(m.voice_style.voice, m.voice_style.color, m.voice_style.size);
  restyle_selected_voice_mark(app);
}

// ---------------------------------------------------------------------------------------------
// Fretboard editor

void FretboardEditor::tap_cell(uint8_t string, uint8_t row) {
  if (row == 255) {
    // Strings count from 1 and the array from 0. Clamping keeps the index within 0 to 5, so string
    // 0 acts on the first entry and string 9 on the last.
    const size_t s = std::clamp<uint8_t>(string, 1, 6) - 1;
    uint8_t& v = diagram.open_mute[s];
    // Each tap steps the mark from 0 to 1, from 1 to 2 and back to 0; a larger stored value also
    // returns to 0.
    v = v == 0 ? 1 : (v == 1 ? 2 : 0);
    return;
  }
  auto& dots = diagram.dots;
  // A dot holds string, row and a number. The first tap on a cell adds the dot with 0, the next
  // five raise the number to 5, and the seventh removes it.
  auto it = std::find_if(dots.begin(), dots.end(), [&](const auto& d) { return d[0] == string && d[1] == row; });
  if (it == dots.end()) {
    dots.push_back({string, row, 0});
  } else if ((*it)[2] < 5) {
    ++(*it)[2];
  } else {
    dots.erase(it);
  }
}

// Sets the diagram's single barre from a drag along one row. The direction does not matter: from 5
// to 2 gives strings 2 to 5. A drag that ends on its starting string, or one in the band above the
// grid, is ignored.
void FretboardEditor::drag_barre(uint8_t row, uint8_t from, uint8_t to) {
  if (row == 255 || from == to) return;
  const uint8_t first = std::clamp<uint8_t>(std::min(from, to), 1, 6);
  const uint8_t last = std::clamp<uint8_t>(std::max(from, to), 1, 6);
  const shared::model::FretBarre b{row, first, last};
  // Drawing the same barre a second time takes it away; the dots it replaced do not come back.
  if (diagram.barre == b) {
    diagram.barre.reset();
    return;
  }
  diagram.barre = b;
  // A barre on row 1 over strings 2 to 5 removes the dot at string 3, row 1, and keeps the one at
  // string 6, row 1.
  std::erase_if(diagram.dots, [&](const auto& d) { return d[1] == row && d[0] >= first && d[0] <= last; });
}

bool FretboardEditor::is_blank() const {
  return diagram.dots.empty() && !diagram.barre &&
         std::all_of(diagram.open_mute.begin(), diagram.open_mute.end(), [](uint8_t v) { return v == 0; });
}

// Starts a new diagram in the editor from the armed style, replacing an open editor without
// committing it. The document is untouched until the commit, and stored_id stays absent, so a
// diagram left blank vanishes without a trace.
void open_fretboard_editor(PdfViewerApp& app, uint16_t page_index, PagePoint pos) {
  auto& m = markup(app);
  const auto& st = m.fretboard_style;
  FretboardEditor e;
  // The id exists from the start, so that style changes can find the diagram in the editor before
  // it is stored.
  e.diagram.id = shared::sys::new_uuid_v4();
  e.diagram.author = app.user_name();
  e.diagram.page_index = page_index;
  e.diagram.pos = pos;
  e.diagram.starting_fret = shared::fretboard::clamp_starting_fret(st.starting_fret);
  e.diagram.num_frets = shared::fretboard::clamp_frets(st.frets);
  e.diagram.tuning = st.tuning;
  e.diagram.size = st.size;
  e.diagram.color = st.color;
  e.page_index = page_index;
  m.fretboard_editor = std::move(e);
}

void edit_fretboard_diagram(PdfViewerApp& app, std::string_view id) {
  auto rec = read_stored<shared::model::FretboardDiagramData>(app, "fretboard_diagrams_map", id);
  if (!rec) return;
  FretboardEditor e;
  // Must be read before the record is moved into the editor on the next line.
  e.page_index = rec->page_index;
  e.diagram = std::move(*rec);
  e.stored_id = std::string(id);
  markup(app).fretboard_editor = std::move(e);
}

// Closes the editor and stores its diagram, or deletes the stored diagram when everything was
// cleared from it. True means there is a change for the caller to pass on; a new diagram left
// blank or an unchanged edit gives false.
bool commit_fretboard_editor(PdfViewerApp& app) {
  auto& m = markup(app);
  if (!m.fretboard_editor) return false;
  FretboardEditor e = std::move(*m.fretboard_editor);
  m.fretboard_editor.reset();
  if (e.is_blank()) {
    if (!e.stored_id) return false;
    const std::string id = *e.stored_id;
    {
      auto txn = open_write(app.doc());
      remove_markup(txn, app.doc(), app.sidecar(), SelectedItem(SelectedKind::FretboardDiagram, id));
      txn.commit();
    }
    // Neither the remembered id nor the selection may keep pointing at the removed diagram, since
    // arm_fretboard_style picks its target from them.
    if (m.last_fretboard == id) m.last_fretboard.reset();
    if (app.selection && app.selection->kind == SelectedKind::FretboardDiagram && app.selection->id == id)
      app.selection.reset();
    return true;
  }
  const std::string id = e.diagram.id;
  // Set even when nothing is written below, so the next style change still reaches the diagram
  // edited last.
  m.last_fretboard = id;
  // An edit that changed nothing writes nothing: no undo step, no room update.
  auto stored = read_stored<shared::model::FretboardDiagramData>(app, "fretboard_diagrams_map", id);
  if (stored && *stored == e.diagram) return false;
  // The mirror follows the document in every mode: Save keeps a new diagram, and a later copy
  // towards the document cannot bring an old one back.
  app.sidecar().fretboard_diagrams.insert_or_assign(id, e.diagram);
  write_record(app, "fretboard_diagrams_map", e.diagram);
  return true;
}

// Applies the armed size, colour, fret count and tuning to a diagram; its starting fret stays as
// it is. A diagram open in the editor changes only in the working copy, which reaches the document
// at the commit, and the result is then true in any case.
bool restyle_fretboard(PdfViewerApp& app, std::string_view id) {
  auto& m = markup(app);
  const auto& st = m.fretboard_style;
  const uint8_t frets = shared::fretboard::clamp_frets(st.frets);
  if (m.fretboard_editor && m.fretboard_editor->diagram.id == id) {
    auto& d = m.fretboard_editor->diagram;
    d.size = st.size;
    d.color = st.color;
    d.num_frets = frets;
    d.tuning = st.tuning;
    return true;
  }
  auto map = app.doc().get_or_insert_map("fretboard_diagrams_map");
  shared::model::FretboardDiagramData rec;
  {
    auto txn = open_write(app.doc());
    auto stored = model::decode_value<shared::model::FretboardDiagramData>(txn.get(map, id));
    if (!stored) {
      txn.commit();
      return false;
    }
    rec = std::move(*stored);
    const auto before = rec;
    rec.size = st.size;
    rec.color = st.color;
    rec.num_frets = frets;
    rec.tuning = st.tuning;
    // Rows count from 0, so with 4 frets rows 0 to 3 stay and a dot on row 4 goes. Raising the
    // fret count later does not bring it back.
    std::erase_if(rec.dots, [&](const auto& d) { return d[1] >= frets; });
    if (rec.barre && (*rec.barre)[0] >= frets) rec.barre.reset();
    if (rec == before) {  // the style it has already: nothing to write
      txn.commit();
      return false;
    }
    txn.insert(map, id, shared::encode(rec));
    txn.commit();
  }
  app.sidecar().fretboard_diagrams.insert_or_assign(std::string(id), std::move(rec));
  return true;
}

// Saves the armed style to the history and applies it to one diagram: the selected one, else the
// one in the editor, else the last one committed. The fret count is saved as armed and clamped
// where it is used.
bool arm_fretboard_style(PdfViewerApp& app) {
  auto& m = markup(app);
  const auto& st = m.fretboard_style;
  app.history().update_fretboard_style(st.color, st.size, st.frets, st.tuning);
  std::optional<std::string> id;
  if (app.selection && app.selection->kind == SelectedKind::FretboardDiagram) id = app.selection->id;
  else if (m.fretboard_editor) id = m.fretboard_editor->diagram.id;
  else if (m.last_fretboard) id = m.last_fretboard;
  if (!id) return false;
  return restyle_fretboard(app, *id);
}

}  // namespace client::app
