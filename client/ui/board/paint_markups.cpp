/*
 * Paints one page's marks into an ImGui draw list: stored records first, then the live stroke,
 * placement previews, remote pointers and flashes. paint_page_markups enters paint_pass, which
 * clips to the page, fills a Pass and hands the painter of each kind to kind_pass under one
 * transaction. kind_pass runs the painter or copies the vertices it left in an earlier frame, kept
 * per thread and page in g_geometry. State a painter reads besides its record must be covered by
 * kind_state or PageKey, or a stale picture is copied. The order of calls in paint_pass is the
 * stacking order.
 */
#include "client/ui/board/paint_markups.h"

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "client/bidi/shaping.h"
#include "client/canvas/flash_mesh.h"
#include "client/canvas/painter.h"
#include "client/comments/panel_rules.h"
#include "client/tools/piano_guide.h"
#include "client/theme/style.h"
#include "client/ui/board/highlighter_layer.h"
#include "client/ui/board/page_ctx.h"
#include "client/ui/comments/markdown_view.h"
#include "platform/gui/gui_context.h"
#include "shared/fretboard/geometry.h"
#include "shared/metric_ruler/geometry.h"
#include "shared/piano/guide.h"
#include "shared/piano/keyboard.h"
#include "shared/tools/ligado_layout.h"
#include "shared/tools/placement.h"
#include "shared/violin/fingerboard.h"
#include "shared/violin/guide.h"
#include "shared/violin/harmonic.h"

namespace client::ui {

namespace {

using canvas::Anchor;
using canvas::to_color;
using shared::tools::SelectedKind;
using theme::Color;
using theme::Painter;
using theme::Rect;
namespace hl = highlighter_layer;
using Kind = model::MarkKind;

constexpr Color kSelection{30, 144, 255, 255};
constexpr Color kWhite{255, 255, 255, 255};

// Per-pass scratch, reused across frames.
thread_local std::vector<ImVec2> g_pts;
// Points and radius are both refilled before each voice_shape call; the stored voice marks and the
// one being drawn share it.
thread_local hl::VoiceMark g_voice;
// One layout per kind, so each keeps the storage of its own shape from frame to frame.
thread_local shared::tools::GuideLayout g_violin_guide_layout, g_piano_guide_layout, g_fingerboard_layout,
    g_keyboard_layout, g_harmonic_layout;
thread_local std::vector<theme::MeshVertex> g_mesh_v;
thread_local std::vector<uint32_t> g_mesh_i;

template <size_t I>
constexpr size_t kind() {
  return I;
}

// Everything one pass needs, derived once.
struct Pass {
  // Pass is filled by position in paint_pass, so a field added or moved here must be added or
  // moved there too.
  app::PdfViewerApp& app;
  platform::gui::GuiContext& gui;
  app::FrameCtx& frame;
  Painter& p;
  // The page's top left corner in screen pixels.
  ImVec2 M;
  // W and H are the page's size in screen pixels, scale is pixels per page point, and pw and ph
  // are the same size in page points. A page 1200 pixels wide at scale 2 has pw 600.
  float W, H, scale, pw, ph;
  uint16_t page;
  const std::optional<shared::tools::SelectedItem>& sel;
  Rect view;            // the board's visible rectangle
  app::SteadyTime now;  // one instant for every flash of the pass
  struct PageGeometry* geo;  // null: tessellate everything afresh

