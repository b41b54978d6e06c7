/*
 * Draws the options bar's rows of controls for the armed tool or the selected mark, rerun each
 * frame in immediate mode. An armed row edits the tool's live style; a selected row loads a copy
 * of the record from the sidecar snapshot and, when a control changes, carries the edit into the
 * armed style as well. Text, stroke, stamp and ligado records are then written back to the
 * document and the snapshot, while fretboard and ruler edits go through the app's arming
 * functions. The last part draws the magic pen's row, its popup of dial tools, and the controls
 * for the mark it placed last. Helpers report whether anything changed, so idle frames write
 * nothing to the document.
 */
#include "client/ui/options/rows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "client/actions/documents.h"
#include "client/app/markup_ops.h"
#include "client/tools/string_tools.h"
#include "client/theme/controls.h"
#include "client/theme/icons.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/tools/magic_pen_session.h"
#include "platform/gui/gui_context.h"
#include "client/tools/option_values.h"
#include "client/ui/options/widgets.h"
#include "shared/fretboard/geometry.h"
#include "shared/markup_metrics/markup_metrics.h"

namespace client::ui::options {

namespace th = client::theme;
namespace ov = client::tools::options;
namespace mm = shared::markup_metrics;
using shared::tools::SelectedKind;
using tools::ToolType;

namespace {

// The opacity sliders work in fractions while alpha is stored as a byte, so the floor is given as
// alpha 26 of 255, about 10%. It keeps the highlighter and voice sliders from reaching full
// transparency.
constexpr float kHighlighterMinOpacity = 26.0f / 255.0f;

// NaN differs from itself under ==, so without the second test a size that is NaN before and after
// a frame would count as a size change.
bool same(float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); }

// The selected-mark write: the working copy into its root map (never created here), the snapshot,
// and the frame's changed flag.
template <class T>
void write_selected(RowArgs& a, const T& rec) {
  // The name is picked at compile time from the record type, so the document map and the snapshot
  // map used below both follow from T and cannot be mismatched by a caller.
  constexpr std::string_view name = model::kRecordRootMaps[app::PdfViewerApp::kind_index<T>()];
  {
    // The inner scope ends the write transaction before the snapshot is touched.
    auto txn = app::open_write(a.app.doc());
    if (auto map = a.app.doc().get_map(name)) txn.insert(*map, rec.id, shared::encode(rec));
    txn.commit();
  }
  // working_copy reads from this snapshot on the next frame, so the edited record has to replace
  // the old one here, or the control would jump back to its former value.
  app::snapshot_map<T>(a.app.sidecar()).insert_or_assign(rec.id, rec);
  a.ctx.changed = true;
}

// A copy of the selected record from the snapshot.
template <class T>
std::optional<T> working_copy(RowArgs& a) {
  // With no selected id, or an id the snapshot no longer holds, the result is empty and the
  // calling row stops before drawing its controls.
  if (!a.choice.id) return std::nullopt;
  const auto& m = app::snapshot_map<T>(a.app.sidecar());
  auto it = m.find(*a.choice.id);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

// A 12-point label in #DCBE8C ("Frets", "Tuning", "Show").
void label_text(std::string_view text) {
  next_item();
  th::label(text, 12, th::rgb(0xDCBE8C), platform::gui::Family::Proportional, false);
}

// "Color", the colour button, 6 points and a slider.
bool color_and_slider(std::string_view id, shared::model::Color& color, std::string_view caption, float& value,
                      float lo, float hi, bool* color_changed = nullptr) {
  // The two results are kept in separate variables so that both widgets run each frame. Joining
  // the calls directly with || would skip the slider on a frame where the colour changed. The
  // optional out flag is written on each call, false included, so callers can tell a colour edit
  // from a slider edit.
  color_label();
  const bool c = color_button(id, color);
  if (color_changed) *color_changed = c;
  gap(6);
  const bool s = draw_slider(caption, value, lo, hi);
  return c || s;
}

void pen_row(RowArgs& a) {
  // The result is dropped because the widgets edit the live style through references.
  // magic_pen_row edits this same pen style, so both rows show one value.
  auto& st = a.app.live.pen_style;
  color_and_slider("pen", st.color, "Thickness", st.thickness, 1, 40);
}

void highlighter_row(RowArgs& a) {
  auto& st = a.app.live.highlighter_style;
  color_label();
  // A picked colour gets its alpha adjusted from the picked value before the slider below reads
  // it, so the slider already shows the adjusted opacity in the same frame.
  if (color_button("highlighter", st.color)) st.color.a = ov::highlighter_picked_alpha(st.color.a);
  gap(6);
  // The slider edits a float copy, for example alpha 128 becomes about 0.502. It is converted back
  // only when the slider reports a change, so idle frames cannot shift the alpha by rounding.
  float opacity = st.color.a / 255.0f;
  if (draw_slider_pct("Opacity", opacity, kHighlighterMinOpacity, 1.0f)) st.color.a = ov::opacity_alpha(opacity);
  gap(6);
  draw_slider("Thickness", st.thickness, 6, 60);
}

void barre_row(RowArgs& a) {
  auto& st = a.app.live.barre_style;
  bool changed = color_and_slider("barre", st.color, "Thickness", st.thickness, 1, 20);
  gap(6);
  // The result holds the new fraction and prefix together and is present only when one was picked.
  // barre_label_edited is raised just for that case, not for a change of colour or thickness.
  if (auto pick = draw_barre_options(st.fraction, st.prefix)) {
    st.fraction = std::move(pick->first);
    st.prefix = std::move(pick->second);
    a.barre_label_edited = true;
    changed = true;
  }
  if (changed) a.app.history().update_barre_style(st.color, st.thickness, st.fraction, st.prefix);
}

// The four ligado controls on a style; true when any changed.
bool ligado_controls(shared::model::Color& color, float& thickness, float& text_size, std::string& articulation) {
  // The controls edit the caller's style through references, so the same code serves the armed
  // style and a selected record's copy. Each result is merged with |= or an if rather than ||,
  // which keeps all four controls drawn on a frame where an earlier one changed.
  bool changed = color_and_slider("ligado", color, "Thickness", thickness, 1, 20);
  gap(6);
  changed |= draw_slider("Letter", text_size, 8, 40);
  gap(6);
  if (auto code = draw_articulations(articulation)) {
    articulation.assign(*code);
    changed = true;
  }
  return changed;
}

void ligado_row(RowArgs& a) {
  auto& st = app::markup(a.app).ligado_style;
  if (ligado_controls(st.color, st.thickness, st.text_size, st.articulation))
    a.app.history().update_ligado_style(st.color, st.thickness, st.text_size, st.articulation);
}

void voice_row(RowArgs& a) {
  auto& st = app::markup(a.app).voice_style;
  // Picking a voice is left wholly to arm_voice and does not set the changed flag below, so only
  // size and opacity edits reach the history update and the restyling of the selected mark.
  if (auto v = draw_voice_swatches(st.voice)) app::arm_voice(a.app, *v);
  gap(6);
  bool changed = draw_slider("Size", st.size, 4, 24);
  gap(6);
  float opacity = st.color.a / 255.0f;
  if (draw_slider_pct("Opacity", opacity, kHighlighterMinOpacity, 1.0f)) {
    st.color.a = ov::opacity_alpha(opacity);
    changed = true;
  }
  if (changed) {
    a.app.history().update_voice_style(st.voice, st.color, st.size);
    app::restyle_selected_voice_mark(a.app);
  }
  draw_separator();
  label_text("Show");
  // The chips from here on change only which voices the view filters to; they alter no style or
  // record.
  auto& view = a.app.view;
  next_item();
  // Clearing the filter leaves voice_layer at its last number. The part after ## follows ImGui's
  // label convention: it goes into the widget id and is not displayed.
  if (th::toggle_chip_sized("All##voice_filter", !view.voice_layer_filter, ImVec2(0, 34)).clicked)
    view.voice_layer_filter = false;
  for (uint8_t v = 1; v <= 3; ++v) {
    next_item();
    std::string label(mm::voice_label(v));
    label += "##voice_filter";
    // Both the flag and the number are tested because the number outlives the filter. After
    // choosing voice 2 and then All, voice_layer is still 2, yet chip 2 must be dark.
    if (th::toggle_chip_sized(label, view.voice_layer_filter && view.voice_layer == v, ImVec2(0, 34)).clicked) {
      view.voice_layer_filter = true;
      view.voice_layer = v;
    }
  }
}

// The order is also the index into kStampHints, so a new or moved value needs the matching change
// there.
enum class StampKind : uint8_t { Right, Left, String, Accidental, Notation };

// An empty result makes armed_stamp_row draw nothing, so a new stamp tool has to be listed here
// before it gets a row.
std::optional<StampKind> stamp_kind_of_tool(ToolType t) {
  switch (t) {
    case ToolType::VemuStamp: return StampKind::Right;
    case ToolType::LhFingering: return StampKind::Left;
    case ToolType::StringNumber: return StampKind::String;
    case ToolType::Accidental: return StampKind::Accidental;
    case ToolType::Notation: return StampKind::Notation;
    default: return std::nullopt;
  }
}

// The stamp keys of the user state after a change of the colour or the size (or both), as
// each kind and form writes them.
void save_stamp_keys(app::PdfViewerApp& app, StampKind kind, bool selected, bool color_changed, bool size_changed,
                     shared::model::Color color, float size) {
  auto& h = app.history();
  auto& c = h.config;
  const bool all_three = kind == StampKind::Right || kind == StampKind::Accidental || kind == StampKind::Notation;
  // Left-hand and string stamps save their own colour and size as a pair, whichever of the two
  // changed. The other three kinds share one look and spread it over the vemu, left-hand and
  // string keys.
  if (!all_three) {
    if (kind == StampKind::Left)
      h.update_lh_style(color, size);
    else
      h.update_string_style(color, size);
    return;
  }
  // For example, resizing a selected accidental also rewrites the three colour keys, while
  // resizing a selected Right stamp, or any armed stamp that gets this far, writes only the three
  // size keys.
  const bool both = selected && kind != StampKind::Right;  // a selected accidental or notation writes all six
  if (color_changed || both) c.last_vemu_color = c.last_lh_color = c.last_string_color = color;
  if (size_changed || both) c.last_vemu_size = c.last_lh_size = c.last_string_size = size;
  // The assignments above only alter the config in memory, so one save follows them all.
  h.save();
}

// Indexed by the numeric value of StampKind; the entries must stay in that order and match its
// count.
constexpr std::string_view kStampHints[] = {
    "\u2139 Hold stationary for visual menu, or flick directionally for instant stamp",
    "\u2139 Hold stationary for visual menu, or flick directionally for instant stamp (1-4, 0)",
    "\u2139 Hold stationary for visual menu, or flick directionally for instant stamp (1-6 in circle)",
    "\u2139 Hold stationary for visual menu, or flick directionally for instant stamp (\u266F \u266D \u266E); "
    "right-click for \u266E",
    "\u2139 Click the score to open the dial; double-click a mark to change it",
};

template <class T>
void stamp_selected(RowArgs& a, StampKind kind) {
  auto rec = working_copy<T>(a);
  if (!rec) return;
  bool color_changed = false;
  // The slider edits rec->size in place, so the old value must be taken first to tell afterwards
  // whether the size moved.
  const float size_before = rec->size;
  // Leaving here on idle frames keeps the keys and the document from being written each time the
  // row is drawn.
  if (!color_and_slider("stamp", rec->color, "Size", rec->size, 10, 120, &color_changed)) return;
  auto& m = app::markup(a.app);
  const bool size_changed = !same(rec->size, size_before);
  // Only the attribute that was edited passes to the armed stamp. Resizing a red mark while blue
  // is armed leaves blue armed, at the new size.
  if (color_changed) m.stamp_color = rec->color;
  if (size_changed) m.stamp_size = rec->size;
  save_stamp_keys(a.app, kind, true, color_changed, size_changed, rec->color, rec->size);
  write_selected(a, *rec);
}

}  // namespace

void shared_armed_row(RowArgs& a) {
  // The object is not used by name again, but it must stay alive while the called row draws, since
  // the layout lasts for its scope.
  Flow row(6);
  switch (a.app.current_tool) {
    case ToolType::Pencil: return pen_row(a);
    case ToolType::Highlighter: return highlighter_row(a);
    case ToolType::Barre: return barre_row(a);
    case ToolType::Ligado: return ligado_row(a);
    case ToolType::VoiceHighlighter: return voice_row(a);
    default: return;
  }
}

void armed_text_row(RowArgs& a) {
  Flow row(6);
  auto& st = app::markup(a.app).text_style;
  // The armed style is edited in place. The 8 to 72 range matches selected_text_row and the magic
  // pen's text controls, which work on the same style.
  color_and_slider("text", st.color, "Font Size", st.size, 8, 72);
  gap(6);
  draw_separator();
  hint("\u2139 Click anywhere on canvas to insert text");
}

void selected_text_row(RowArgs& a) {
  Flow row(6);
  auto rec = working_copy<shared::model::TextData>(a);
  if (!rec) return;
  if (!color_and_slider("text", rec->color, "Font Size", rec->size, 8, 72)) return;
  // The armed text style takes both values, not just the edited one, so the next text inserted
  // looks like the mark that was edited.
  auto& st = app::markup(a.app).text_style;
  st.color = rec->color;
  st.size = rec->size;
  write_selected(a, *rec);
  a.app.history().update_text_style(rec->color, rec->size);
}

void selected_stroke_row(RowArgs& a) {
  Flow row(6);
  auto rec = working_copy<shared::model::StrokeData>(a);
  if (!rec) return;
  bool color_changed = false;
  if (!color_and_slider("stroke", rec->color, "Thickness", rec->thickness, 1, 40, &color_changed)) return;
  write_selected(a, *rec);
  // The record is already stored by now. The edit passes on to an armed style only when the pencil
  // or the highlighter is armed; with another tool the stroke alone changes.
  const ToolType armed = a.app.current_tool;
  if (armed != ToolType::Pencil && armed != ToolType::Highlighter) return;
  auto& st = armed == ToolType::Pencil ? a.app.live.pen_style : a.app.live.highlighter_style;
  // One attribute is copied per frame, and colour wins if both moved. Recolouring a stroke of
  // thickness 3 while the pencil is armed at 12 gives the new colour to the pencil and leaves it
  // at 12. The save below then takes the whole armed style.
  if (color_changed)
    st.color = rec->color;
  else
    st.thickness = rec->thickness;
  if (armed == ToolType::Pencil)
    a.app.history().update_pen_style(st.color, st.thickness);
  else
    a.app.history().update_highlighter_style(st.color, st.thickness);
}

void selected_audio_row(RowArgs& a) {
  Flow row(8);
  next_item();
  // The button is drawn before the id is tested, so it shows even without a selected id. A click
  // then does nothing, as it does when the snapshot has no clip under that id.
  if (th::add(th::Button{.label = "\u25B6 Play Voice Note", .text_size = 12}).clicked && a.choice.id) {
    const auto& clips = app::snapshot_map<shared::model::AudioData>(a.app.sidecar());
    if (auto it = clips.find(*a.choice.id); it != clips.end()) {
      // The new player replaces the old one, which ends its playback; a failure keeps it.
      auto player = audio::AudioPlayer::start_with(a.app.audio.mode, it->second.wav_bytes, it->second.author,
                                                   a.app.clock());
      if (player)
        a.app.audio.player = std::move(*player);
      else
        app::toast(a.app, "\xE2\x9A\xA0\xEF\xB8\x8F " + player.error());
    }
  }
  hint("\u24D8 Drag on canvas to reposition");
}

void armed_stamp_row(RowArgs& a) {
  Flow row(6);
  // The hint lookup at the end relies on this being resolved to a kind, hence the early return for
  // tools that are not stamps.
  const auto kind = stamp_kind_of_tool(a.app.current_tool);
  if (!kind) return;
  auto& m = app::markup(a.app);
  bool color_changed = false;
  // Taken before the slider runs, because the slider overwrites m.stamp_size directly.
  const float size_before = m.stamp_size;
  if (color_and_slider("stamp", m.stamp_color, "Size", m.stamp_size, 10, 120, &color_changed)) {
    const bool size_changed = !same(m.stamp_size, size_before);
    save_stamp_keys(a.app, *kind, false, color_changed, size_changed, m.stamp_color, m.stamp_size);
    // The stamp placed last follows the armed look. The frame counts as changed only when the call
    // reports that it restyled one.
    if (app::restyle_last_placed_stamp(a.app)) a.ctx.changed = true;
  }
  gap(6);
  draw_separator();
  hint(kStampHints[static_cast<size_t>(*kind)]);
}

void selected_stamp_row(RowArgs& a) {
  Flow row(6);
  if (!a.app.selection) return;
  // The record type comes from app.selection while working_copy takes the id from a.choice, so
  // both must refer to the same mark. An id that is absent from that type's snapshot leaves the
  // row empty.
  switch (a.app.selection->kind) {
    case SelectedKind::VemuStamp: return stamp_selected<shared::model::VemuStampData>(a, StampKind::Right);
    case SelectedKind::LhStamp: return stamp_selected<shared::model::LhStampData>(a, StampKind::Left);
    case SelectedKind::StringStamp: return stamp_selected<shared::model::StringStampData>(a, StampKind::String);
    case SelectedKind::AccidentalStamp:
      return stamp_selected<shared::model::AccidentalStampData>(a, StampKind::Accidental);
    case SelectedKind::NotationStamp: return stamp_selected<shared::model::NotationStampData>(a, StampKind::Notation);
    default: return;
  }
}

void selected_ligado_row(RowArgs& a) {
  Flow row(6);
  auto rec = working_copy<shared::model::LigadoData>(a);
  if (!rec) return;
  // Unlike a stamp, an edited ligado hands all four of its values to the armed style and the saved
  // keys, not just the one that changed.
  if (!ligado_controls(rec->color, rec->thickness, rec->text_size, rec->articulation)) return;
  auto& st = app::markup(a.app).ligado_style;
  st.color = rec->color;
  st.thickness = rec->thickness;
  st.text_size = rec->text_size;
  st.articulation = rec->articulation;
  a.app.history().update_ligado_style(rec->color, rec->thickness, rec->text_size, rec->articulation);
  write_selected(a, *rec);
}

namespace {
// "Frets" segments and the "Tuning" chips on the armed style; true when one was clicked.
bool frets_and_tuning(app::FretboardStyle& st) {
  namespace fb = shared::fretboard;
  bool changed = false;
  gap(6);
  label_text("Frets");
  for (uint8_t n : {uint8_t(4), uint8_t(5)}) {
    // Builds a one-character string from the digit, so 4 becomes "4". This holds only for counts
    // below 10.
    const char text[2] = {char('0' + n), 0};
    if (draw_segment(text, st.frets == n).clicked) {
      st.frets = n;
      changed = true;
    }
  }
  gap(6);
  draw_separator();
  label_text("Tuning");
  // A tuning that matches no preset yields no name, and then none of the chips is lit.
  const auto shown = fb::preset_name(st.tuning);
  for (size_t i = 0; i < fb::kTuningPresetCount; ++i) {
    const std::string_view name = fb::preset_row_name(i);
    if (draw_segment(name, shown && *shown == name).clicked) {
      // The first preset is stored as an empty list instead of its spelled-out strings; the others
      // store the strings that preset_tuning returns.
      st.tuning = i == 0 ? std::vector<std::string>{} : fb::preset_tuning(i);
      changed = true;
    }
  }
  return changed;
}
}  // namespace

void selected_fretboard_row(RowArgs& a) {
  Flow row(6);
  auto rec = working_copy<shared::model::FretboardDiagramData>(a);
  if (!rec) return;
  auto& st = app::markup(a.app).fretboard_style;
  // The armed style is refilled from the record on each frame, and the controls then edit the
  // style, not the record. An edit therefore lasts only if arm_fretboard_style carries it into the
  // record, since the next frame reads the record again.
  st.color = rec->color;
  st.size = rec->size;
  st.frets = rec->num_frets;
  st.tuning = rec->tuning;
  bool changed = color_and_slider("fretboard", st.color, "Size", st.size, 24, 160);
  changed |= frets_and_tuning(st);
  gap(6);
  draw_separator();
  hint("\u2139 Double-click to re-open the grid editor");
  // The && keeps arm_fretboard_style from running on idle frames, and its result decides whether
  // the frame counts as changed.
  if (changed && app::arm_fretboard_style(a.app)) a.ctx.changed = true;
}

void armed_fretboard_row(RowArgs& a) {
  Flow row(6);
  auto& st = app::markup(a.app).fretboard_style;
  bool changed = color_and_slider("fretboard", st.color, "Size", st.size, 24, 160);
  gap(6);
  float fret = st.starting_fret;
  // The slider yields a float: 6.6 rounds to 7. It is limited to 0 to 255 before the cast because
  // converting an out-of-range float to uint8_t is undefined, and clamp_starting_fret then applies
  // the fretboard's own limits. The fret does not set changed, so moving it alone does not call
  // arm_fretboard_style.
  if (draw_slider("Fret", fret, 1, 19))
    st.starting_fret = shared::fretboard::clamp_starting_fret(uint8_t(std::clamp(std::round(fret), 0.0f, 255.0f)));
  changed |= frets_and_tuning(st);
  if (!changed) return;
  if (app::arm_fretboard_style(a.app))
    a.ctx.changed = true;
}

}  // namespace client::ui::options

