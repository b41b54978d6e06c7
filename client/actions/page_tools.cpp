/*
 * Runs one frame of page input through the drawing and placing tools: freehand strokes, clicks
 * that open editors or recordings, and start-to-end gestures. page_basic_tools measures the page
 * once in a Page and passes it through the steps in a fixed order. A gesture spans several frames,
 * so its unfinished state waits in app.live or in the barre dial until the drag stops. Creating
 * steps mostly need an empty selection and no own mark under the press. Points are stored as
 * fractions of the page, while spacing and hit tests use its screen size.
 */
#include "client/actions/page_tools.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/actions/documents.h"
#include "client/actions/editor_commits.h"
#include "client/actions/context_menu_rule.h"
#include "client/actions/hit_test.h"
#include "client/app/markup_ops.h"
#include "client/model/map_value.h"
#include "client/sync/live_stroke.h"
#include "client/tools/piano_guide.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/string_tools.h"
#include "shared/sys/uuid.h"

namespace client::app {

namespace {

using shared::tools::Point;
namespace sm = shared::model;
namespace pg = tools::piano_guide;
using enum tools::ToolType;

constexpr std::string_view kStrokes = "strokes_map";

// What every step of one call shares: the page's geometry and the frame's response.
struct Page {
  // A reference, so a Page must not outlive the input it was built from; page_basic_tools keeps
  // both for a single call.
  const ToolInput& in;
  float sw = 0, sh = 0;  // page size on screen
  float pw = 0, ph = 0;  // page size in PDF points