  // Stored positions are fractions of the page, so they hold at any zoom: x 0.25 on a page 1200
  // pixels wide with its left edge at 50 lands at 350.
  ImVec2 P(shared::model::PagePoint q) const { return ImVec2(M.x + q.x * W, M.y + q.y * H); }
  ImVec2 P(shared::model::XyPoint q) const { return ImVec2(M.x + q.x * W, M.y + q.y * H); }
  // For layouts computed in page points instead of fractions: 100 points at scale 2 lie 200 pixels
  // from the page's corner.
  ImVec2 pts(shared::tools::Point q) const { return ImVec2(M.x + q.x * scale, M.y + q.y * scale); }
  bool author_ok(const std::string& author) const { return !app.view.mine_only || author == app.user_name(); }
  bool selected(SelectedKind k, const std::string& id) const { return sel && sel->kind == k && sel->id == id; }
  // Marks with ends or handles have one selected kind for the whole and one for each part; a match
  // on any of them shows the mark as selected.
  bool selected_any(std::initializer_list<SelectedKind> ks, const std::string& id) const {
    if (!sel || sel->id != id) return false;
    for (auto k : ks)
      if (sel->kind == k) return true;
    return false;
  }
  // The radius is in screen pixels and does not grow with the zoom, unlike the marks themselves.
  void handle_ring(ImVec2 c) const { canvas::safe_circle(p, c, 6, theme::TRANSPARENT, 2.0f, kSelection); }
};

// The output is cleared first. Most callers pass the shared g_pts, so its points hold only until
// the next mapping or curve.
void map_points(const Pass& s, const std::vector<shared::model::PagePoint>& in, std::vector<ImVec2>& out) {
  out.clear();
  for (const auto& q : in) out.push_back(s.P(q));
}

// A rectangle grown by pad with corner radius 2, stroke 1.5.
void selection_box(Painter& p, const Rect& r, float pad) {
  if (!canvas::finite(r.min) || !canvas::finite(r.max) || !std::isfinite(pad)) return;
  p.rect_stroke(r.expand(pad), 2, {1.5f, kSelection});
}

// Corners come in page points; the margin of 3 is added after the mapping and stays 3 pixels at
// any zoom.
void box_selection(const Pass& s, shared::tools::Point a, shared::tools::Point b) {
  const Rect r{s.pts(a), s.pts(b)};
  if (!canvas::finite(r.min) || !canvas::finite(r.max)) return;
  s.p.rect_stroke(r.expand(3), 3, {1.5f, kSelection});
}

// The two pattern lengths, 5 and 3 points, follow the zoom so the dashes keep their look relative
// to the page.
void dashed_barre(const Pass& s, ImVec2 S, ImVec2 E, float width, Color c) {
  const ImVec2 two[] = {S, E};
  canvas::dashed_polyline(s.p, two, width, 5 * s.scale, 3 * s.scale, c);
}

// Ends, bow and width arrive in screen pixels, already scaled; text_size alone is still in page
// points and is scaled here. Stored marks and the drag preview both come through this function,
// which overwrites g_pts.
void paint_ligado_curve(const Pass& s, ImVec2 S, ImVec2 E, float bow, float width, Color c,
                        const std::string& articulation, float text_size) {
  namespace ll = shared::ligado_layout;
  if (!canvas::finite(S) || !canvas::finite(E) || !std::isfinite(bow)) return;
  const auto C = ll::control_point({S.x, S.y}, {E.x, E.y}, bow);
  const float w = canvas::clamp_extent(width);
  // A width that clamps to zero drops the curve, but the articulation below is still painted.
  if (w > 0) {
    ImDrawList* dl = s.p.list();
    dl->PathLineTo(S);
    // Zero segments lets ImGui choose the subdivision from its own tolerance, so a large curve
    // gets more points than a small one.
    dl->PathBezierQuadraticCurveTo(ImVec2(C.x, C.y), E, 0);
    // Through the painter, so the recording sees one open path.
    g_pts.assign(dl->_Path.begin(), dl->_Path.end());
    // The path buffer belongs to the draw list: points left in it would become the start of the
    // next path built there.
    dl->PathClear();
    s.p.polyline(g_pts, false, {w, c});
  }
  if (!articulation.empty()) {
    const auto a = ll::label_anchor({S.x, S.y}, {E.x, E.y}, bow, s.scale);
    canvas::paint_text_anchored(s.p, a.below ? canvas::kCenterTop : canvas::kCenterBottom, articulation,
                                text_size * s.scale, ImVec2(a.at.x, a.at.y), c);
  }
}

// ---- the kinds, each one function -------------------------------------------------------------

bool live_stroke(const Pass& s, const shared::model::StrokeData& r) {
  // The stroke being drawn may already have a stored record; skipping that record here keeps it
  // from being painted twice, as live_stroke_on_top or the highlighter layer paints the live one.
  return s.app.live.current_stroke && s.app.live.current_stroke->id == r.id;
}

// Highlighter ink is painted before the kinds, in the layer (see highlighter_layer_pass).
void strokes(const Pass& s, const shared::model::StrokeData& r) {
  if (live_stroke(s, r) || r.points.size() < 2 || r.is_highlighter()) return;
  map_points(s, r.points, g_pts);
  canvas::paint_stroke(s.p, g_pts, r.thickness * s.scale, to_color(r.color));
}

void texts(const Pass& s, const shared::model::TextData& r) {
  // The text open in the editor is left out. kind_state reports the same id, so opening or closing
  // the editor makes the kept texts be checked again.
  if (s.app.markup.editing_text && *s.app.markup.editing_text == r.id) return;
  const ImVec2 P = s.P(r.pos);
  // The box is measured in page points from the unshaped text, hence the scaling wherever w and h
  // are used.
  const auto [w, h] = shared::markup_metrics::text_box(r.text, r.size);
  // Painted before the text, so the frame lies beneath the letters.
  if (s.selected(SelectedKind::Text, r.id) && canvas::finite(P))
    s.p.rect_stroke(Rect{ImVec2(P.x - 2, P.y - 2), ImVec2(P.x + w * s.scale + 2, P.y + h * s.scale + 2)}, 2,
                    {2.0f, kSelection});
  // Right-to-left text is anchored at the right edge of the same box: with P.x 100, w 40 and scale
  // 2 it ends at 180. If shaping gives no result, the text is painted as stored.
  const bool rtl = client::bidi::contains_rtl(r.text);
  if (rtl) {
    const auto shaped = client::bidi::bidi_reshape(r.text);
    canvas::paint_text_anchored(s.p, canvas::kRightTop, shaped ? *shaped : r.text, r.size * s.scale,
                                ImVec2(P.x + w * s.scale, P.y), to_color(r.color));
  } else {
    canvas::paint_text_anchored(s.p, canvas::kLeftTop, r.text, r.size * s.scale, P, to_color(r.color));
  }
}

void barres(const Pass& s, const shared::model::BarreData& r) {
  const ImVec2 S = s.P(r.start), E = s.P(r.end);
  const Color c = to_color(r.color);
  dashed_barre(s, S, E, r.thickness * s.scale, c);
  if (s.selected_any({SelectedKind::BarreStart, SelectedKind::BarreEnd, SelectedKind::Barre}, r.id)) {
    s.handle_ring(S);
    s.handle_ring(E);
  }
  // The label sits 5 points left of the leftmost end, whichever end that is, but at the height of
  // the start. Ends at x 300 and 120 with scale 2 put its right edge at 110.
  canvas::paint_text_anchored(s.p, canvas::kRightCenter, r.label, 16 * s.scale,
                              ImVec2(std::min(S.x, E.x) - 5 * s.scale, S.y), c);
}

void voice_highlights(const Pass& s, const shared::model::VoiceHighlightData& r) {
  if (!shared::markup_metrics::voice_visible(r.voice, s.app.view.voice_layer_filter, s.app.view.voice_layer)) return;
  // Only the white outline of the selected mark is painted here; the coloured body comes from
  // layer_voice, beneath the other marks.
  if (!s.selected(SelectedKind::VoiceHighlight, r.id)) return;
  map_points(s, r.points, g_pts);
  // One point has no line to draw, so it gets a ring 3 pixels outside the dot's radius.
  if (g_pts.size() == 1)
    canvas::safe_circle(s.p, g_pts[0], r.size * s.scale + 3, theme::TRANSPARENT, 1.5f, kWhite);
  else
    canvas::safe_polyline(s.p, g_pts, 1.0f, kWhite);
}

void ligados(const Pass& s, const shared::model::LigadoData& r) {
  const ImVec2 S = s.P(r.start), E = s.P(r.end);
  // The bow is stored as a fraction of the page height: 0.05 on a page 800 pixels high is 40
  // pixels.
  const float b = r.bow * s.H;
  paint_ligado_curve(s, S, E, b, r.thickness * s.scale, to_color(r.color), r.articulation, r.text_size);
  if (s.selected_any({SelectedKind::LigadoStart, SelectedKind::LigadoEnd, SelectedKind::LigadoHandle,
                      SelectedKind::Ligado},
                     r.id)) {
    // The third ring marks the curve's apex, computed from the same pixel ends and bow as the
    // painted curve so that it sits on it.
    const auto a = shared::ligado_layout::apex({S.x, S.y}, {E.x, E.y}, b);
    s.handle_ring(S);
    s.handle_ring(E);
    s.handle_ring(ImVec2(a.x, a.y));
  }
}

// The ends may come in either order: start 0.75 and end 0.25 on a page 600 points wide give x0
// 0.25 and a length of 300 points. The origin is in screen pixels while length and size stay in
// page points, with the scale passed beside them.
void ruler_at(const Pass& s, const shared::metric_ruler::MetricRulerConfig& config, shared::model::Color color,
              float start_x, float start_y, float end_x, float size) {
  const float x0 = std::min(start_x, end_x);
  const float length = std::fabs(end_x - start_x) * s.pw;
  const ImVec2 origin(s.M.x + x0 * s.W, s.M.y + start_y * s.H);
  canvas::paint_metric_ruler(s.p, config, color, origin, length, size, s.scale);
}

void metric_rulers(const Pass& s, const shared::metric_ruler::MetricRulerData& r) {
  ruler_at(s, r.config, r.color, r.start.x, r.start.y, r.end.x, r.size);
  if (s.selected_any({SelectedKind::MetricRulerStart, SelectedKind::MetricRulerEnd, SelectedKind::MetricRuler}, r.id)) {
    // The ruler is drawn level at its start's height, so both rings use that y and the stored
    // end's y plays no part.
    const float y = s.M.y + r.start.y * s.H;
    s.handle_ring(ImVec2(s.M.x + r.start.x * s.W, y));
    s.handle_ring(ImVec2(s.M.x + r.end.x * s.W, y));
  }
}

void paint_violin_guide(const Pass& s, const shared::violin::ViolinGuideData& g) {
  shared::violin::layout_into(g_violin_guide_layout, g, s.pw, s.ph);
  canvas::paint_guide_layout(s.p, g_violin_guide_layout, g.color, s.M, s.scale);
}

// Stored guides and the drag preview share this function and its layout storage; the layout is
// refilled on each call, so it must be painted before the next one.
void paint_piano_guide(const Pass& s, const shared::piano::PianoGuideData& g) {
  shared::piano_guide::layout_into(g, s.pw, s.ph, g_piano_guide_layout);
  canvas::paint_guide_layout(s.p, g_piano_guide_layout, g.color, s.M, s.scale);
}

void violin_guides(const Pass& s, const shared::violin::ViolinGuideData& r) {
  paint_violin_guide(s, r);
  if (s.selected_any({SelectedKind::ViolinGuideStart, SelectedKind::ViolinGuideEnd, SelectedKind::ViolinGuide}, r.id)) {
    const auto e = shared::violin::ends_in_points(r, s.pw, s.ph);
    s.handle_ring(s.pts(e.start));
    s.handle_ring(s.pts(e.end));
  }
}

void piano_guides(const Pass& s, const shared::piano::PianoGuideData& r) {
  paint_piano_guide(s, r);
  if (!s.selected_any({SelectedKind::PianoGuideStart, SelectedKind::PianoGuideEnd, SelectedKind::PianoGuide,
                       SelectedKind::PianoGuideNotch},
                      r.id))
    return;
  const auto [a, b] = shared::piano_guide::ends_in_points(r, s.pw, s.ph);
  s.handle_ring(s.pts(a));
  s.handle_ring(s.pts(b));
  // A notch is a fraction of the span counted from the left end, whichever end was placed first:
  // with ends at 300 and 100, a notch at 0.25 is at 150. Its ring is centred 4 points above the
  // guide's start height.
  const float x0 = std::min(a.x, b.x), span = std::max(a.x, b.x) - x0;
  for (float n : r.notches)
    canvas::safe_circle(s.p, s.pts({x0 + n * span, r.start.y * s.ph - 4}), 4, theme::TRANSPARENT, 2.0f, kSelection);
}

void violin_fingerboards(const Pass& s, const shared::violin::ViolinFingerboardData& r) {
  const auto& ed = s.app.strings.fingerboard_editor;
  // A board open in the editor is not painted from its record. An editor without an id belongs to
  // no stored record and hides nothing.
  if (ed && ed->id && *ed->id == r.id) return;
  shared::violin::layout_into(g_fingerboard_layout, r, s.pw, s.ph);
  canvas::paint_guide_layout(s.p, g_fingerboard_layout, r.color, s.M, s.scale);
  if (s.selected(SelectedKind::ViolinFingerboard, r.id)) {
    const auto o = shared::violin::origin(r, s.pw, s.ph);
    const auto sz = shared::violin::box_size(r.scale);
    box_selection(s, o, {o.x + sz.x, o.y + sz.y});
  }
}

void piano_keyboards(const Pass& s, const shared::piano::PianoKeyboardData& r) {
  const auto& ed = s.app.markup.keyboard_editor;
  if (ed && ed->id == r.id) return;
  shared::piano_keyboard::layout_into(r, s.pw, s.ph, g_keyboard_layout);
  canvas::paint_guide_layout(s.p, g_keyboard_layout, r.color, s.M, s.scale);
  if (s.selected(SelectedKind::PianoKeyboard, r.id)) {
    const shared::tools::Point o{r.pos.x * s.pw, r.pos.y * s.ph};
    // The stored scale is clamped before the box is measured, so an out-of-range value cannot give
    // a frame of a size no keyboard has.
    const auto [w, h] = shared::piano_keyboard::box_size(r.octaves, shared::piano_keyboard::clamp_scale(r.scale));
    box_selection(s, o, {o.x + w, o.y + h});
  }
}

void violin_harmonics(const Pass& s, const shared::violin::ViolinHarmonicData& r) {
  // The layout is placed in page points with a factor of 1, and the zoom is applied when it is
  // painted.
  shared::violin::layout_at_into(g_harmonic_layout, r, r.pos.x * s.pw, r.pos.y * s.ph, 1.0f);
  canvas::paint_guide_layout(s.p, g_harmonic_layout, r.color, s.M, s.scale);
  if (s.selected(SelectedKind::ViolinHarmonic, r.id)) {
    // The bounds are read from the layout just painted, so they must be taken before another
    // harmonic refills it.
    const auto b = shared::tools::bounds(g_harmonic_layout);
    box_selection(s, b.min, b.max);
  }
}

// Shared by the stamps that are a single piece of text. The painting call returns the rectangle of
// the ink, which the selection box then encloses with a margin of a quarter of the size, so the
// glyph has to be painted first.
template <class R>
void glyph_stamp(const Pass& s, const R& r, std::string_view label, float font_factor, SelectedKind k) {
  const ImVec2 P = s.P(r.pos);
  const float sz = r.size * s.scale;
  const Rect ink = canvas::paint_text_ink_aligned(s.p, canvas::kCenterCenter, label, font_factor * sz, P, to_color(r.color));
  if (s.selected(k, r.id)) selection_box(s.p, ink, 0.25f * sz);
}

void vemu_stamps(const Pass& s, const shared::model::VemuStampData& r) {
  glyph_stamp(s, r, shared::model::as_str(r.finger), 1.0f, SelectedKind::VemuStamp);
}
void lh_stamps(const Pass& s, const shared::model::LhStampData& r) {
  glyph_stamp(s, r, shared::model::as_str(r.finger), 1.0f, SelectedKind::LhStamp);
}
void accidental_stamps(const Pass& s, const shared::model::AccidentalStampData& r) {
  glyph_stamp(s, r, shared::model::as_str(r.accidental), 1.0f, SelectedKind::AccidentalStamp);
}
void notation_stamps(const Pass& s, const shared::model::NotationStampData& r) {
  glyph_stamp(s, r, shared::model::as_str(r.symbol), 1.0f, SelectedKind::NotationStamp);
}

void string_stamps(const Pass& s, const shared::model::StringStampData& r) {
  const ImVec2 P = s.P(r.pos);
  const float sz = r.size * s.scale;
  const Color c = to_color(r.color);
  const bool x = r.number == shared::model::StringNumber::X;
  // A number gets a ring and a smaller glyph, the X a larger glyph and no ring. At a size of 20
  // pixels a number is 19 pixels high in a ring of radius 14, and the X is 24 pixels.
  if (!x) canvas::safe_circle(s.p, P, 0.7f * sz, theme::TRANSPARENT, 0.08f * sz, c);
  Rect box = canvas::paint_text_ink_aligned(s.p, canvas::kCenterCenter, shared::model::as_str(r.number),
                                            (x ? 1.2f : 0.95f) * sz, P, c);
  if (!s.selected(SelectedKind::StringStamp, r.id)) return;
  // The ink covers just the digit, so the box is widened to take in the ring as well before the
  // selection frame is drawn around it.
  if (!x) {
    const float k = 0.7f * sz;
    box = Rect{ImVec2(std::min(box.min.x, P.x - k), std::min(box.min.y, P.y - k)),
               ImVec2(std::max(box.max.x, P.x + k), std::max(box.max.y, P.y + k))};
  }
  selection_box(s.p, box, 0.25f * sz);
}

void violin_stamps(const Pass& s, const shared::violin::ViolinStampData& r) {
  const float sz = r.size * s.scale;
  const Rect box = canvas::paint_violin_stamp(s.p, r.symbol, to_color(r.color), s.P(r.pos), sz);
  if (s.selected(SelectedKind::ViolinStamp, r.id)) selection_box(s.p, box, 0.25f * sz);
}

void piano_stamps(const Pass& s, const shared::piano::PianoStampData& r) {
  const float sz = r.size * s.scale;
  const Rect box = canvas::paint_piano_stamp(s.p, r, to_color(r.color), s.P(r.pos), sz);
  if (s.selected(SelectedKind::PianoStamp, r.id)) selection_box(s.p, box, 0.25f * sz);
}

void piano_marks(const Pass& s, const shared::piano::PianoMarkData& r) {
  const float sz = r.size * s.scale;
  const Rect box = canvas::paint_piano_mark(s.p, r.mark, r.color, s.P(r.pos), sz);
  if (s.selected(SelectedKind::PianoMark, r.id)) selection_box(s.p, box, 0.25f * sz);
}

void fretboard_diagrams(const Pass& s, const shared::model::FretboardDiagramData& r) {
  const auto& ed = s.app.markup.fretboard_editor;
  // The diagram open in the editor is skipped; an editor without a stored id hides nothing.
  if (ed && ed->stored_id && *ed->stored_id == r.id) return;
  const ImVec2 O = s.P(r.pos);
  const float sz = r.size * s.scale;
  // The frame is painted beneath the diagram. The diagram's box is measured with the size already
  // in pixels, so its width and height need no further scaling.
  if (s.selected(SelectedKind::FretboardDiagram, r.id) && canvas::finite(O) && std::isfinite(sz)) {
    const auto b = shared::fretboard::diagram_box(r.num_frets, r.starting_fret, r.tuning, sz);
    s.p.rect_stroke(Rect{ImVec2(O.x - 2, O.y - 2), ImVec2(O.x + b.width + 2, O.y + b.height + 2)}, 2, {1.5f, kSelection});
  }
  canvas::paint_fretboard_diagram(s.p, r, O, sz);
}

// The popup is an ImGui window opened in the middle of the marks' pass, with P the pin's centre in
// screen pixels. Clicks leave requests in the frame context or close the popup; the document
// itself is not changed here.
void comment_popup(const Pass& s, const shared::model::CommentData& r, ImVec2 P) {
  auto& ui = s.app.tools.page;
  const bool own = r.author == s.app.user_name();
  const bool confirming = s.app.status.comments.pending_delete_comment_id && *s.app.status.comments.pending_delete_comment_id == r.id;
  // The window is named by a hash of the id: peer texts never reach ImGui's label parsing.
  char name[48];
  // The prefix is 17 characters and the hash at most 8 hex digits, so with the ending zero 26 of
  // the 48 bytes are used.
  std::snprintf(name, sizeof name, "###comment_popup_%08x", ImHashStr(r.id.data(), r.id.size()));
  // Beside the pin, shifted inside the visible board by the size it had when last shown.
  ImVec2 at(P.x + 20, P.y - 20);
  // No window of this name exists the first time, so that frame places it without a size. The
  // comparison at the end then asks for another frame, which can shift it into view.
  const ImGuiWindow* was = ImGui::FindWindowByName(name);
  const ImVec2 placed_size = was ? was->SizeFull : ImVec2(0, 0);
  if (was) {
    const auto q = shared::tools::box_in_view({at.x, at.y}, placed_size.x, placed_size.y,
                                              {{s.view.min.x, s.view.min.y}, {s.view.max.x, s.view.max.y}}, {P.x, P.y});
    at = ImVec2(q.x, q.y);
  }
  // The position is set on each frame because the pin moves with the page.
  ImGui::SetNextWindowPos(at, ImGuiCond_Always);
  // Closing is only noted here and carried out after End, so the rest of this frame still draws
  // the comment as open.
  bool open = true;
  // The look's window margin around the text (the board's column draws without one).
  const float margin = theme::spacing().window_margin;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  const bool shown = ImGui::Begin(name, nullptr,
                                  ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings);
  // Begin has taken the padding by now; popping it at once keeps it from reaching the child window
  // below.
  ImGui::PopStyleVar();
  if (shown) {
    // Title row: "Comment by {author}" as typed, then the close button.
    const auto shaped = client::bidi::bidi_reshape(r.author);
    const std::string title = "Comment by " + (shaped ? *shaped : r.author);
    ImGui::PushFont(theme::font(platform::gui::Family::Proportional, 13.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(237, 228, 214, 255));
    // The text goes in by its two ends without formatting, so percent signs in a name are shown as
    // they are.
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("close", ImVec2(14, 14))) open = false;
    // The cross goes into the popup's own draw list: s.p writes to the board's, which is a
    // different window's. The strokes run from 4.5 to 9.5 in the 14 pixel button, centring them on
    // 7.
    theme::Painter wp(ImGui::GetWindowDrawList());
    canvas::safe_segment(wp, ImVec2(at.x + 4.5f, at.y + 4.5f), ImVec2(at.x + 9.5f, at.y + 9.5f), 1.4f, theme::IVORY);
    canvas::safe_segment(wp, ImVec2(at.x + 9.5f, at.y + 4.5f), ImVec2(at.x + 4.5f, at.y + 9.5f), 1.4f, theme::IVORY);

    ImGui::PushFont(theme::font(platform::gui::Family::Proportional, 13.0f));
    // The record's id scopes the widget ids below, among them the key the body's height is stored
    // under.
    ImGui::PushID(r.id.data(), r.id.data() + r.id.size());
    // The text's height as last measured (a line at first), at most the screen's share.
    const float max_h = std::max(0.66f * ImGui::GetIO().DisplaySize.y, 80.0f);
    // Fetched before BeginChild on purpose: inside the child the current storage would be the
    // child's, and the height would not be found here on the next frame.
    ImGuiStorage* kept = ImGui::GetStateStorage();
    const ImGuiID body = ImGui::GetID("body");
    const float text_h = kept->GetFloat(body, ImGui::GetTextLineHeightWithSpacing());
    // The child gets the height measured last time, so a change in the text shows one frame late;
    // text above the limit scrolls.
    ImGui::BeginChild("body", ImVec2(320, std::min(text_h, max_h)), false);
    ui::markdown::render(r.text);
    {
      const ImGuiWindow* w = ImGui::GetCurrentWindow();
      // How far the cursor travelled while the text was laid out is its full height, including
      // what the child clips.
      const float measured = std::ceil(w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y);
      // Storing and repainting on a difference alone lets the popup settle; an unconditional
      // request would repaint without end.
      if (measured != text_h) {
        kept->SetFloat(body, measured);
        platform::gui::gui().repaint->request();  // the next frame shows the new height
      }
    }
    ImGui::EndChild();
    if (auto t = app::comment_time_text(r.timestamp)) {
      ImGui::Dummy(ImVec2(0, 4));
      ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(150, 142, 132, 255));
      ImGui::PushFont(theme::font(platform::gui::Family::Proportional, 10));
      ImGui::TextUnformatted(t->data(), t->data() + t->size());
      ImGui::PopFont();
      ImGui::PopStyleColor();
    }
    if (own) {
      ImGui::Dummy(ImVec2(0, 6));
      ImGui::Separator();
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 2));
      ImGui::PushFont(theme::font(platform::gui::Family::Proportional, 11));
      ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(200, 170, 120, 255));
      // The edit starts from a request left in the frame context, since the pass is still reading
      // the records under its transaction.
      if (ImGui::Button("Edit")) s.frame.comment_edit_request = r;
      ImGui::PopStyleColor();
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(226, 110, 90, 255));
      // Deleting takes two clicks. The first leaves a confirm request; once this comment's id is
      // the pending one, the button reads Confirm? and the next click leaves the delete request.
      if (ImGui::Button(confirming ? "Confirm?" : "Delete")) {
        if (confirming)
          s.frame.comment_delete_request = r.id;
        else
          s.frame.comment_confirm_request = r.id;
      }
      ImGui::PopStyleColor();
      ImGui::PopFont();
      ImGui::PopStyleVar();
    }
    ImGui::PopID();
    ImGui::PopFont();
    // A new or resized popup was placed by another size: the next frame places it again.
    const ImVec2 now = ImGui::GetCurrentWindow()->SizeFull;
    if (now.x != placed_size.x || now.y != placed_size.y) platform::gui::gui().repaint->request();
  }
  // ImGui wants End after Begin even when Begin returned false, so this stands outside the
  // condition.
  ImGui::End();
  if (!open) ui.open_comment_id.reset();
}