namespace client::ui::options {

namespace {

namespace mr = shared::metric_ruler;

// The chosen text itself is stored in the config and later compared with these strings, so
// respelling an entry leaves rulers that hold the old text with no lit row in the menu.
constexpr std::array<std::string_view, 4> kBadgeList = {"\u2669 = \u2669.", "\u2669. = \u2669", "\u266A = \u266A",
                                                        "\u2669 = \u266A."};
// Shown as top:bottom in this order; the dropdown turns a row number back into an index here.
constexpr std::array<mr::PolyrhythmRatio, 5> kRatios = {{{3, 2}, {4, 3}, {5, 4}, {3, 4}, {2, 3}}};

void tooltip_when(bool hovered, const char* text) {
  // The text goes through "%s" because SetTooltip takes a format string, and a percent sign in the
  // text would otherwise be read as one.
  if (hovered) ImGui::SetTooltip("%s", text);
}

std::string without_spaces(std::string_view s) {
  // Going byte by byte is sound for UTF-8, since the space byte never occurs inside a multi-byte
  // character. "♩ = ♩." becomes "♩=♩.", which keeps the badge button short.
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

}  // namespace

bool draw_metric_ruler_options(mr::MetricRulerConfig& config, shared::model::Color& color, float& size) {
  // Both ruler rows use this function. It edits only what the caller passes by reference and
  // reports any change; storing the result is left to ruler_change.
  bool changed = color_and_slider("ruler", color, "Size", size, 6, 36);
  draw_separator();
  label_text("Beats");
  const auto minus = draw_segment("\u2212##beats", false);
  tooltip_when(minus.hovered, "Fewer beats");
  // The beat count stays between 1 and 12 here: a click at either end is ignored and does not
  // count as a change.
  if (minus.clicked && config.num_beats > 1) {
    --config.num_beats;
    changed = true;
  }
  next_item();
  th::label(std::to_string(config.num_beats), 11, th::rgb(0xF5E1B4), platform::gui::Family::Proportional, false);
  const auto plus = draw_segment("+##beats", false);
  tooltip_when(plus.hovered, "More beats");
  if (plus.clicked && config.num_beats < 12) {
    ++config.num_beats;
    changed = true;
  }
  draw_separator();

  std::vector<DropdownOption> options;
  options.reserve(9);
  // The rows follow the numeric values 0 to 8 of the enum, and the pick is cast straight back to
  // it, so the list must not be sorted or filtered.
  for (uint32_t i = 0; i < 9; ++i) {
    const auto s = static_cast<mr::RulerSubdivision>(i);
    std::string label(mr::short_label(s));
    label += "  ";
    label += mr::name(s);
    options.push_back({std::move(label), s == config.subdivision});
  }
  std::string button(mr::short_label(config.subdivision));
  button += " \u23F7";
  if (auto pick = segment_dropdown("metric_ruler_subdivision", button, true, options)) {
    config.subdivision = static_cast<mr::RulerSubdivision>(*pick);
    changed = true;
  }

  options.clear();
  // Row 0 stands for no polyrhythm, so a ratio's row is its index plus one: picking row 2 stores
  // kRatios[1], which is 4:3. An empty optional equals none of the ratios, so only "Off" is marked
  // then.
  options.push_back({"Off", !config.polyrhythm});
  for (const auto& r : kRatios)
    options.push_back({std::to_string(r.top) + ":" + std::to_string(r.bottom), config.polyrhythm == r});
  button = config.polyrhythm ? "Poly " + std::to_string(config.polyrhythm->top) + ":" +
                                   std::to_string(config.polyrhythm->bottom) + " \u23F7"
                             : std::string("Poly off \u23F7");
  if (auto pick = segment_dropdown("metric_ruler_poly", button, config.polyrhythm.has_value(), options)) {
    if (*pick == 0)
      config.polyrhythm.reset();
    else
      config.polyrhythm = kRatios[*pick - 1];
    changed = true;
  }

  options.clear();
  // The same offset applies as for the ratios: row 0 clears the badge and row n stores
  // kBadgeList[n - 1].
  options.push_back({"None", !config.modulation_badge});
  for (std::string_view b : kBadgeList)
    options.push_back({std::string(b), config.modulation_badge && *config.modulation_badge == b});
  // The button shows whatever badge the config holds, even one that is not in the list and so
  // marks no row of the menu.
  button = config.modulation_badge ? without_spaces(*config.modulation_badge) + " \u23F7" : std::string("Badge \u23F7");
  if (auto pick = segment_dropdown("metric_ruler_badge", button, config.modulation_badge.has_value(), options)) {
    if (*pick == 0)
      config.modulation_badge.reset();
    else
      config.modulation_badge = std::string(kBadgeList[*pick - 1]);
    changed = true;
  }
  draw_separator();

  // The segment is drawn from the flag before the click flips it, so the new state appears on the
  // next frame. The same goes for Hemiola.
  const auto labels = draw_segment("1 & 2 &", config.show_labels);
  tooltip_when(labels.hovered, "Counting labels");
  if (labels.clicked) {
    config.show_labels = !config.show_labels;
    changed = true;
  }
  const auto hemiola = draw_segment("Hemiola", config.hemiola);
  tooltip_when(hemiola.hovered, "Bracket 3+3 against 2+2+2");
  if (hemiola.clicked) {
    config.hemiola = !config.hemiola;
    changed = true;
  }
  return changed;
}

namespace {

void ruler_change(RowArgs& a, mr::MetricRulerConfig config, shared::model::Color color, float size) {
  auto& st = app::strings(a.app);
  // All three fields must be set before the arming call, which receives nothing but the app and so
  // can learn of the edit only through this state.
  st.ruler_config = std::move(config);
  st.ruler_color = color;
  st.ruler_size = size;
  if (app::apply_metric_ruler_arming(a.app)) a.ctx.changed = true;
}

}  // namespace

void armed_ruler_row(RowArgs& a) {
  Flow row(6);
  const auto& st = app::strings(a.app);
  // The controls work on copies, so the shared ruler state changes only through ruler_change,
  // which also applies it.
  mr::MetricRulerConfig config = st.ruler_config;
  shared::model::Color color = st.ruler_color;
  float size = st.ruler_size;
  if (draw_metric_ruler_options(config, color, size)) ruler_change(a, std::move(config), color, size);
}

void selected_ruler_row(RowArgs& a) {
  Flow row(6);
  auto rec = working_copy<mr::MetricRulerData>(a);
  if (!rec) return;
  // The edited copy is not written back with write_selected. Its values become the armed ruler
  // style, and apply_metric_ruler_arming takes it from there.
  if (draw_metric_ruler_options(rec->config, rec->color, rec->size))
    ruler_change(a, std::move(rec->config), rec->color, rec->size);
}

}  // namespace client::ui::options

// ---- magic pen ----

namespace client::ui::options {

using shared::tools::SelectedItem;

namespace {

// The order is also the index into kLooks in magic_pen_target.
enum class PenTargetKind : uint8_t { Stamp, Text, Barre, Ligado, Fretboard };

// Folds the selection kinds into the groups that share controls: the five stamps become one, and
// an end or handle of a barre or ligado counts as the whole mark. Kinds without controls give an
// empty result.
std::optional<PenTargetKind> pen_target_kind(SelectedKind k) {
  switch (k) {
    case SelectedKind::VemuStamp:
    case SelectedKind::LhStamp:
    case SelectedKind::StringStamp:
    case SelectedKind::AccidentalStamp:
    case SelectedKind::NotationStamp: return PenTargetKind::Stamp;
    case SelectedKind::Text: return PenTargetKind::Text;
    case SelectedKind::BarreStart:
    case SelectedKind::BarreEnd:
    case SelectedKind::Barre: return PenTargetKind::Barre;
    case SelectedKind::LigadoStart:
    case SelectedKind::LigadoEnd:
    case SelectedKind::LigadoHandle:
    case SelectedKind::Ligado: return PenTargetKind::Ligado;
    case SelectedKind::FretboardDiagram: return PenTargetKind::Fretboard;
    default: return std::nullopt;
  }
}

// Writes a colour and thickness onto a stored stroke; never creates "strokes_map".
bool restyle_stroke(RowArgs& a, const std::string& id, shared::model::Color color, float thickness) {
  auto& strokes = a.app.sidecar().strokes;
  auto it = strokes.find(id);
  if (it == strokes.end()) return false;
  // The stored stroke is copied whole so that everything but colour and thickness is kept when the
  // record is encoded again.
  shared::model::StrokeData copy = it->second;
  copy.color = color;
  copy.thickness = thickness;
  {
    auto txn = app::open_write(a.app.doc());
    auto map = a.app.doc().get_map("strokes_map");
    // Without the map the still empty transaction is committed and the snapshot is left alone, so
    // the stroke does not change on screen without a stored counterpart. The false result also
    // keeps the caller from marking the frame as changed.
    if (!map) {
      txn.commit();
      return false;
    }
    txn.insert(*map, id, shared::encode(copy));
    txn.commit();
  }
  strokes.insert_or_assign(id, std::move(copy));
  return true;
}

// The kind's armed colour and size take the shown values and its keys are saved.
void arm_pen_target_style(app::PdfViewerApp& app, PenTargetKind kind, shared::model::Color color, float size) {
  auto& m = app::markup(app);
  auto& h = app.history();
  switch (kind) {
    case PenTargetKind::Stamp:
      m.stamp_color = color;
      m.stamp_size = size;
      // Stamps of all kinds are armed with one colour and size, so the look is saved under the
      // vemu, left-hand and string styles alike.
      h.update_vemu_style(color, size);
      h.update_lh_style(color, size);
      h.update_string_style(color, size);
      return;
    case PenTargetKind::Text:
      m.text_style = {color, size};
      h.update_text_style(color, size);
      return;
    case PenTargetKind::Barre: {
      auto& b = app.live.barre_style;
      b.color = color;
      b.thickness = size;
      // The fraction and prefix are passed along from the live style because the update takes the
      // full set. The ligado and fretboard cases hand on their remaining fields in the same way.
      h.update_barre_style(b.color, b.thickness, b.fraction, b.prefix);
      return;
    }
    case PenTargetKind::Ligado: {
      auto& l = m.ligado_style;
      l.color = color;
      l.thickness = size;
      h.update_ligado_style(l.color, l.thickness, l.text_size, l.articulation);
      return;
    }
    case PenTargetKind::Fretboard: {
      auto& f = m.fretboard_style;
      f.color = color;
      f.size = size;
      h.update_fretboard_style(f.color, f.size, f.frets, f.tuning);
      return;
    }
  }
}

void magic_pen_target(RowArgs& a, const SelectedItem& target) {
  const auto kind = pen_target_kind(target.kind);
  if (!kind) return;
  auto& m = app::markup(a.app);
  struct Look {
    std::string_view badge, caption;
    float lo, hi;
  };
  // Each range equals that of the tool's own row, for example 10 to 120 for stamps and 24 to 160
  // for fretboards. A value set in one place therefore fits the slider in the other; change them
  // together.
  constexpr Look kLooks[] = {{"\u270E Stamp", "Size", 10, 120},
                             {"\u270E Text", "Font Size", 8, 72},
                             {"\U0001F3B8 Barre", "Thickness", 1, 20},
                             {"\u2312 Ligado", "Thickness", 1, 20},
                             {"\u25A6 Fretboard", "Size", 24, 160}};
  const Look& look = kLooks[static_cast<size_t>(*kind)];
  shared::model::Color color;
  float size = 0;
  // The starting values come from the armed style, not from the placed mark, and are copies. They
  // reach the style only through arm_pen_target_style, after a change.
  switch (*kind) {
    case PenTargetKind::Stamp: color = m.stamp_color, size = m.stamp_size; break;
    case PenTargetKind::Text: color = m.text_style.color, size = m.text_style.size; break;
    case PenTargetKind::Barre: color = a.app.live.barre_style.color, size = a.app.live.barre_style.thickness; break;
    case PenTargetKind::Ligado: color = m.ligado_style.color, size = m.ligado_style.thickness; break;
    case PenTargetKind::Fretboard: color = m.fretboard_style.color, size = m.fretboard_style.size; break;
  }
  draw_badge(look.badge, 0xDCBE8C, true);
  draw_separator();
  Flow row(6);
  color_label();
  bool changed = color_button("pen_target", color);
  gap(6);
  changed |= draw_slider(look.caption, size, look.lo, look.hi);
  gap(6);
  // These extra choices go straight into the armed style and must do so before
  // arm_pen_target_style runs, because that function reads them back from the style when it saves.
  if (*kind == PenTargetKind::Barre) {
    auto& b = a.app.live.barre_style;
    if (auto pick = draw_barre_options(b.fraction, b.prefix)) {
      b.fraction = std::move(pick->first);
      b.prefix = std::move(pick->second);
      a.barre_label_edited = true;
      changed = true;
    }
  } else if (*kind == PenTargetKind::Ligado) {
    if (auto code = draw_articulations(m.ligado_style.articulation)) {
      m.ligado_style.articulation.assign(*code);
      changed = true;
    }
  }
  if (!changed) return;
  arm_pen_target_style(a.app, *kind, color, size);
  // The placed mark is restyled after the armed style has been updated; the frame is marked as
  // changed only if the call reports success.
  if (app::restyle_placed(a.app, target, color, size)) a.ctx.changed = true;
}

}  // namespace

// magic_pen_row calls this before its definition further down. The declaration stays outside the
// unnamed namespace so that it names the same function as that definition.
void dial_tools_panel(RowArgs& a);

void magic_pen_row(RowArgs& a) {
  {
    // The enclosing block ends this row's Flow before the dial tools and the target controls are
    // laid out.
    draw_badge("\u2728 Magic Pen", 0xDCBE8C, false);
    draw_separator();
    Flow row(6);
    auto& st = a.app.live.pen_style;
    if (color_and_slider("magic_pen", st.color, "Thickness", st.thickness, 1, 40)) {
      a.app.history().update_pen_style(st.color, st.thickness);
      // The conditions run from left to right, so the id is read only when there is a selection
      // and it is a stroke. Other selected marks keep their look when the pen style changes.
      if (a.app.selection && a.app.selection->kind == SelectedKind::Stroke &&
          restyle_stroke(a, a.app.selection->id, st.color, st.thickness))
        a.ctx.changed = true;
    }
  }
  dial_tools_panel(a);
  if (const auto& target = a.app.markup.magic_pen_placed) {
    // Copied so that the drawing and restyling below do not depend on a reference into the
    // optional, should it be replaced during those calls.
    const SelectedItem copy = *target;
    draw_separator();  // also when the kind has no controls
    magic_pen_target(a, copy);
  }
}

}  // namespace client::ui::options

// ---- the magic pen's dial tools ----

namespace client::ui::options {

namespace {

namespace mp = client::magic_pen;

th::Response dial_tool_row(client::tools::ToolType tool, bool enabled) {
  // One clickable line of the panel: the whole width is a single hit area, and the check box,
  // icon, label and key letter are only painted over it. The caller acts on the returned click,
  // since nothing is toggled here.
  const float w = std::max(th::available_width(), 240.0f);
  const auto face = mp::dial_face(tool);
  // The id is built from the tool's numeric value, which keeps it apart from the other rows and
  // independent of the label.
  std::string id("##dial_tool_");
  id += std::to_string(client::tools::tool_value(tool));
  th::Response r = th::allocate(ImVec2(w, 24), th::Sense::Click, id);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  th::Painter p = th::painter();
  // Hover is tested first, so a hovered row shows the hover background whether or not its tool is
  // enabled.
  if (r.hovered) {
    p.rect_filled(r.rect, 4, th::from_premultiplied(51, 42, 32, 140));
    p.rect_stroke(r.rect, 4, th::Stroke{1, th::rgb(0x5A4A38)});
  } else if (enabled) {
    p.rect_filled(r.rect, 4, th::from_premultiplied(24, 19, 13, 100));
  }
  const float cy = r.rect.center().y;
  // A 14 by 14 box, 4 points in from the left and centred vertically. The icon is centred at 28
  // and spans 21 to 35, and the label starts at 42.
  const th::Rect box{ImVec2(r.rect.min.x + 4, cy - 7), ImVec2(r.rect.min.x + 18, cy + 7)};
  if (enabled) {
    p.rect_filled(box, 3, th::rgb(0x4A3A20));
    p.rect_stroke(box, 3, th::Stroke{1, th::rgb(0xDCBE8C)});
    const th::Stroke tick{1.5f, th::rgb(0xF5E1B4)};
    // The tick is two strokes meeting at its low point. With box.min.x at 4 and cy at 100 it runs
    // (7, 100), (9.5, 103.5), (15, 96.5), as y grows downwards.
    p.line_segment(ImVec2(box.min.x + 3, cy), ImVec2(box.min.x + 5.5f, cy + 3.5f), tick);
    p.line_segment(ImVec2(box.min.x + 5.5f, cy + 3.5f), ImVec2(box.max.x - 3, cy - 3.5f), tick);
  } else {
    p.rect_filled(box, 3, th::rgb(0x141110));
    p.rect_stroke(box, 3, th::Stroke{1, r.hovered ? th::rgb(0x5A4A38) : th::rgb(0x2E2721)});
  }
  const th::Color icon = enabled ? (r.hovered ? th::rgb(0xE8B665) : th::rgb(0xD2A05C))
                                 : (r.hovered ? th::rgb(0xF2DDB8) : th::rgb(0x968E84));
  const ImVec2 ic(r.rect.min.x + 28, cy);
  const th::Rect icon_box{ImVec2(ic.x - 7, ic.y - 7), ImVec2(ic.x + 7, ic.y + 7)};
  // These two tools use drawn icons; the others use a text glyph, with "?" standing in when the
  // face has none.
  if (tool == client::tools::ToolType::Accidental) {
    th::icon_accidental(p, icon_box, icon);
  } else if (tool == client::tools::ToolType::Fretboard) {
    th::icon_fretboard(p, icon_box, icon);
  } else {
    const std::string_view glyph = face.icon.empty() ? std::string_view("?") : face.icon;
    // Text is positioned by its top left corner, so half the measured size is subtracted to centre
    // the glyph.
    const ImVec2 gs = th::text_size(platform::gui::Family::Proportional, 12.5f, glyph);
    p.text(ImVec2(ic.x - gs.x / 2, ic.y - gs.y / 2), platform::gui::Family::Proportional, 12.5f, icon, glyph);
  }
  const th::Color label = enabled ? (r.hovered ? th::rgb(0xE8B665) : th::rgb(0xF2DDB8))
                                  : (r.hovered ? th::rgb(0xEDE4D6) : th::rgb(0x968E84));
  const ImVec2 ls = th::text_size(platform::gui::Family::Proportional, 11.5f, face.label);
  p.text(ImVec2(r.rect.min.x + 42, cy - ls.y / 2), platform::gui::Family::Proportional, 11.5f, label, face.label);
  // A zero letter means the tool has none to show. Otherwise it is right-aligned, ending 6 points
  // from the row's edge.
  if (const char letter = client::tools::tool_letter(tool)) {
    const char text[2] = {letter, 0};
    const ImVec2 ks = th::text_size(platform::gui::Family::Proportional, 10, text);
    p.text(ImVec2(r.rect.max.x - 6 - ks.x, cy - ks.y / 2), platform::gui::Family::Proportional, 10,
           r.hovered ? th::rgb(0xF2DDB8) : th::rgb(0x968E84), text);
  }
  return r;
}

}  // namespace

void dial_tools_panel(RowArgs& a) {
  // The open flag lives in ImGui's per-window storage under this id, because the function keeps no
  // state of its own between frames. It starts closed.
  ImGuiStorage* st = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID("magic_pen_dial_tools");
  bool open = st->GetBool(key, false);
  gap(6);
  const auto active = a.app.active_magic_pen_tools();
  // Reusing one string per thread keeps its buffer between frames; it is refilled before each use.
  thread_local std::string label;
  label = "Dial Tools \u00B7 ";
  label += std::to_string(active.size());
  label += " \u23F7##dial_tools";
  const th::Response button = draw_segment(label, open);
  if (button.clicked) {
    open = !open;
    // The button has already been drawn in its old state, so another frame is requested to show
    // the new one.
    platform::gui::gui().repaint->request();
  }
  if (open) {
    // A copy, so that all rows and clicks of this frame work from the same list; the result is
    // stored only after the window has ended.
    const mp::ToolList working = app::strings(a.app).magic_pen_tools;
    const bool guitar = a.app.tools.switches.show_guitar_toolbar;
    // The tools whose rows are visible. It feeds the Select All button, which can thus be lit
    // without the guitar tools while their toolbar is off.
    mp::ToolList listed;
    for (mp::DialGroup g : mp::kGroups)
      if (g != mp::DialGroup::Guitar || guitar)
        for (auto t : mp::group_tools(g)) listed.push_back(t);
    // Untouched is kept apart from Refused so that a frame without a click does not raise the
    // notice.
    enum class Result : uint8_t { Untouched, NewList, Refused };
    Result result = Result::Untouched;
    mp::ToolList next;
    // The list functions return an empty optional to refuse a change, which becomes the notice
    // after the window. If take ran more than once in a frame, the last call would decide the
    // result.
    auto take = [&](std::optional<mp::ToolList> list) {
      if (list) {
        result = Result::NewList;
        next = std::move(*list);
      } else {
        result = Result::Refused;
      }
    };
    const th::FrameStyle frame{.inner = {10, 10, 8, 8},
                               .outer = {},
                               .radius = 8,
                               .fill = th::rgb(0x1A1613),
                               .stroke = {1, th::rgb(0x5A4A38)},
                               .shadow = {ImVec2(0, 6), 16, 0, th::Color{0, 0, 0, 150}}};
    ImGui::SetNextWindowPos(ImVec2(button.rect.min.x, button.rect.max.y + 4));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
    bool panel_hovered = false;
    if (th::begin_framed_window("##magic_pen_dial_tools_panel", nullptr, frame, flags)) {
      // Done on each frame so that the panel stays above the other windows; it is opened without
      // taking focus.
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      Column column;
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
      bool all_on = true;
      for (auto t : listed) all_on &= std::find(working.begin(), working.end(), t) != working.end();
      th::control_row(22, [&] {
        Flow row(6);
        if (draw_segment("Select All", all_on).clicked) take(mp::select_all(working, listed));
        // With a single tool left the click is ignored silently. It never reaches take, so no
        // notice appears.
        if (draw_segment("Deselect All", false).clicked && working.size() > 1) take(mp::deselect_all(working));
      });
      th::control_row(22, [&] {
        Flow row(6);
        for (mp::DialGroup g : mp::kGroups) {
          if (g == mp::DialGroup::Guitar && !guitar) continue;
          if (draw_segment(mp::group_button_label(g), mp::group_enabled(working, g)).clicked)
            take(mp::toggle_group(working, g));
        }
      });
      for (mp::DialGroup g : mp::kGroups) {
        if (g == mp::DialGroup::Guitar && !guitar) continue;
        th::add_space(2);
        const th::Response rule = th::allocate(ImVec2(std::max(th::available_width(), 240.0f), 6), th::Sense::Hover);
        th::painter().line_segment(ImVec2(rule.rect.min.x, rule.rect.center().y),
                                   ImVec2(rule.rect.max.x, rule.rect.center().y),
                                   th::visuals().noninteractive.bg_stroke);
        th::label(mp::group_name(g), 11, th::rgb(0xDCBE8C), platform::gui::Family::Proportional, false);
        th::add_space(1);
        for (auto t : mp::group_tools(g)) {
          const bool on = std::find(working.begin(), working.end(), t) != working.end();
          // The current state is inverted here and the resulting list goes through take, so a
          // refusal leaves the tool as it was.
          if (dial_tool_row(t, on).clicked) take(mp::set_enabled(working, t, !on));
        }
      }
      ImGui::PopStyleVar();
      // This must be asked before the window ends, since ImGui answers for the current window. The
      // flag keeps the answer true while an item in the panel is held down.
      panel_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    }
    // Called whether or not the begin call returned true, in keeping with ImGui's Begin and End
    // pairing.
    th::end_framed_window();
    if (result == Result::Refused) app::toast(a.app, std::string(mp::kKeepOneNotice));
    if (result == Result::NewList) app::set_magic_pen_tools(a.app, std::move(next));
    // Any of the three mouse buttons closes the panel when pressed elsewhere. The button itself is
    // excluded because its click has already toggled the flag; otherwise the click that opens the
    // panel could close it in the same frame.
    const bool outside = (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2)) &&
                         !panel_hovered && !button.hovered;
    if (outside || platform::gui::gui().input.key_pressed(platform::gui::Key::Escape)) open = false;
  }
  // Stored on each call, so closing by the button, an outside click or Escape all end here.
  st->SetBool(key, open);
}

}  // namespace client::ui::options
