/*
 * Runs the magic pen for one page and one frame, moving a phase shared by all pages from idle to
 * the tool dial and then to a stamp ring or a delegated tool. A long, still press opens the dial,
 * and pick turns the chosen slice into the next phase. The later phases act only in the call for
 * the page they were opened on, and finish_magic_pen is called once a stamp or ligado is placed or
 * given up. Positions are kept as page fractions, and the hold latch stops the pen from drawing or
 * dwelling after a pick.
 */
#include "client/tools/magic_pen_session.h"

#include <algorithm>
#include <cmath>

#include "client/app/status_message.h"
#include "client/app/markup_ops.h"
#include "client/model/notation_dial.h"
#include "client/tools/string_tools.h"
#include "shared/model/stamps.h"
#include "shared/sys/uuid.h"

namespace client::magic_pen {

namespace {

using app::MagicPenSession;
using app::PdfViewerApp;
using shared::model::PagePoint;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;
namespace sm = shared::model;

// Gives a point as fractions of the page, cut to the page's edges: on a page from x = 100 to 300,
// x = 150 gives 0.25 and x = 350 gives 1. It divides by the page's size, so page_magic_pen_step
// turns away pages without area first.
PagePoint normalized(const Rect& r, Point p) {
  const float w = r.max.x - r.min.x, h = r.max.y - r.min.y;
  return {std::clamp((p.x - r.min.x) / w, 0.0f, 1.0f), std::clamp((p.y - r.min.y) / h, 0.0f, 1.0f)};
}
// Undoes normalized for the page's present rectangle, so a stored centre follows the page when it
// scrolls or zooms.
Point on_screen(const Rect& r, PagePoint p) {
  return {r.min.x + p.x * (r.max.x - r.min.x), r.min.y + p.y * (r.max.y - r.min.y)};
}
bool inside(const Rect& r, Point p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// The pen draws ink and watches for a dwell: armed, and the latch clear.
bool pen_draws(const PdfViewerApp& app) {
  return app.current_tool == ToolType::MagicPen && !app.strings.magic_pen.hold;
}

void open_dial(PdfViewerApp& app, app::FrameCtx& ctx, const PenPageInput& in, Point origin) {
  auto& pen = app.strings.magic_pen;
  // The centre is the point of the press, not the pointer's latest place, which may have moved by
  // up to the dwell travel.
  pen.phase = MagicPenSession::Dial{normalized(in.rect, origin), in.page_index, true, false};
  app::markup(app).magic_pen_placed.reset();
  app.selection.reset();
  // The ink drawn while holding still goes; in a room its live copy goes for everyone else too.
  auto stroke = std::move(app.live.current_stroke);
  app.live.current_stroke.reset();
  if (stroke && app.mode.is_room()) {
    if (auto map = app.doc().get_map("strokes_map")) {
      auto txn = app.doc().try_transact_mut(std::string("live_draw"));
      if (!txn) shared::panic("a write transaction was asked for while another transaction is open");
      // The frame counts as changed only if the live copy was really in the map.
      if (txn->remove(*map, stroke->id)) ctx.changed = true;
      txn->commit();
    }
  }
}

// Carries out the choice of a slice. Tools that work on their own get their place or editor
// prepared at the dial's centre and leave the pen delegating; stamp tools open the ring instead; a
// tool without a case resets the pen. Without an open dial it does nothing.
void pick(PdfViewerApp& app, ToolType tool) {
  using enum ToolType;
  auto& pen = app.strings.magic_pen;
  auto* dial = std::get_if<MagicPenSession::Dial>(&pen.phase);
  if (!dial) return;
  // Centre and page are copied out because dial points into pen.phase, and the assignments to it
  // below end that object's life.
  const PagePoint centre = dial->center;
  const uint16_t page = dial->page;
  pen.hold = true;
  MagicPenSession::Delegating next;
  next.center = centre;
  next.page = page;
  next.tool = tool;
  auto& m = app::markup(app);
  switch (tool) {
    case Eraser:
    case Barre:
    case Mover:
    case Ligado:
      app::set_tool_quietly(app, tool);
      break;
    case Text:
      app::set_tool_quietly(app, tool);
      m.editing_text.reset();
      m.text_place = app::PagePlace{page, centre};
      m.text_buffer.clear();
      m.text_focus_request = true;
      break;
    case Comment:
      app::set_tool_quietly(app, tool);
      m.comment_place = app::PagePlace{page, centre};
      app.tools.page.comment_buffer.clear();
      break;
    case Audio: {
      // A running recording is left alone: the pen resets before a second recorder could replace
      // it.
      if (m.recording) {
        pen.reset();
        return;
      }
      auto rec = audio::AudioRecorder::start_with(app.audio.mode, app.clock());
      if (!rec) {
        app::toast(app, "\u26A0\uFE0F the recorder could not start");
        pen.reset();
        return;
      }
      m.recording = std::move(rec);
      app::set_tool_quietly(app, tool);
      m.pending_clip = app::PagePlace{page, centre};
      break;
    }
    case VemuStamp:
    case LhFingering:
    case StringNumber:
    case Accidental:
      pen.phase = MagicPenSession::StampRing{centre, page, tool, false};
      return;
    case Fretboard:
      app::set_tool_quietly(app, tool);
      app::open_fretboard_editor(app, page, centre);
      break;
    case Notation:
      app::open_notation_dial(app, page, centre);
      break;
    default:
      pen.reset();
      return;
  }
  // Reached only by tools that took over; the ring and the failed or unknown choices have returned
  // above with their own phase.
  pen.phase = next;
}

// Builds, stores and announces one stamp for all four record types. The value goes into whichever
// field the type has, tried in the order finger, number, accidental, so a new record type with one
// of these names needs no change here. The same record goes to the sidecar's snapshot and to
// write_record, and the returned item carries its id.
template <class T, class V>
SelectedItem write_stamp(PdfViewerApp& app, std::string_view map, SelectedKind kind, V value,
                         const MagicPenSession::StampRing& ring) {
  auto& m = app::markup(app);
  T rec;
  rec.id = std::string(stamp_id_prefix(ring.tool)) + "-" + shared::sys::new_uuid_v4();
  rec.author = app.user_name();
  rec.page_index = ring.page;
  rec.pos = ring.center;
  if constexpr (requires { rec.finger; }) rec.finger = value;
  else if constexpr (requires { rec.number; }) rec.number = value;
  else rec.accidental = value;
  rec.color = m.stamp_color;
  rec.size = m.stamp_size;
  app::snapshot_map<T>(app.sidecar()).insert_or_assign(rec.id, rec);
  app::write_record(app, map, rec);
  return SelectedItem(kind, rec.id);
}

// The slot number is cast straight to the stored enum, so the order in ring_glyphs must match the
// enum's values: a click on "m" of the VEMU ring is slot 2 and stores VemuFinger(2). The ring is
// taken by value, which keeps it readable even if pen.phase changes during the calls below.
void place_stamp(PdfViewerApp& app, const MagicPenSession::StampRing ring, size_t slot) {
  const auto v = uint32_t(slot);
  SelectedItem item;
  switch (ring.tool) {
    case ToolType::VemuStamp:
      item = write_stamp<sm::VemuStampData>(app, "vemu_stamps_map", SelectedKind::VemuStamp, sm::VemuFinger(v), ring);
      break;
    case ToolType::LhFingering:
      item = write_stamp<sm::LhStampData>(app, "lh_stamps_map", SelectedKind::LhStamp, sm::LhFinger(v), ring);
      break;
    case ToolType::StringNumber:
      item = write_stamp<sm::StringStampData>(app, "string_stamps_map", SelectedKind::StringStamp,
                                              sm::StringNumber(v), ring);
      break;
    default:
      item = write_stamp<sm::AccidentalStampData>(app, "accidental_stamps_map", SelectedKind::AccidentalStamp,
                                                  sm::Accidental(v), ring);
      break;
  }
  app::finish_magic_pen(app, ring.tool, item);
}

}  // namespace

DialFace dial_face(ToolType t) {
  switch (t) {
    case ToolType::Eraser: return {"\u2702", "Eraser"};
    case ToolType::Text: return {"\U0001F524", "Text"};
    case ToolType::Barre: return {"\u03B2", "Barre"};
    case ToolType::Comment: return {"\U0001F4AC", "Comment"};
    case ToolType::Mover: return {"\u2196", "Mover"};
    case ToolType::Audio: return {"\U0001F50A", "Audio"};
    case ToolType::VemuStamp: return {"\u270B", "VEMU"};
    case ToolType::LhFingering: return {"1", "LH"};
    case ToolType::StringNumber: return {"\u25CE", "String"};
    case ToolType::Accidental: return {"", "Accidental"};
    case ToolType::Ligado: return {"~", "Ligado"};
    case ToolType::Fretboard: return {"", "Fretboard"};
    case ToolType::Notation: return {"\U0001D110", "Notation"};
    default: return {"?", ""};
  }
}

PenPageView page_magic_pen_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const PenPageInput& in) {
  PenPageView view;
  // A page without area takes no input.
  if (!(in.rect.max.x - in.rect.min.x > 0.0f) || !(in.rect.max.y - in.rect.min.y > 0.0f)) return view;
  auto& pen = app::strings(app).magic_pen;

  // The dwell, watched on every page.
  if (pen.idle() && pen_draws(app)) {
    if (in.any_pressed) pen.travel = 0.0f;
    if (in.primary_down && in.area_held && in.press_origin && in.latest && in.held) {
      // Travel keeps the farthest distance of the press, not the present one. A pointer that went
      // 12 points away and came back to 2 still counts 12, over the limit of 8, so that press can
      // no longer open the dial.
      pen.travel =
          std::max(pen.travel, std::hypot(in.latest->x - in.press_origin->x, in.latest->y - in.press_origin->y));
      const Dwell d = classify_dwell(pen.travel, *in.held);
      if (d.kind == Dwell::Kind::Open) {
        // The press may have begun outside this page, and then this page must not open the dial.
        if (inside(in.rect, *in.press_origin)) {
          open_dial(app, ctx, in, *in.press_origin);
          view.repaint = true;
        }
      } else if (d.kind == Dwell::Kind::Wait) {
        view.repaint_after = d.repaint_after;
      }
    }
    if (pen.idle() && (in.area_clicked || in.drag_started)) app::markup(app).magic_pen_placed.reset();
  }

  // The tool dial, on its page.
  if (auto* dial = std::get_if<MagicPenSession::Dial>(&pen.phase); dial && dial->page == in.page_index) {
    // The slice index refers to this list, so the drawing, the hover and the pick of one frame
    // must share it.
    const auto tools = app::active_magic_pen_tools(app, app.tools.switches.show_guitar_toolbar);
    // Near an edge the dial is drawn away from the press to fit the visible part. The stored
    // centre stays at the press, so dial_sector can test the dead zone around both points and a
    // later placement still lands where the user pressed.
    const Point c = notation_dial::clamp_center(in.bounds, on_screen(in.rect, dial->center), kToolDialRadius);
    const Point p = in.latest.value_or(c);
    const auto hovered = dial_sector(tools.size(), c, on_screen(in.rect, dial->center), p);
    view.kind = PenPageView::Kind::ToolDial;
    view.centre = c;
    view.tools = tools;
    view.hovered = hovered;
    view.repaint = true;
    if (dial->held) {
      // Letting go over a slice picks it at once, with no limit on distance. Letting go over none,
      // such as 5 points from the press, leaves the dial open for a click. That click is looked
      // for only from the next frame, so the release itself cannot cancel the dial.
      if (!in.any_down) {
        if (hovered) {
          pick(app, tools[*hovered]);
        } else {
          dial->held = false;
          dial->awaiting_click = true;
        }
      }
    } else if (dial->awaiting_click && in.any_clicked) {
      // A click cancels in either dead zone and also beyond 320 points from the drawn centre: at
      // 100 points it picks, at 400 it cancels.
      if (auto k = hovered ? click_pick(tools.size(), p.x - c.x, p.y - c.y) : std::nullopt) pick(app, tools[*k]);
      else app::cancel_magic_pen_dial(app);
    }
    return view;
  }

  // The stamp ring, on its page.
  if (auto* ring = std::get_if<MagicPenSession::StampRing>(&pen.phase); ring && ring->page == in.page_index) {
    const auto glyphs = ring_glyphs(ring->tool);
    const Point c = notation_dial::clamp_center(in.bounds, on_screen(in.rect, ring->center), kStampRingRadius);
    const Point p = in.latest.value_or(c);
    const auto hovered = sector(glyphs.size(), p.x - c.x, p.y - c.y);
    view.kind = PenPageView::Kind::StampRing;
    view.centre = c;
    view.glyphs = glyphs;
    view.hovered = hovered;
    view.repaint = true;
    // The ring ignores clicks until a frame with all buttons up has passed, so the click that
    // chose the stamp tool on the dial cannot also place a stamp.
    if (!ring->awaiting_click) {
      if (!in.any_down) ring->awaiting_click = true;
    } else if (in.any_clicked) {
      if (auto k = click_pick(glyphs.size(), p.x - c.x, p.y - c.y)) {
        place_stamp(app, *ring, *k);
        ctx.changed = true;
      } else {
        app::finish_magic_pen(app, ring->tool, std::nullopt);
      }
    }
    return view;
  }

  // A delegated barre or ligado on its page, while no barre dial is pending.
  auto* d = std::get_if<MagicPenSession::Delegating>(&pen.phase);
  // Once the barre has its anchor, or while its dial is pending, the end point is settled and must
  // not follow the pointer any more.
  if (!d || (d->tool != ToolType::Barre && d->tool != ToolType::Ligado) || d->anchor || d->page != in.page_index ||
      app.strings.barre_dial.pending)
    return view;
  const bool barre = d->tool == ToolType::Barre;
  const Rect& r = in.rect;
  PagePoint end = d->center;
  if (in.latest && inside(r, *in.latest)) {
    end = normalized(r, *in.latest);
    if (barre) end.y = d->center.y;  // the barre's preview is horizontal
  }
  if (barre) {
    // The barre's preview lives with its dial.
    auto& dial = app.strings.barre_dial;
    dial.drag_start = barre_label::DialPoint{in.page_index, d->center};
    dial.drag_point = barre_label::DialPoint{in.page_index, end};
  } else {
    app.live.ligado_drag.start = app::LivePlace{in.page_index, d->center};
    app.live.ligado_drag.end = app::LivePlace{in.page_index, end};
  }
  view.repaint = true;
  // pick sets the latch, so while it is set the release or click that chose the tool cannot also
  // set the end point. The preview above is updated all the same.
  if (pen.hold || !(in.area_clicked || in.drag_stopped)) return view;
  const auto point = in.interact_pos ? in.interact_pos : in.latest;
  if (!point) return view;
  if (barre) {
    // The anchor takes only x from the pointer, which keeps the barre level with its start.
    // Setting it also closes this branch to later calls, and the latch is set again for the
    // barre's next stage.
    d->anchor = PagePoint{normalized(r, *point).x, d->center.y};
    pen.hold = true;
    return view;
  }
  // The ligado is given the page's size in page points, as the slur tool's own.
  const float scale = std::isfinite(in.scale) && in.scale > 0.0f ? in.scale : 1.0f;
  const std::string id = app::place_ligado_returning_id(app, in.page_index, d->center, normalized(r, *point),
                                                        (r.max.x - r.min.x) / scale, (r.max.y - r.min.y) / scale);
  // An empty id means there is no ligado to select; the pen still finishes, but the frame is not
  // marked as changed here.
  if (!id.empty()) {
    ctx.changed = true;
    app::finish_magic_pen(app, ToolType::Ligado, SelectedItem(SelectedKind::Ligado, id));
  } else {
    app::finish_magic_pen(app, ToolType::Ligado, std::nullopt);
  }
  return view;
}

}  // namespace client::magic_pen