void comments(const Pass& s, const shared::model::CommentData& r) {
  const ImVec2 P = s.P(r.pos);
  if (!canvas::finite(P)) return;
  const bool open = s.app.tools.page.open_comment_id && *s.app.tools.page.open_comment_id == r.id;
  const bool selected = s.selected(SelectedKind::Comment, r.id);
  // The pin is 28 by 22 screen pixels around its point at any zoom, and the offsets below are in
  // the same pixels.
  const Rect R{ImVec2(P.x - 14, P.y - 11), ImVec2(P.x + 14, P.y + 11)};
  const float x0 = R.min.x, y0 = R.min.y, x1 = R.max.x, y1 = R.max.y;
  auto& p = s.p;
  p.rect_filled(R.translate(ImVec2(0, 1.5f)), 6, theme::from_premultiplied(0, 0, 0, 45));
  if (selected || open) p.rect_stroke(R.expand(2.5f), 8, {2.0f, Color{70, 160, 245, 255}});
  const Color body = open ? Color{255, 208, 55, 255} : Color{248, 192, 40, 255};
  p.rect_filled(R, 6, body);
  const ImVec2 tail[] = {ImVec2(x0 + 5, y1), ImVec2(x0 + 11, y1), ImVec2(x0 + 3, y1 + 4)};
  p.convex_fill(tail, body);
  constexpr Color edge{175, 120, 18, 255};
  p.rect_stroke(R, 6, {1.2f, edge});
  // Only the two free sides of the tail are outlined; its third side lies on the pin's bottom
  // edge, which the frame above has drawn.
  p.line_segment(ImVec2(x0 + 11, y1), ImVec2(x0 + 3, y1 + 4), {1.2f, edge});
  p.line_segment(ImVec2(x0 + 3, y1 + 4), ImVec2(x0 + 5, y1), {1.2f, edge});
  constexpr Color lines{105, 68, 12, 255};
  p.line_segment(ImVec2(x0 + 5.5f, y0 + 6.5f), ImVec2(x1 - 5.5f, y0 + 6.5f), {1.8f, lines});
  p.line_segment(ImVec2(x0 + 5.5f, y0 + 11), ImVec2(x1 - 8.5f, y0 + 11), {1.8f, lines});
  p.line_segment(ImVec2(x0 + 5.5f, y0 + 15.5f), ImVec2(x0 + 12.5f, y0 + 15.5f), {1.8f, lines});
  // Begins another window, which the kept vertices cannot hold; kind_state therefore turns keeping
  // off for comments while one is open.
  if (open) comment_popup(s, r, P);
}