  // Dividing by the scale gives the size in PDF points: 900 on screen at a scale of 1.5 is 600. A
  // scale of 0 gives an infinite or NaN size, which usable rejects.
  explicit Page(const ToolInput& input) : in(input) {
    sw = in.page.rect.max.x - in.page.rect.min.x;
    sh = in.page.rect.max.y - in.page.rect.min.y;
    pw = sw / in.page.scale;
    ph = sh / in.page.scale;
  }
  uint16_t index() const { return in.page.page_index; }
  // Maps a screen position to page fractions without limiting it, so a pointer dragged off the
  // page gives values below 0 or above 1.
  PagePoint norm(Point p) const { return {(p.x - in.page.rect.min.x) / sw, (p.y - in.page.rect.min.y) / sh}; }
  std::optional<PagePoint> press() const {
    if (!in.press) return std::nullopt;
    return norm(*in.press);
  }
  std::optional<PagePoint> pointer() const {
    if (!in.page.interact_pos) return std::nullopt;
    return norm(*in.page.interact_pos);
  }
};

// Finiteness is tested as well as sign, because an infinite size would pass the test for being
// above zero.
bool usable(const Page& pg) {
  return std::isfinite(pg.sw) && std::isfinite(pg.sh) && pg.sw > 0.0f && pg.sh > 0.0f && std::isfinite(pg.pw) &&
         std::isfinite(pg.ph) && pg.pw > 0.0f && pg.ph > 0.0f;
}

// While the Magic Pen session is in this phase, the ligado and barre steps start nothing of their
// own.
bool delegating(const PdfViewerApp& app) {
  return std::holds_alternative<MagicPenSession::Delegating>(app.strings.magic_pen.phase);
}

// Nothing selected and no own mark under the press: a creating step may act.
bool may_create(const PdfViewerApp& app, const ToolInput& in) { return !app.selection && !in.on_own_mark; }

PagePoint clamped(PagePoint p) { return {std::clamp(p.x, 0.0f, 1.0f), std::clamp(p.y, 0.0f, 1.0f)}; }
sm::XyPoint xy(PagePoint p) { return {p.x, p.y}; }

// The read transaction ends on return. A caller can then open a write transaction, which
// write_stroke does not tolerate beside another open one.
std::optional<SelectedItem> hit_at(PdfViewerApp& app, const Page& pg, PagePoint p) {
  auto txn = open_read(app.doc());
  return hit_test(app.record_cache, app.doc(), txn, pg.index(), p.x, p.y, pg.sw, pg.sh, pg.in.page.scale);
}

void write_stroke(PdfViewerApp& app, const sm::StrokeData& s, ydoc::Origin origin) {
  auto map = app.doc().get_or_insert_map(kStrokes);
  auto txn = app.doc().try_transact_mut(std::move(origin));
  // A refused transaction means some caller still holds one. That is a programming error here, so
  // it panics instead of losing the stroke silently.
  if (!txn) shared::panic("a write transaction was asked for while another transaction is open");
  txn->insert(map, s.id, shared::encode(s));
  txn->commit();
}

void remove_live_copy(PdfViewerApp& app, const std::string& id) { sync::remove_live_stroke(app, id); }

// ---------------------------------------------------------------------------------------------
// Steps 1–3: freehand strokes

// A new stroke from the press point; a stroke still pending is dropped, with any live copy a room
// was shown of it.
void begin_stroke(PdfViewerApp& app, const Page& pg, PagePoint press) {
  // Drawing does not wait for an empty selection as the creating steps do; a new stroke simply
  // drops it.
  app.selection.reset();
  const ArmedStrokeStyle style = active_stroke_style(app);
  auto& cur = app.live.current_stroke;
  // Must come before the assignment below, which overwrites the old id needed to remove its live
  // copy.
  if (cur && !local_document(app) && !cur->points.empty()) remove_live_copy(app, cur->id);
  cur = sm::StrokeData{shared::sys::new_uuid_v4(), app.user_name(), pg.index(), {press}, style.color, style.thickness};
}

void stroke_start(PdfViewerApp& app, const Page& pg) {
  // The test covers the pen and highlighter as well as a Magic Pen that is free to draw.
  if (!pg.in.page.drag_started || !magic_pen_draws(app)) return;
  if (auto p = pg.press()) begin_stroke(app, pg, *p);
}

// Every point the pointer went through this frame, each more than 2 points from the last one taken.
void stroke_point(PdfViewerApp& app, FrameCtx& ctx, const Page& pg) {
  auto& cur = app.live.current_stroke;
  // The page test keeps another page's area from adding points measured against the wrong
  // rectangle.
  if (!pg.in.page.dragged || !cur || cur->page_index != pg.index()) return;
  bool added = false;
  for (const Point& p : pg.in.page.path) {
    const float px = p.x - pg.in.page.rect.min.x, py = p.y - pg.in.page.rect.min.y;
    if (!cur->points.empty()) {
      // The last point is scaled back to the screen, so spacing does not depend on page size. On a
      // page 600 wide, 0.5 is 300; a pointer at 301.5 is skipped and one at 303 is taken. Distance
      // counts from the last point taken, so slow movement adds up until it passes the limit.
      const PagePoint last = cur->points.back();
      const float dx = px - last.x * pg.sw, dy = py - last.y * pg.sh;
      if (!(std::sqrt(dx * dx + dy * dy) > 2.0f)) continue;
    }
    cur->points.push_back({px / pg.sw, py / pg.sh});
    added = true;
  }
  // The live copy is written once per frame, after the whole path, and only if the stroke grew and
  // the document is shared.
  if (!added || local_document(app)) return;
  if (sync::write_live_stroke(app, *cur)) ctx.changed = true;
}

// A pending stroke ends at its drag's stop whatever tool is armed by then, so a tool letter
// pressed mid-drag does not lose it. A click of the pen or highlighter is a stroke that never
// moved: a dot, from the press to the release within the drag threshold.
void stroke_end(PdfViewerApp& app, FrameCtx& ctx, const Page& pg) {
  const auto& r = pg.in.page;
  const tools::ToolType t = app.current_tool;
  // This branch starts its own stroke, so it does not need a pending one. It uses the primary
  // button's press, so clicks of other buttons make no dot.
  if (r.clicked && (t == Pencil || t == Highlighter) && pg.in.primary_press && r.interact_pos) {
    const PagePoint press = pg.norm(*pg.in.primary_press);
    // A comment pin or a voice clip under the click opens or plays instead (step 15).
    const auto hit = hit_at(app, pg, press);
    if (hit && (hit->kind == SelectedKind::Comment || hit->kind == SelectedKind::Audio)) return;
    begin_stroke(app, pg, press);
    // Even a click without movement gives two points, the press and the release.
    app.live.current_stroke->points.push_back(pg.norm(*r.interact_pos));
  } else if (!r.drag_stopped || !app.live.current_stroke) {
    return;
  } else if (auto& cur = *app.live.current_stroke; r.latest_pointer && cur.page_index == pg.index()) {
    const PagePoint at = pg.norm(*r.latest_pointer);  // the release point
    // The release point is added whatever its distance, so the 2-point spacing does not cut the
    // stroke short. An identical last point is not repeated.
    if (cur.points.empty() || cur.points.back().x != at.x || cur.points.back().y != at.y) cur.points.push_back(at);
  }
  // The pending stroke is taken out before it is stored, so no later frame can add to it.
  sm::StrokeData s = std::move(*app.live.current_stroke);
  app.live.current_stroke.reset();
  if (s.page_index != pg.index()) return;
  const bool room = !local_document(app);
  app.sidecar().strokes.insert_or_assign(s.id, s);  // mirrored in every mode, so Save keeps it
  // The live copy goes before the finished stroke is written under the same id, so the two do not
  // stand side by side.
  if (room) remove_live_copy(app, s.id);
  write_stroke(app, s, std::nullopt);
  if (room) ctx.changed = true;
  // The new stroke becomes the selection, ready for its options row.
  app.selection = SelectedItem(SelectedKind::Stroke, s.id);
}

// ---------------------------------------------------------------------------------------------
// Steps 4–7, 11–14: clicks that open editors and recordings

void click_steps(PdfViewerApp& app, FrameCtx& ctx, const Page& pg) {
  const auto& in = pg.in;
  if (!in.page.clicked) return;
  auto& m = markup(app);
  const tools::ToolType t = app.current_tool;
  const auto press = pg.press();
  // 4: a new text box. What was typed in an open editor is committed first, as Enter would.
  if (t == Text && may_create(app, in) && press) {
    // Has to run before the place and buffer are replaced, or the text typed at the old place
    // would be gone.
    commit_typed_editors(app, ctx);
    m.text_place = PagePlace{pg.index(), *press};
    m.text_buffer.clear();
    m.text_focus_request = true;
  }
  // 5: edit a text.
  if (t == Text && in.on_own_mark && press) {
    auto hit = hit_at(app, pg, *press);
    // A click inside the text already being edited does not restart its editor.
    if (hit && hit->kind == SelectedKind::Text && m.editing_text != hit->id) begin_text_edit(app, hit->id);
  }
  // 6: a new comment.
  if (t == Comment && may_create(app, in) && press) {
    // The comment buffer serves new and edited comments alike, so its contents are committed
    // before it is cleared.
    commit_typed_editors(app, ctx);
    m.comment_place = PagePlace{pg.index(), *press};
    app.tools.page.comment_buffer.clear();
  }
  // 7: a voice note.
  if (t == Audio && may_create(app, in) && press && !m.recording) {
    // The recording and the place for its clip are set together. If the recorder does not start,
    // neither is touched and a later click can try again.
    if (auto rec = audio::AudioRecorder::start_with(app.audio.mode, app.clock())) {
      m.recording = std::move(rec);
      m.pending_clip = PagePlace{pg.index(), *press};
    }
  }
  // 8–10: ligado, metric ruler and voice dot.
  if (t == Ligado && may_create(app, in) && press && !delegating(app)) {
    // A click has no end point, so the mark is placed from its start alone; the drag in
    // gesture_steps passes the end as well.
    place_ligado_returning_id(app, pg.index(), *press, std::nullopt, pg.pw, pg.ph);
    ctx.changed = true;
  }
  if (t == MetricRuler && may_create(app, in) && press) {
    // The end comes before the start in this call, unlike place_violin_guide, where the start
    // comes first.
    place_metric_ruler(app, pg.index(), std::nullopt, xy(*press), pg.pw);
    ctx.changed = true;
  }
  if (t == VoiceHighlighter && may_create(app, in) && press) {
    // A single point stands for a dot; a drag passes its whole contour to the same function.
    if (place_voice_mark(app, pg.index(), {*press})) ctx.changed = true;
  }
  // 11: a new fretboard diagram.
  if (t == Fretboard && !m.fretboard_editor && may_create(app, in) && press)
    open_fretboard_editor(app, pg.index(), clamped(*press));
}

void double_click_steps(PdfViewerApp& app, const Page& pg) {
  const auto& in = pg.in;
  auto& m = markup(app);
  const tools::ToolType t = app.current_tool;
  const auto& sel = app.selection;
  // 12: a stored fretboard diagram (the read-only flag is not tested).
  if (in.page.double_clicked && !m.fretboard_editor && (t == Mover || t == Fretboard) && sel &&
      sel->kind == SelectedKind::FretboardDiagram)
    edit_fretboard_diagram(app, sel->id);
  // 13: a new violin fingerboard diagram.
  if (in.page.clicked && t == ViolinFingerboard && !app.strings.fingerboard_editor && may_create(app, in) &&
      !app.read_only && in.press)
    open_violin_fingerboard_editor(app, *in.press, in.page.rect, in.page.scale, pg.index());
  // 14: stored fingerboards, keyboards and texts.
  if (!in.page.double_clicked) return;
  // An editor that is already open is not replaced, so a further double-click cannot discard what
  // is in it.
  if (!app.strings.fingerboard_editor && (t == ViolinFingerboard || t == Mover) && !app.read_only && sel &&
      sel->kind == SelectedKind::ViolinFingerboard)
    edit_violin_fingerboard(app, sel->id);
  if (!m.keyboard_editor && (t == PianoKeyboard || t == Mover) && !app.read_only && app.selection &&
      app.selection->kind == SelectedKind::PianoKeyboard)
    tools::piano_keyboard::edit_piano_keyboard(app, app.selection->id);
  // Texts are found by a hit test under the pointer instead of through the selection, so the
  // double-click works with nothing selected.
  if ((t == Text || t == Mover) && in.page.interact_pos) {
    auto hit = hit_at(app, pg, pg.norm(*in.page.interact_pos));
    if (hit && hit->kind == SelectedKind::Text && m.editing_text != hit->id) begin_text_edit(app, hit->id);
  }
}

// 15: every click, whatever the tool.
void any_click(PdfViewerApp& app, const Page& pg) {
  const auto& in = pg.in;
  if (!in.page.clicked) return;
  const auto press = pg.press();
  if (!press) return;
  auto& ui = app.tools.page;
  const tools::ToolType t = app.current_tool;
  auto hit = hit_at(app, pg, *press);
  if (!hit) {
    std::optional<std::pair<float, float>> at;
    if (in.page.latest_pointer) at = std::pair{in.page.latest_pointer->x, in.page.latest_pointer->y};
    // An empty click clears the selection only under Mover or when something is selected, and not
    // when the click belongs to the context menu. click_steps has already run with the old
    // selection, so this click made no new mark there.
    if (!in.page.dragged && !in.on_own_mark && (t == Mover || app.selection) && !click_keeps_context_menu(app, at)) {
      app.selection.reset();
      ui.open_comment_id.reset();
    }
    return;
  }
  // Only Mover selects by clicking; with other tools a click on a mark leaves the selection alone.
  if (t == Mover) app.selection = *hit;
  switch (hit->kind) {
    case SelectedKind::Comment: {
      auto c = read_stored<sm::CommentData>(app, "comments_map", hit->id);
      // The author with the Comment tool armed gets the editor. Other members, other tools and a
      // comment that could not be read get the open view instead.
      if (c && c->author == app.user_name() && t == Comment) {
        // A new comment waiting for its text is dropped, since the editor now takes over the
        // shared buffer.
        markup(app).comment_place.reset();
        ui.comment_buffer = c->text;
        ui.editing_comment_id = hit->id;
        ui.open_comment_id.reset();
      } else {
        ui.open_comment_id = hit->id;
      }
      break;
    }
    case SelectedKind::Audio: {
      auto clip = read_stored<sm::AudioData>(app, "audios_map", hit->id);
      if (!clip) break;
      auto player = audio::AudioPlayer::start_with(app.audio.mode, clip->wav_bytes, clip->author, app.clock());
      // The current player is replaced only once the new one has started; a failure leaves it in
      // place and shows a message.
      if (player)
        app.audio.player = std::move(*player);
      else
        toast_failure(app, "\xE2\x9A\xA0\xEF\xB8\x8F " + player.error());
      break;
    }
    default: ui.open_comment_id.reset(); break;
  }
}

// ---------------------------------------------------------------------------------------------
// Steps 16–21: start-to-end gestures and the voice contour

std::optional<LivePlace> here(const Page& pg, std::optional<PagePoint> p) {
  if (!p) return std::nullopt;
  return LivePlace{pg.index(), *p};
}

std::optional<PagePoint> end_on(const PlacementDrag& d, uint16_t page) {
  // An end on another page counts as no end, since its fractions belong to a different rectangle.
  if (d.end && d.end->first == page) return d.end->second;
  return std::nullopt;
}

void barre_steps(PdfViewerApp& app, const Page& pg) {
  const auto& r = pg.in.page;
  auto& dial = app.strings.barre_dial;
  if (r.drag_started && may_create(app, pg.in) && !delegating(app))
    if (auto p = pg.press()) dial.drag_start = barre_label::DialPoint{pg.index(), *p};
  // The start's y is kept, so the previewed barre stays level: a start at (0.2, 0.4) and a pointer
  // at (0.7, 0.5) give an end at (0.7, 0.4).
  if (r.dragged && dial.drag_start)
    if (auto p = pg.pointer()) dial.drag_point = barre_label::DialPoint{pg.index(), {p->x, dial.drag_start->point.y}};
  if (r.drag_stopped && dial.drag_start) {
    if (dial.drag_point) {
      // The barre is not stored yet; it waits in the dial. Clearing edited_id makes it a new barre
      // and not a change to an existing one.
      dial.pending = barre_label::PendingBarre{dial.drag_start->page, dial.drag_start->point, dial.drag_point->point};
      dial.edited_id.reset();
    } else {
      close_barre_dial(app);
    }
  }
}

// The three phases every start-to-end gesture shares; `place` runs on the drag stop with the
// start and the end (if any) when the start lies on this page.
template <class Place>
void line_steps(PdfViewerApp& app, const Page& pg, PlacementDrag& d, bool may_start, bool horizontal, Place&& place) {
  const auto& r = pg.in.page;
  // may_start is tested only here, so a drag already under way goes on even if the condition turns
  // false. The new value also drops an old end.
  if (r.drag_started && may_start)
    if (auto s = here(pg, pg.press())) d = PlacementDrag{s, std::nullopt};
  if (r.dragged && d.start)
    if (auto p = pg.pointer()) d.end = LivePlace{pg.index(), horizontal ? PagePoint{p->x, d.start->second.y} : *p};
  // The gesture is cleared whether or not it was placed, so a start on another page cannot be
  // picked up by a later drag. The end is empty if the pointer never reported a position.
  if (r.drag_stopped) {
    if (d.start && d.start->first == pg.index()) place(d.start->second, end_on(d, pg.index()));
    d.clear();
  }
}

void gesture_steps(PdfViewerApp& app, FrameCtx& ctx, const Page& pg) {
  const tools::ToolType t = app.current_tool;
  // Read once, after any_click has had its turn, so it reflects the selection as that step left
  // it.
  const bool create = may_create(app, pg.in);
  auto& live = app.live;
  // 16.
  if (t == Barre) barre_steps(app, pg);
  // 17.
  if (t == Ligado)
    line_steps(app, pg, live.ligado_drag, create && !delegating(app), false, [&](PagePoint s, auto e) {
      place_ligado_returning_id(app, pg.index(), s, e, pg.pw, pg.ph);  // PDF points, as the preview
      ctx.changed = true;
    });
  // 18.
  if (t == MetricRuler)
    line_steps(app, pg, live.ruler_drag, create, true, [&](PagePoint s, std::optional<PagePoint> e) {
      // The placing function wants another point type, so the optional is converted by hand and
      // stays empty when there is no end.
      std::optional<sm::XyPoint> end;
      if (e) end = xy(*e);
      place_metric_ruler(app, pg.index(), end, xy(s), pg.pw);
      ctx.changed = true;
    });
  // 19.
  if (t == ViolinShift || t == ViolinBowRuler) {
    const auto kind = t == ViolinShift ? vn::ViolinGuideKind::Shift : vn::ViolinGuideKind::BowRuler;
    line_steps(app, pg, live.violin_guide_drag, create, false, [&](PagePoint s, std::optional<PagePoint> e) {
      std::optional<sm::XyPoint> end;
      if (e) end = xy(*e);
      // The frame counts as changed only if a guide was really placed.
      if (place_violin_guide(app, kind, pg.index(), xy(s), end, pg.pw, pg.ph)) ctx.changed = true;
    });
    // A plain click places a bow ruler without an end; a shift needs a drag.
    if (t == ViolinBowRuler && pg.in.page.clicked && create)
      if (auto p = pg.press())
        if (place_violin_guide(app, kind, pg.index(), xy(*p), std::nullopt, pg.pw, pg.ph)) ctx.changed = true;
  }
  // 20: no new guide while one waits for its dial, on any page.
  if (auto kind = pg::piano_guide_kind(tools::tool_value(t))) {
    // In this function pg names both the Page parameter and the namespace. The form pg:: always
    // finds the namespace, and pg. the parameter.
    auto& m = markup(app);
    line_steps(app, pg, live.piano_guide_drag, create && !m.pending_guide, false,
               [&](PagePoint s, std::optional<PagePoint> e) {
                 if (pg::finish_piano_guide_drag(app, *kind, pg.index(), e, s, pg.pw, pg.ph)) ctx.changed = true;
               });
    if (*kind == shared::piano::PianoGuideKind::PedalLine && pg.in.page.clicked && !app.read_only) {
      if (auto p = pg.press()) {
        // A pedal line click on an own mark goes to that line, while one on free space places a
        // new guide without an end.
        if (pg.in.on_own_mark) {
          pg::pedal_line_click(app, pg.index(), p->x, p->y, pg.sw, pg.sh, pg.in.page.scale, ctx);
        } else if (!app.selection && !m.pending_guide) {
          // Tested apart from create, because the own-mark case is already handled above and a
          // waiting guide must block this one too.
          if (pg::finish_piano_guide_drag(app, *kind, pg.index(), std::nullopt, *p, pg.pw, pg.ph)) ctx.changed = true;
        }
      }
    }
  }
  // 21: one point per dragged frame, no spacing.
  if (t == VoiceHighlighter) {
    const auto& r = pg.in.page;
    auto& v = live.pending_voice_mark;
    if (r.drag_started && create)
      if (auto p = pg.press()) v.emplace(pg.index(), std::vector<PagePoint>{*p});
    // The contour grows only from its own page, so its points share one rectangle.
    if (r.dragged && v && v->first == pg.index())
      if (auto p = pg.pointer()) v->second.push_back(*p);
    if (r.drag_stopped && v) {
      // Taken out and cleared first, so the preview ends even if the mark is not placed.
      auto taken = std::move(*v);
      v.reset();
      if (taken.first == pg.index() && place_voice_mark(app, pg.index(), taken.second)) ctx.changed = true;
    }
  }
}

}  // namespace

bool magic_pen_draws(const PdfViewerApp& app) {
  const tools::ToolType t = app.current_tool;
  if (t == Pencil || t == Highlighter) return true;
  // The Magic Pen draws only while its session is idle and no hold is set; the name
  // notwithstanding, the pen and highlighter always pass above.
  return t == MagicPen && app.strings.magic_pen.idle() && !app.strings.magic_pen.hold;
}

ArmedStrokeStyle active_stroke_style(const PdfViewerApp& app) {
  // The highlighter is at least 6 thick: a setting of 4 gives 6, while 10 stays 10. Other tools,
  // the Magic Pen included, use the pen style as it is.
  if (app.current_tool == Highlighter)
    return {app.live.highlighter_style.color, std::max(app.live.highlighter_style.thickness, 6.0f)};
  return app.live.pen_style;
}

void page_basic_tools(PdfViewerApp& app, FrameCtx& ctx, const ToolInput& in) {
  const Page pg(in);
  if (!usable(pg)) return;  // a page without area takes no input
  // Start, point and end run in this order because one frame can report more than one of them; the
  // path of the starting frame then already joins the new stroke.
  stroke_start(app, pg);
  stroke_point(app, ctx, pg);
  stroke_end(app, ctx, pg);
  click_steps(app, ctx, pg);
  // Comes before any_click, which may clear or replace the selection these steps depend on.
  double_click_steps(app, pg);
  any_click(app, pg);
  gesture_steps(app, ctx, pg);
}

}  // namespace client::app
