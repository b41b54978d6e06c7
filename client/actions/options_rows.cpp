/*
 * Picks the options bar's row, badge, look and selector from the armed tool and the selected mark.
 * choose_options_row lets selected_row try first, unless Magic Pen or no tool is armed, and falls
 * back to armed_row, which goes by the tool. Both fill the caller's struct in place. selected_row
 * may have written the id before it refuses, so armed_row starts by clearing it. The app is read
 * but not changed.
 */
#include "client/actions/options_rows.h"

#include <initializer_list>

#include "shared/model/stamps.h"
#include "shared/piano/records.h"
#include "shared/violin/records.h"

namespace client::app {

namespace {

using shared::tools::SelectedKind;
using tools::ToolType;
using K = SelectedKind;
using T = ToolType;

// Equal to the default of OptionsRowChoice::accent, so a new colour has to be set in both places.
constexpr uint32_t kRestAccent = 0xDCBE8C;
constexpr uint32_t kNavigationAccent = 0xAA967D;

// Mover passes whatever the list holds, because it can edit the kinds of several tools; any other
// tool has to be listed.
bool armed_one_of(ToolType armed, std::initializer_list<ToolType> tools) {
  if (armed == T::Mover) return true;
  for (ToolType t : tools)
    if (armed == t) return true;
  return false;
}

// Gives null for an unknown id instead of inserting one. The pointer leads into the map itself, so
// it holds only while that entry stays in place.
template <class Map>
const typename Map::mapped_type* find(const Map& m, const std::string& id) {
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

// Leaves id and selector alone, so callers set those themselves. An empty badge argument clears
// the text left from an earlier choice.
void set(OptionsRowChoice& out, OptionsRow row, std::string_view badge, bool active, uint32_t accent = kRestAccent) {
  out.row = row;
  out.badge.assign(badge);
  out.active = active;
  out.accent = accent;
}

// Joins title and value with a bullet: a value of "1" under the title "LH Fingering" ends the
// badge in "LH Fingering • 1". Like set, it leaves id and selector to the caller.
void stamp_badge(OptionsRowChoice& out, std::string_view title, std::string_view value) {
  out.row = OptionsRow::SelectedStamp;
  out.badge.assign(title);
  out.badge += " \u2022 ";
  out.badge += value;
  out.active = true;
  out.accent = kRestAccent;
}

// Table A: true when the selection chose the row.
bool selected_row(const PdfViewerApp& app, OptionsRowChoice& out) {
  // With nothing selected, out is still untouched here.
  if (!app.selection) return false;
  const auto& sel = *app.selection;
  const auto& s = app.sidecar();
  const ToolType armed = app.current_tool;
  const std::string& id = sel.id;
  // Written before the tool and the record are checked, so a false return can leave this id
  // behind. The caller must then run armed_row, which resets it.
  out.id = id;
  out.selector = 0;
  // An arm first asks whether the armed tool edits this kind, then whether the snapshot still
  // holds the record. Failing either gives the armed tool's row instead.
  switch (sel.kind) {
    case K::Text:
      if (!armed_one_of(armed, {T::Text}) || !find(s.texts, id)) return false;
      set(out, OptionsRow::SelectedText, "\u270E Customizing Text", true);
      return true;
    case K::VemuStamp:
      if (!armed_one_of(armed, {T::VemuStamp})) return false;
      // stamp_badge returns nothing, so the comma operator supplies the true that reports a chosen
      // row.
      if (auto* r = find(s.vemu_stamps, id)) return stamp_badge(out, "\u270E VEMU Stamp", as_str(r->finger)), true;
      return false;
    case K::LhStamp:
      if (!armed_one_of(armed, {T::LhFingering})) return false;
      if (auto* r = find(s.lh_stamps, id)) return stamp_badge(out, "\u270E LH Fingering", as_str(r->finger)), true;
      return false;
    case K::StringStamp:
      if (!armed_one_of(armed, {T::StringNumber})) return false;
      if (auto* r = find(s.string_stamps, id)) return stamp_badge(out, "\u270E String Stamp", as_str(r->number)), true;
      return false;
    case K::AccidentalStamp:
      if (!armed_one_of(armed, {T::Accidental})) return false;
      if (auto* r = find(s.accidental_stamps, id))
        return stamp_badge(out, "\u270E Accidental", as_str(r->accidental)), true;
      return false;
    case K::NotationStamp:
      if (!armed_one_of(armed, {T::Notation})) return false;
      if (auto* r = find(s.notation_stamps, id)) return stamp_badge(out, "\u270E Notation", as_str(r->symbol)), true;
      return false;
    case K::FretboardDiagram:
      if (!armed_one_of(armed, {T::Fretboard}) || !find(s.fretboard_diagrams, id)) return false;
      set(out, OptionsRow::SelectedFretboard, "\u270E Customizing Fretboard", true);
      return true;
    // The end points, the handle and the whole mark are looked up under the same id in one map, so
    // grabbing any part shows the same row.
    case K::LigadoStart:
    case K::LigadoEnd:
    case K::LigadoHandle:
    case K::Ligado:
      if (!armed_one_of(armed, {T::Ligado}) || !find(s.ligados, id)) return false;
      set(out, OptionsRow::SelectedLigado, "\u2312 Customizing Ligado", true);
      return true;
    case K::MetricRulerStart:
    case K::MetricRulerEnd:
    case K::MetricRuler:
      if (!armed_one_of(armed, {T::MetricRuler}) || !find(s.metric_rulers, id)) return false;
      set(out, OptionsRow::SelectedRuler, "\u2669 Customizing Metric Ruler", true);
      return true;
    case K::Stroke:
      if (!armed_one_of(armed, {T::Pencil, T::Highlighter}) || !find(s.strokes, id)) return false;
      set(out, OptionsRow::SelectedStroke, "\u270E Customizing Stroke", true);
      return true;
    case K::Audio:
      if (!armed_one_of(armed, {T::Audio})) return false;
      if (auto* r = find(s.audios, id)) {
        set(out, OptionsRow::SelectedAudio, "\U0001F50A Voice Note \u2022 ", true);
        // The badge text ends in a bullet and a space, ready for the author's name from the
        // record.
        out.badge += r->author;
        return true;
      }
      return false;
    case K::ViolinStamp:
      if (!armed_one_of(armed, {T::ViolinBow, T::ViolinPosition, T::ViolinString, T::ViolinArticulation}))
        return false;
      if (auto* r = find(s.violin_stamps, id)) {
        set(out, OptionsRow::ViolinStamp, {}, true);
        // The family comes from the stored symbol, not from the armed tool: with ViolinBow armed,
        // a selected stamp of another family still shows its own.
        out.selector = static_cast<uint8_t>(shared::violin::family(r->symbol));
        return true;
      }
      return false;
    case K::ViolinGuideStart:
    case K::ViolinGuideEnd:
    case K::ViolinGuide:
      if (!armed_one_of(armed, {T::ViolinShift, T::ViolinBowRuler})) return false;
      if (auto* r = find(s.violin_guides, id)) {
        set(out, OptionsRow::ViolinGuide, {}, true);
        // Taken from the record's kind, so a selected guide decides the selector even when the
        // other guide tool is armed.
        out.selector = static_cast<uint8_t>(r->kind);
        return true;
      }
      return false;
    case K::ViolinFingerboard:
      if (!armed_one_of(armed, {T::ViolinFingerboard})) return false;
      set(out, OptionsRow::ViolinFingerboard, {}, true);
      // Accepted on the selection alone, so this row shows even when the snapshot has no record
      // under the id.
      return true;
    case K::ViolinHarmonic:
      if (!armed_one_of(armed, {T::ViolinHarmonic})) return false;
      set(out, OptionsRow::ViolinHarmonic, {}, true);
      return true;
    case K::PianoStamp:
      if (!armed_one_of(armed, {T::PianoFingering, T::PianoPedal})) return false;
      if (auto* r = find(s.piano_stamps, id)) {
        set(out, OptionsRow::PianoStamp, {}, true);
        out.selector = static_cast<uint8_t>(shared::piano::family(r->symbol));
        return true;
      }
      return false;
    case K::PianoGuideStart:
    case K::PianoGuideEnd:
    case K::PianoGuide:
    case K::PianoGuideNotch:
      if (!armed_one_of(armed, {T::PianoSubstitution, T::PianoPedalLine, T::PianoHands})) return false;
      if (auto* r = find(s.piano_guides, id)) {
        set(out, OptionsRow::PianoGuide, {}, true);
        out.selector = static_cast<uint8_t>(r->kind);
        return true;
      }
      return false;
    case K::PianoMark:
      if (!armed_one_of(armed, {T::PianoTouch, T::PianoHarmony})) return false;
      if (auto* r = find(s.piano_marks, id)) {
        set(out, OptionsRow::PianoMark, {}, true);
        // This row's selector is a tool value, not a family number. armed_row uses the same coding
        // for PianoMark, and the two must stay alike.
        out.selector = tools::tool_value(shared::piano::is_touch(r->mark) ? T::PianoTouch : T::PianoHarmony);
        return true;
      }
      return false;
    case K::PianoKeyboard:
      if (!armed_one_of(armed, {T::PianoKeyboard})) return false;
      set(out, OptionsRow::PianoKeyboard, {}, true);
      return true;
    case K::BarreStart:
    case K::BarreEnd:
    case K::Barre:
    case K::Comment:
    // These kinds have no row of their own, so the armed tool's row shows even while one of them
    // is selected.
    case K::VoiceHighlight: return false;
  }
  return false;
}

// Table B.
void armed_row(const PdfViewerApp& app, OptionsRowChoice& out) {
  // Clears what a refused selection may have left; an id here would claim that the selection chose
  // the row.
  out.id.reset();
  out.selector = 0;
  using R = OptionsRow;
  switch (app.current_tool) {
    case T::None: return set(out, R::NavigationTip, "\u270B Navigation Mode", false, kNavigationAccent);
    case T::Pencil: return set(out, R::SharedArmed, "\u270F Pen Tool", false);
    case T::Highlighter: return set(out, R::SharedArmed, "\u2712 Highlighter Tool", false);
    case T::Eraser: return set(out, R::EraserTip, "\u2702 Eraser Tool", false);
    case T::Text: return set(out, R::ArmedText, "T Text Tool", false);
    case T::Barre: return set(out, R::SharedArmed, "\u03B2 Barre Tool", false);
    case T::Comment: return set(out, R::CommentHint, "\U0001F4AC Comment Tool", false);
    case T::Mover: return set(out, R::MoverTip, "\u2196 Select & Move", false);
    case T::Audio: return set(out, R::ArmedAudio, "\U0001F50A Voice Note Tool", false);
    case T::VemuStamp: return set(out, R::ArmedStamp, "\U0001F3B8 VEMU Stamp Tool", false);
    case T::LhFingering: return set(out, R::ArmedStamp, "\U0001F3B8 LH Fingering Tool", false);
    case T::StringNumber: return set(out, R::ArmedStamp, "\U0001F3B8 String Stamp Tool", false);
    case T::Accidental: return set(out, R::ArmedStamp, "\U0001F3B8 Accidental Tool", false);
    case T::Ligado: return set(out, R::SharedArmed, "~ Ligado Tool", false);
    case T::VoiceHighlighter: return set(out, R::SharedArmed, "\u266A Voice Highlighter", false);
    case T::Fretboard: {
      // A selected diagram gets this far only when its record is absent from the snapshot. The
      // badge then looks active, but the id stays empty.
      const bool selected = app.selection && app.selection->kind == K::FretboardDiagram;
      return set(out, R::ArmedFretboard, selected ? "\u270E Fretboard Diagram" : "\U0001F3B8 Fretboard Diagram",
                 selected);
    }
    case T::Notation: return set(out, R::ArmedStamp, "\U0001D110 Notation Tool", false);
    case T::MetricRuler: return set(out, R::ArmedRuler, "\u2669 Metric Ruler", false);
    case T::MagicPen: return set(out, R::MagicPen, {}, false);
    case T::ViolinBow:
    case T::ViolinPosition:
    case T::ViolinString:
    case T::ViolinArticulation:
      set(out, R::ViolinStamp, {}, false);
      // Counts from ViolinBow, which gives 0, so the selector depends on how the four tools are
      // numbered.
      out.selector = tools::tool_value(app.current_tool) - tools::tool_value(T::ViolinBow);
      return;
    case T::ViolinShift:
    case T::ViolinBowRuler:
      set(out, R::ViolinGuide, {}, false);
      out.selector = app.current_tool == T::ViolinShift ? 0 : 1;
      return;
    case T::ViolinFingerboard: return set(out, R::ViolinFingerboard, {}, false);
    case T::ViolinHarmonic: return set(out, R::ViolinHarmonic, {}, false);
    case T::PianoFingering:
    case T::PianoPedal:
      set(out, R::PianoStamp, {}, false);
      out.selector = app.current_tool == T::PianoFingering ? 0 : 1;
      return;
    case T::PianoPedalLine:
    case T::PianoSubstitution:
    case T::PianoHands:
      set(out, R::PianoGuide, {}, false);
      // Pedal line gives 0, substitution 1 and hands 2; the order is fixed here and not taken from
      // the tool numbers.
      out.selector = app.current_tool == T::PianoPedalLine ? 0 : app.current_tool == T::PianoSubstitution ? 1 : 2;
      return;
    case T::PianoTouch:
    case T::PianoHarmony:
      set(out, R::PianoMark, {}, false);
      out.selector = tools::tool_value(app.current_tool);
      return;
    case T::PianoKeyboard: return set(out, R::PianoKeyboard, {}, false);
  }
}

}  // namespace

void choose_options_row(const PdfViewerApp& app, OptionsRowChoice& out) {
  // Tested before the selection, so a mark left selected cannot replace the Magic Pen row.
  if (app.current_tool == T::MagicPen) {
    out.id.reset();
    out.selector = 0;
    return set(out, OptionsRow::MagicPen, {}, false);
  }
  // With no tool armed the selection is not consulted, and the navigation tip shows even if a mark
  // is selected.
  if (app.current_tool != T::None && selected_row(app, out)) return;
  armed_row(app, out);
}

// Convenience form with a fresh struct; the other overload lets a caller reuse one struct and its
// string storage.
OptionsRowChoice choose_options_row(const PdfViewerApp& app) {
  OptionsRowChoice c;
  choose_options_row(app, c);
  return c;
}

}  // namespace client::app