// Premultiplied (c, a) over an opaque colour, as the opaque colour it leaves.
Color over_opaque(uint8_t c, uint8_t a, Color under) {
  // Adds the colour to what shows through, rounded to nearest and capped at 255. With c 133 and a
  // 60 over red 225: (225 * 195 + 127) / 255 is 172, and 133 more makes 305, so 255; over green 42
  // it is 32 + 133 = 165.
  auto ch = [&](uint8_t u) { return uint8_t(std::min(255, int(c) + (int(u) * (255 - a) + 127) / 255)); };
  return Color{ch(under.r), ch(under.g), ch(under.b), 255};
}

// Like the comment pin, the disc keeps its size in screen pixels at any zoom. The shapes are
// painted from the shadow up, and the two rings depend on the disc colour chosen before them.
void audios(const Pass& s, const shared::model::AudioData& r) {
  const ImVec2 P = s.P(r.pos);
  if (!canvas::finite(P)) return;
  const float px = P.x, py = P.y;
  const bool selected = s.selected(SelectedKind::Audio, r.id);
  auto& p = s.p;
  p.circle(ImVec2(px, py + 1.8f), 15, theme::from_premultiplied(0, 0, 0, 45));
  if (selected) p.circle(P, 18.5f, theme::TRANSPARENT, {2.2f, Color{50, 150, 255, 255}});
  const Color disc = selected ? Color{240, 50, 65, 255} : Color{225, 42, 58, 255};
  p.circle(P, 15, disc);
  // The inner ring and the rim are premultiplied with colour above alpha, which straight-alpha
  // blending cannot give; both are painted as what they leave on the opaque disc under them.
  p.circle(P, 12.5f, theme::TRANSPARENT, {0.8f, over_opaque(133, 60, disc)});
  p.circle(P, 15, theme::TRANSPARENT, {1.3f, over_opaque(244, 230, disc)});
  const ImVec2 speaker[] = {ImVec2(px - 4.5f, py - 4.5f), ImVec2(px - 4.5f, py + 4.5f), ImVec2(px - 0.5f, py)};
  p.convex_fill(speaker, kWhite);
  const ImVec2 inner[] = {ImVec2(px + 2.5f, py - 3.5f), ImVec2(px + 4.3f, py), ImVec2(px + 2.5f, py + 3.5f)};
  p.polyline(inner, false, {1.4f, kWhite});
  const ImVec2 outer[] = {ImVec2(px + 5.5f, py - 6), ImVec2(px + 7.9f, py), ImVec2(px + 5.5f, py + 6)};
  p.polyline(outer, false, {1.4f, kWhite});
}

// ---- the table --------------------------------------------------------------------------------

template <Kind K>
constexpr size_t ix = static_cast<size_t>(K);

// ---- geometry kept from frame to frame --------------------------------------------------------
//
// The vertices a kind's marks leave on a page are kept, with each mark's run. While the records,
// the page's place and what the painters read besides the records are unchanged, the next frame
// copies them into the draw list instead of tessellating again; when some records changed, only
// those marks are painted afresh and the others copied.

struct MarkRun {
  std::string key;  // the record's map key
  // Half-open ranges of vertices and indices, counted from the start of the segment and not of the
  // draw list.
  uint32_t v0 = 0, v1 = 0, i0 = 0, i1 = 0;
};

// The kept output of one painter on one page, together with the state it was painted under. It may
// be copied as long as valid is set and that state still matches.
struct Segment {
  bool valid = false;
  uint64_t count = 0, count2 = 0;
  bool present = false, present2 = false;
  std::string extra;  // the one id a kind's painter checks besides the records ("" for none)
  // Tells an absent id from an empty one, which extra alone cannot; for voice highlights it
  // carries the layer settings instead.
  uint32_t extra_n = 0;
  bool has_sel = false;
  shared::tools::SelectedItem sel;
  std::vector<ImDrawVert> vtx;
  std::vector<ImDrawIdx> idx;
  // The kept indices are stored as the draw list had them, so this is needed to move them to
  // another place.
  ImDrawIdx base = 0;  // the first vertex's index when captured
  std::vector<MarkRun> runs;
  // The runs in use. The vector may be longer, since its spare entries keep their key strings for
  // reuse, so loops must stop here and not at runs.size().
  size_t nruns = 0;
  // Counts capacity rather than size, as a vector holds on to its memory after it shrinks.
  size_t bytes() const {
    return vtx.capacity() * sizeof(ImDrawVert) + idx.capacity() * sizeof(ImDrawIdx) + runs.capacity() * sizeof(MarkRun);
  }
};

// What every painter of a page reads besides its records.
struct PageKey {
  uint64_t doc = 0;
  float x = 0, y = 0, w = 0, h = 0, scale = 0;
  // Part of the key because ImGui leaves out glyphs outside the clip rectangle: text kept under
  // one clip may lack letters that another would show.
  ImVec4 clip;
  ImDrawListFlags flags = 0;
  float fringe = 0, circle_error = 0, font_scale = 0;
  const ImFontAtlas* atlas = nullptr;
  // Kept vertices carry texture coordinates, so a different atlas texture or white pixel makes
  // them useless.
  ImTextureID tex = nullptr;
  ImVec2 white;
  bool mine_only = false;
  // The floats are compared exactly: even a shift of a fraction of a pixel counts as a move, since
  // the kept vertices are in screen coordinates.
  bool operator==(const PageKey& o) const {
    return doc == o.doc && x == o.x && y == o.y && w == o.w && h == o.h && scale == o.scale && clip.x == o.clip.x &&
           clip.y == o.clip.y && clip.z == o.clip.z && clip.w == o.clip.w && flags == o.flags && fringe == o.fringe &&
           circle_error == o.circle_error && font_scale == o.font_scale && atlas == o.atlas && tex == o.tex &&
           white.x == o.white.x && white.y == o.white.y && mine_only == o.mine_only;
  }
};

// The highlighter layer's two parts, kept like kinds.
constexpr size_t kLayerStrokes = model::kMarkKindCount, kLayerVoices = model::kMarkKindCount + 1;

// One page's slot in g_geometry. A slot can be handed to another page, after which its segments
// are invalid but still hold their storage.
struct PageGeometry {
  bool used = false;
  uint16_t page = 0;
  uint64_t last = 0;
  PageKey key;
  // Whose marks pass the mine-only filter depends on this name, as does which comments can be
  // edited.
  std::string user;
  std::array<Segment, model::kMarkKindCount + 2> seg;
  size_t bytes() const {
    size_t n = 0;
    for (const auto& g : seg) n += g.bytes();
    return n;
  }
  // Assigning fresh segments gives the memory back, unlike clearing valid, which keeps the buffers
  // for the next capture.
  void release() {
    used = false;
    for (auto& g : seg) g = Segment{};
  }
};

constexpr size_t kKeptPages = 12;
// 256 shifted by 20 bits is 268435456 bytes, the limit trim_geometry holds the sum of the slots
// to.
constexpr size_t kKeptBytes = size_t(256) << 20;
thread_local std::array<PageGeometry, kKeptPages> g_geometry;
// Counts up with each lookup and serves as the clock for choosing the least recently painted page.
thread_local uint64_t g_passes = 0;
// The runs of the pass under way, swapped into the segment when it is captured anew.
thread_local std::vector<MarkRun> g_runs;
thread_local std::vector<uint32_t> g_painted;  // runs painted afresh, by position

// Reads the clip rectangle from the draw list's current header, so the page's clip must already be
// pushed.
PageKey page_key(const app::PdfViewerApp& app, ImDrawList* dl, ImVec2 M, float W, float H, float scale) {
  const ImGuiIO& io = ImGui::GetIO();
  PageKey k;
  k.doc = app.doc().instance_id();
  k.x = M.x, k.y = M.y, k.w = W, k.h = H, k.scale = scale;
  k.clip = dl->_CmdHeader.ClipRect;
  k.flags = dl->Flags;
  k.fringe = dl->_FringeScale;
  k.circle_error = dl->_Data ? dl->_Data->CircleSegmentMaxError : 0;
  k.font_scale = io.FontGlobalScale;
  k.atlas = io.Fonts;
  k.tex = io.Fonts ? io.Fonts->TexID : nullptr;
  k.white = dl->_Data ? dl->_Data->TexUvWhitePixel : ImVec2();
  k.mine_only = app.view.mine_only;
  return k;
}

// The kept geometry of this page, emptied when anything the page's painters share changed. Null
// in the frame of such a change: a page that moves (a scroll, a zoom) is painted without keeping
// anything until it rests.
PageGeometry* page_geometry(const app::PdfViewerApp& app, uint16_t page, const PageKey& key) {
  ++g_passes;
  PageGeometry* e = nullptr;
  for (auto& g : g_geometry)
    if (g.used && g.page == page) e = &g;
  if (!e) {
    e = &g_geometry[0];
    // A free slot wins over a used one, and among used ones the page painted longest ago gives
    // way. With 12 slots, a thirteenth page takes over the oldest.
    for (auto& g : g_geometry)
      if (!g.used || g.last < e->last) e = &g;
    if (!e->used) e->release();
    e->used = true;
    e->page = page;
    for (auto& g : e->seg) g.valid = false;
  }
  e->last = g_passes;
  // The new key is stored in the frame of the change although null is returned. If the page then
  // rests, the next frame matches the key, finds the segments invalid and captures them, and the
  // one after that copies.
  if (!(e->key == key) || e->user != app.user_name()) {
    e->key = key;
    e->user = app.user_name();
    for (auto& g : e->seg) g.valid = false;
    return nullptr;
  }
  return e;
}

// Keeps the total within bounds by letting the least recently painted pages go.
void trim_geometry(const PageGeometry* keep) {
  // Each round frees one used slot other than the page just painted, so the loop ends at the
  // latest when none is left; that page stays even if it exceeds the limit by itself.
  for (;;) {
    size_t total = 0;
    PageGeometry* oldest = nullptr;
    for (auto& g : g_geometry) {
      total += g.bytes();
      if (g.used && &g != keep && (!oldest || g.last < oldest->last)) oldest = &g;
    }
    if (total <= kKeptBytes || !oldest) return;
    oldest->release();
  }
}

// Copies one kept run into the draw list, its indices moved to where its vertices now start.
void copy_run(ImDrawList* dl, const Segment& seg, uint32_t v0, uint32_t v1, uint32_t i0, uint32_t i1) {
  const int nv = int(v1 - v0), ni = int(i1 - i0);
  // Also keeps memcpy away from the null pointers of empty buffers.
  if (nv == 0 && ni == 0) return;
  dl->PrimReserve(ni, nv);
  std::memcpy(dl->_VtxWritePtr, seg.vtx.data() + v0, size_t(nv) * sizeof(ImDrawVert));
  // Must follow PrimReserve, which can restart the vertex numbering when 16-bit indices run out.
  // With base 100, v0 20 and the list now at 500 the shift is 380, so index 121 becomes 501. A
  // backward shift wraps around in ImDrawIdx and still comes out right.
  const ImDrawIdx delta = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx - (seg.base + v0));
  const ImDrawIdx* src = seg.idx.data() + i0;
  if (delta == 0) {
    std::memcpy(dl->_IdxWritePtr, src, size_t(ni) * sizeof(ImDrawIdx));
  } else {
    for (int n = 0; n < ni; ++n) dl->_IdxWritePtr[n] = static_cast<ImDrawIdx>(src[n] + delta);
  }
  // The reserved space was filled by hand, so the list's write positions are moved on by exactly
  // the amounts reserved.
  dl->_VtxWritePtr += nv;
  dl->_IdxWritePtr += ni;
  dl->_VtxCurrentIdx += unsigned(nv);
}

// The draw list's state before a segment is painted, to tell whether what it added can be kept.
struct Capture {
  ImDrawList* dl;
  int cmds, v0, i0;
  ImDrawCmdHeader header;
  ImDrawIdx base;
  // Has to be built before the segment's first vertex goes in, as the counts and ranges below are
  // measured from this point.
  explicit Capture(ImDrawList* d)
      : dl(d), cmds(d->CmdBuffer.Size), v0(d->VtxBuffer.Size), i0(d->IdxBuffer.Size), header(d->_CmdHeader),
        base(static_cast<ImDrawIdx>(d->_VtxCurrentIdx)) {}
  uint32_t vtx() const { return uint32_t(dl->VtxBuffer.Size - v0); }
  uint32_t idx() const { return uint32_t(dl->IdxBuffer.Size - i0); }
  // Whether everything went into the one draw command the pass started in.
  bool one_command() const {
    // A new command or a changed header means another clip, texture or vertex offset came in. One
    // flat range of vertices could not reproduce that, so such a segment is not kept.
    return dl->CmdBuffer.Size == cmds && std::memcmp(&dl->_CmdHeader, &header, sizeof header) == 0;
  }
  void store(Segment& seg) const {
    seg.vtx.assign(dl->VtxBuffer.Data + v0, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
    seg.idx.assign(dl->IdxBuffer.Data + i0, dl->IdxBuffer.Data + dl->IdxBuffer.Size);
    seg.base = base;
  }
  // Writes one run painted at the place it has in the kept buffers already.
  void store_run(Segment& seg, const MarkRun& m) const {
    if (m.v1 > m.v0)  // an empty run may meet empty buffers, and memcpy takes no null pointer
      std::memcpy(seg.vtx.data() + m.v0, dl->VtxBuffer.Data + v0 + m.v0, size_t(m.v1 - m.v0) * sizeof(ImDrawVert));
    // Moves the indices from this frame's numbering to the kept one: with a kept base of 100 and a
    // base now of 500, index 520 is stored as 120, the subtraction wrapping in ImDrawIdx.
    const ImDrawIdx delta = static_cast<ImDrawIdx>(seg.base - base);
    const ImDrawIdx* src = dl->IdxBuffer.Data + i0 + m.i0;
    for (uint32_t n = 0; n < m.i1 - m.i0; ++n) seg.idx[m.i0 + n] = static_cast<ImDrawIdx>(src[n] + delta);
  }
};

// What a kind's painter reads besides its records and the page.
struct KindState {
  // A view into the app's state, good for the duration of the pass; set_state makes the copy that
  // outlives it.
  std::string_view extra;
  uint32_t extra_n = 0;
  const shared::tools::SelectedItem* sel = nullptr;
  bool keep = true;  // false: paint afresh, keep nothing
};

// The selection is compared as a whole item, so moving it from a mark's end to its middle also
// counts as a change.
bool same_state(const Segment& g, const KindState& st) {
  if (g.extra != st.extra || g.extra_n != st.extra_n || g.has_sel != (st.sel != nullptr)) return false;
  return !st.sel || g.sel == *st.sel;
}

void set_state(Segment& g, const KindState& st) {
  g.extra.assign(st.extra);
  g.extra_n = st.extra_n;
  g.has_sel = st.sel != nullptr;
  if (st.sel) g.sel = *st.sel;
}

std::string_view id_or_empty(const std::optional<std::string>& id) { return id ? std::string_view(*id) : std::string_view(); }

// Collects what kind I's painter looks at in the app. A painter that starts to read something new
// needs it added here, or its kept marks will not notice the change.
template <size_t I>
KindState kind_state(const Pass& s) {
  KindState st;
  // The selection is handed just to the kind whose map holds the selected record, so selecting a
  // text leaves the kept strokes usable.
  if (s.sel && shared::tools::root_map_of(s.sel->kind) == model::kRecordRootMaps[I]) st.sel = &*s.sel;
  const auto& a = s.app;
  if constexpr (I == ix<Kind::Stroke>) {
    if (a.live.current_stroke) st.extra = a.live.current_stroke->id, st.extra_n = 1;
  } else if constexpr (I == ix<Kind::Text>) {
    st.extra = id_or_empty(a.markup.editing_text), st.extra_n = a.markup.editing_text.has_value();
  } else if constexpr (I == ix<Kind::VoiceHighlight>) {
    // Both settings go into one number, the layer moved up a bit: a filter of 1 and a layer of 1
    // give 3.
    st.extra_n = uint32_t(a.view.voice_layer_filter) | uint32_t(a.view.voice_layer) << 1;
  } else if constexpr (I == ix<Kind::ViolinFingerboard>) {
    const auto& ed = a.strings.fingerboard_editor;
    if (ed && ed->id) st.extra = *ed->id, st.extra_n = 1;
  } else if constexpr (I == ix<Kind::PianoKeyboard>) {
    if (const auto& ed = a.markup.keyboard_editor) st.extra = ed->id, st.extra_n = 1;
  } else if constexpr (I == ix<Kind::FretboardDiagram>) {
    const auto& ed = a.markup.fretboard_editor;
    if (ed && ed->stored_id) st.extra = *ed->stored_id, st.extra_n = 1;
  } else if constexpr (I == ix<Kind::Comment>) {
    st.keep = !a.tools.page.open_comment_id;  // the open comment's popup is a window of its own
  }
  return st;
}

// Paints kind I's marks of the page through `paint`, kept in segment S.
template <size_t I, size_t S = I, class F>
void kind_pass(const Pass& s, model::RecordCache& cache, const ydoc::ReadTxn& txn, F&& paint) {
  const auto& k = cache.get<I>(s.app.doc(), txn);
  KindState st;
  if (s.geo)
    st = kind_state<I>(s);
  else
    st.keep = false;
  if (!st.keep) {
    k.for_page(s.page, [&](const auto& r) {
      if (s.author_ok(r.author)) paint(s, r);
    });
    return;
  }
  Segment& seg = s.geo->seg[S];
  ImDrawList* dl = s.p.list();
  const bool same = seg.valid && seg.present == k.map_present && same_state(seg, st);
  // Nothing changed since the capture, so the whole segment goes over in one copy without visiting
  // a record.
  if (same && seg.count == k.count) {
    copy_run(dl, seg, 0, uint32_t(seg.vtx.size()), 0, uint32_t(seg.idx.size()));
    return;
  }
  // Marks whose keys did not change since the kept runs were made are copied, not painted. When
  // more keys changed than the page has runs, painting them all is the cheaper way.
  std::optional<std::vector<std::string>> changed;
  // Without a list of changed keys, which is also the case when the state differs, no run is
  // reused and the marks are painted afresh. The list is searched by bisection below and so has to
  // be sorted.
  if (same)
    if (const auto map = s.app.doc().get_map(model::kRecordRootMaps[I]))
      changed = map->changed_keys_since(seg.count, seg.nruns + 16);
  const Capture cap(dl);
  // n counts the marks put out in this pass; j walks through the kept runs beside them.
  size_t n = 0, j = 0;
  // While every mark keeps its place and its number of vertices and indices, the kept buffers
  // stay as they are and only the painted runs are written back into them.
  bool in_place = changed.has_value();
  g_painted.clear();
  // Kept runs that follow each other are copied in one go; `pending` is the stretch not yet copied.
  MarkRun pending;
  uint32_t pending_v = 0, pending_i = 0;  // its length
  // Appends the waiting stretch to the draw list. With nothing waiting it does nothing, so it can
  // be called freely.
  const auto flush = [&] {
    copy_run(dl, seg, pending.v0, pending.v0 + pending_v, pending.i0, pending.i0 + pending_i);
    pending_v = pending_i = 0;
  };
  // Kept runs and records are walked side by side in ascending key order. A key met out of order
  // finds no kept run and is simply painted.
  k.for_page_indexed(s.page, [&](uint32_t i, const auto& r) {
    if (!s.author_ok(r.author)) return;
    const std::string& key = k.keys[i];
    // The waiting stretch is not in the draw list yet but comes before this mark: with 40 vertices
    // written and 12 waiting, it starts at 52.
    const uint32_t v0 = cap.vtx() + pending_v, i0 = cap.idx() + pending_i;
    bool copied = false;
    if (changed) {
      while (j < seg.nruns && seg.runs[j].key < key) ++j;
      // A kept run is reused when its key is still there and is not among the changed ones.
      if (j < seg.nruns && seg.runs[j].key == key && !std::binary_search(changed->begin(), changed->end(), key)) {
        const MarkRun& m = seg.runs[j++];
        // Runs that touch extend the stretch. With A at 0 to 10, B at 10 to 25 and C at 25 to 30
        // and only B changed, A is flushed before B is painted and C opens a new stretch at 25.
        if (pending.v0 + pending_v != m.v0 || pending.i0 + pending_i != m.i0) {
          flush();
          pending.v0 = m.v0, pending.i0 = m.i0;
        }
        pending_v += m.v1 - m.v0;
        pending_i += m.i1 - m.i0;
        copied = true;
      }
    }
    if (!copied) {
      // Puts the earlier marks in before this one, which keeps the stacking order and makes the
      // draw list agree with the v0 and i0 worked out above.
      flush();
      paint(s, r);
    }
    // j has already moved past the copied run, hence the minus one. A painted mark's end is read
    // from the draw list itself, where nothing is waiting after the flush.
    const uint32_t v1 = copied ? v0 + (seg.runs[j - 1].v1 - seg.runs[j - 1].v0) : cap.vtx();
    const uint32_t i1 = copied ? i0 + (seg.runs[j - 1].i1 - seg.runs[j - 1].i0) : cap.idx();
    if (in_place) {
      const MarkRun* old = n < seg.nruns ? &seg.runs[n] : nullptr;
      // One mark with another key, place or length settles it for the rest of the pass, as the
      // marks after it would no longer line up either.
      in_place = old && old->key == key && old->v0 == v0 && old->v1 == v1 && old->i0 == i0 && old->i1 == i1;
      if (in_place && !copied) g_painted.push_back(uint32_t(n));
    }
    // Grown on demand and never shrunk, so the key strings are reused from pass to pass.
    if (n == g_runs.size()) g_runs.emplace_back();
    MarkRun& run = g_runs[n++];
    run.key.assign(key);
    run.v0 = v0, run.v1 = v1, run.i0 = i0, run.i1 = i1;
  });
  // The last stretch is still waiting, and must be in the draw list before the segment is captured
  // from it.
  flush();
  seg.valid = cap.one_command();
  if (!seg.valid) return;
  // The count is compared too: if the last marks were removed, the remaining ones all match but
  // the kept buffers are too long.
  if (in_place && n == seg.nruns) {
    for (uint32_t at : g_painted) cap.store_run(seg, seg.runs[at]);
  } else {
    cap.store(seg);
    // Afterwards g_runs holds the old runs as scratch for the next segment; entries past n are
    // leftovers, hence nruns.
    seg.runs.swap(g_runs);
    seg.nruns = n;
  }
  // Recorded only after a good capture. It is the point changed_keys_since counts from next time.
  seg.count = k.count;
  seg.present = k.map_present;
  set_state(seg, st);
}

// Gives a value only when both ends lie on this page, and S and E are set only then. Callers test
// the result and read the ends from the two references.
std::optional<ImVec2> drag_ends(const Pass& s, const app::PlacementDrag& d, ImVec2& S, ImVec2& E) {
  if (!d.start || !d.end || d.start->first != s.page || d.end->first != s.page) return std::nullopt;
  S = s.P(d.start->second);
  E = s.P(d.end->second);
  return S;
}

// The stroke being drawn, over every stored mark (as highlighter it is in the layer already).
void live_stroke_on_top(const Pass& s) {
  if (const auto& cs = s.app.live.current_stroke;
      cs && cs->page_index == s.page && cs->points.size() >= 2 && !cs->is_highlighter()) {
    map_points(s, cs->points, g_pts);
    canvas::paint_stroke(s.p, g_pts, cs->thickness * s.scale, to_color(cs->color));
  }
}

// Placements under way, drawn from the drag state and the current styles. They change with the
// pointer, so they go straight to the draw list and are not kept.
void previews(const Pass& s) {
  const auto& live = s.app.live;
  ImVec2 S, E;
  if (const auto& d = s.app.strings.barre_dial; d.drag_start && d.drag_point && d.drag_start->page == s.page &&
                                                  d.drag_point->page == s.page) {
    S = s.P(d.drag_start->point);
    E = s.P(d.drag_point->point);
    dashed_barre(s, S, E, live.barre_style.thickness * s.scale, to_color(live.barre_style.color));
  }
  if (drag_ends(s, live.ligado_drag, S, E)) {
    const auto& st = s.app.markup.ligado_style;
    // The bow is worked out in page points and scaled back to pixels, so the preview's shape does
    // not depend on the zoom.
    const float b = shared::ligado_layout::initial_bow({S.x / s.scale, S.y / s.scale}, {E.x / s.scale, E.y / s.scale}) * s.scale;
    paint_ligado_curve(s, S, E, b, st.thickness * s.scale, to_color(st.color), st.articulation, st.text_size);
  }
  if (const auto& d = live.ruler_drag; drag_ends(s, d, S, E)) {
    const auto& st = s.app.strings;
    const auto a = d.start->second, b = d.end->second;
    // The raw drag end is turned into the end a placed ruler would get, and the preview goes
    // through ruler_at like a stored one.
    const auto end = shared::metric_ruler::placement_end({a.x, a.y}, {b.x, b.y}, s.pw);
    ruler_at(s, st.ruler_config, st.ruler_color, a.x, a.y, end.x, st.ruler_size);
  }
  const uint8_t tool = static_cast<uint8_t>(s.app.current_tool);
  // The tool decides the kind, 23 for Shift and 24 for BowRuler; with another tool a leftover drag
  // shows nothing.
  if (const auto& d = live.violin_guide_drag; drag_ends(s, d, S, E) && (tool == 23 || tool == 24)) {
    using shared::violin::ViolinGuideKind;
    const auto kind = tool == 23 ? ViolinGuideKind::Shift : ViolinGuideKind::BowRuler;
    const auto a = d.start->second, b = d.end->second;
    // No end means the drag gives no guide, and nothing is previewed.
    if (auto end = shared::violin::placement_end(kind, {a.x, a.y}, {b.x, b.y}, s.pw, s.ph)) {
      const auto& st = s.app.strings;
      shared::violin::ViolinGuideData g{"", "", s.page, kind, {a.x, a.y}, *end, st.guide_style, st.guide_color, st.guide_width};
      paint_violin_guide(s, g);
    }
  }
  if (const auto& d = live.piano_guide_drag; drag_ends(s, d, S, E)) {
    if (auto kind = tools::piano_guide::piano_guide_kind(tool)) {
      const auto a = d.start->second, b = d.end->second;
      if (auto end = shared::piano_guide::placement_end(*kind, a, b, s.pw, s.ph)) {
        const auto& st = s.app.markup.piano;
        shared::piano::PianoGuideData g{"", "", s.page, *kind, a, *end, {}, st.guide_style, st.guide_color, st.guide_width};
        paint_piano_guide(s, g);
      }
    }
  }
}

void pointers_and_flashes(const Pass& s) {
  for (const auto& [name, v] : s.app.presence.remote_viewports) {
    if (v.page != s.page || !v.cursor) continue;
    // A cursor beyond the page is held at its edge: 1.2 becomes 1.0. Infinities are caught by this
    // as well, but not-a-number passes through, which the next check is for.
    const float x = std::clamp(v.cursor->first, 0.0f, 1.0f), y = std::clamp(v.cursor->second, 0.0f, 1.0f);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const ImVec2 Q(s.M.x + x * s.W, s.M.y + y * s.H);
    s.p.circle(Q, 5, Color{0, 150, 255, 255});
    canvas::paint_text_anchored(s.p, canvas::kLeftCenter, name, 14, ImVec2(Q.x + 10, Q.y), Color{0, 0, 0, 255});
  }
  for (const auto& f : s.app.presence.flashes) {
    if (f.page != s.page) continue;
    // The fade is taken at the pass's single instant, so flashes painted together agree on the
    // time.
    canvas::flash_mesh(ImVec2(s.M.x + f.x * s.W, s.M.y + f.y * s.H), f.radius * s.scale, f.alpha(s.now), g_mesh_v,
                       g_mesh_i);
    if (!g_mesh_v.empty() || !g_mesh_i.empty()) s.p.mesh(g_mesh_v, g_mesh_i);
  }
}

}  // namespace

namespace {

// The highlighter layer: stored highlighter strokes, the one being drawn, stored voice highlights,
// the voice mark being drawn.
void layer_stroke(const Pass& s, const shared::model::StrokeData& r) {
  // The highlighter test is the reverse of the one in strokes, so a stored stroke is painted by
  // one of the two passes and not by both.
  if (live_stroke(s, r) || r.points.size() < 2 || !r.is_highlighter()) return;
  map_points(s, r.points, g_pts);
  hl::stroke_shape(s.p, g_pts, r.thickness * s.scale, to_color(r.color));
}

void layer_voice(const Pass& s, const shared::model::VoiceHighlightData& r) {
  if (!shared::markup_metrics::voice_visible(r.voice, s.app.view.voice_layer_filter, s.app.view.voice_layer)) return;
  map_points(s, r.points, g_voice.points);
  g_voice.radius = r.size * s.scale;
  hl::voice_shape(s.p, g_voice, to_color(r.color));
}

void highlighter_layer_pass(const Pass& s, model::RecordCache& cache, const ydoc::ReadTxn& txn) {
  const auto& a = s.app;
  kind_pass<ix<Kind::Stroke>, kLayerStrokes>(s, cache, txn, layer_stroke);
  // The live highlighter stroke goes between the stored strokes and the voice marks, outside
  // kind_pass, so it never enters a kept segment.
  if (const auto& cs = a.live.current_stroke;
      cs && cs->page_index == s.page && cs->points.size() >= 2 && cs->is_highlighter()) {
    map_points(s, cs->points, g_pts);
    hl::stroke_shape(s.p, g_pts, cs->thickness * s.scale, to_color(cs->color));
  }
  kind_pass<ix<Kind::VoiceHighlight>, kLayerVoices>(s, cache, txn, layer_voice);
  // The voice mark being drawn takes its size and colour from the current style, as it has no
  // record yet.
  if (const auto& pv = a.live.pending_voice_mark; pv && pv->first == s.page && !pv->second.empty()) {
    map_points(s, pv->second, g_voice.points);
    g_voice.radius = a.markup.voice_style.size * s.scale;
    hl::voice_shape(s.p, g_voice, to_color(a.markup.voice_style.color));
  }
}

void paint_pass(app::PdfViewerApp& app, ColumnArea& col, platform::gui::GuiContext& gui, app::FrameCtx& frame,
                const PageCtx& page, model::RecordCache& cache, bool keep_geometry) {
  ImDrawList* dl = col.draw_list ? col.draw_list : ImGui::GetWindowDrawList();
  const Rect rect = page.rect;
  // pw and ph divide by the scale, so zero, a negative or a non-finite value is replaced by 1.
  const float scale = std::isfinite(page.scale) && page.scale > 0 ? page.scale : 1.0f;
  // Clips to the page within the clip already in force. It has to come before page_key, which
  // reads the resulting rectangle.
  dl->PushClipRect(rect.min, rect.max, true);
  Painter p(dl);
  // Recorded shapes (tests) need every shape drawn through the painter.
  PageGeometry* geo = nullptr;
  if (keep_geometry && !theme::shape_log())
    geo = page_geometry(app, page.page_index, page_key(app, dl, rect.min, rect.width(), rect.height(), scale));
  Pass s{app, gui, frame, p, rect.min, rect.width(), rect.height(), scale, rect.width() / scale, rect.height() / scale,
         page.page_index, app.selection, col.clip, app.clock()->steady_now(), geo};
  {
    // One transaction spans the whole pass, so the kinds are read from the same state of the
    // document.
    auto txn = app.doc().transact();
    // The highlighter layer comes first, under every mark; painting it first gives the same draw
    // order as a slot filled at the end, without moving the page's vertices afterwards.
    highlighter_layer_pass(s, cache, txn);
    // From here on, later calls paint over earlier ones; moving a line changes which kind covers
    // which.
    kind_pass<ix<Kind::Stroke>>(s, cache, txn, strokes);
    kind_pass<ix<Kind::Text>>(s, cache, txn, texts);
    kind_pass<ix<Kind::Barre>>(s, cache, txn, barres);
    kind_pass<ix<Kind::VoiceHighlight>>(s, cache, txn, voice_highlights);
    kind_pass<ix<Kind::Ligado>>(s, cache, txn, ligados);
    kind_pass<ix<Kind::MetricRuler>>(s, cache, txn, metric_rulers);
    kind_pass<ix<Kind::ViolinGuide>>(s, cache, txn, violin_guides);
    kind_pass<ix<Kind::PianoGuide>>(s, cache, txn, piano_guides);
    kind_pass<ix<Kind::ViolinFingerboard>>(s, cache, txn, violin_fingerboards);
    kind_pass<ix<Kind::PianoKeyboard>>(s, cache, txn, piano_keyboards);
    kind_pass<ix<Kind::ViolinHarmonic>>(s, cache, txn, violin_harmonics);
    kind_pass<ix<Kind::VemuStamp>>(s, cache, txn, vemu_stamps);
    kind_pass<ix<Kind::LhStamp>>(s, cache, txn, lh_stamps);
    kind_pass<ix<Kind::StringStamp>>(s, cache, txn, string_stamps);
    kind_pass<ix<Kind::AccidentalStamp>>(s, cache, txn, accidental_stamps);
    kind_pass<ix<Kind::NotationStamp>>(s, cache, txn, notation_stamps);
    kind_pass<ix<Kind::ViolinStamp>>(s, cache, txn, violin_stamps);
    kind_pass<ix<Kind::PianoStamp>>(s, cache, txn, piano_stamps);
    kind_pass<ix<Kind::PianoMark>>(s, cache, txn, piano_marks);
    kind_pass<ix<Kind::FretboardDiagram>>(s, cache, txn, fretboard_diagrams);
    kind_pass<ix<Kind::Comment>>(s, cache, txn, comments);
    kind_pass<ix<Kind::Audio>>(s, cache, txn, audios);

    // These three run after the stored kinds and so lie on top of them. They write straight to the
    // draw list and leave the captured segments untouched.
    live_stroke_on_top(s);
    previews(s);
    pointers_and_flashes(s);
  }
  // Done after painting, when this page's segments have reached their new size.
  if (geo) trim_geometry(geo);
  dl->PopClipRect();
}

}  // namespace

void paint_page_markups(app::PdfViewerApp& app, ColumnArea& col, platform::gui::GuiContext& gui, app::FrameCtx& frame,
                        const PageCtx& page) {
  paint_pass(app, col, gui, frame, page, app.record_cache, true);
}

// Kept geometry does not record which cache its change counts came from, so a pass over a caller's
// own cache neither uses nor fills it.
void paint_page_markups(app::PdfViewerApp& app, ColumnArea& col, platform::gui::GuiContext& gui, app::FrameCtx& frame,
                        const PageCtx& page, model::RecordCache& cache) {
  paint_pass(app, col, gui, frame, page, cache, false);
}

}  // namespace client::ui
