/*
 * Handles one page's pointer input for the piano dials and for the marks placed by a click. The
 * piano dial step opens a gesture in the state shared with the guitar stamps, follows the flick,
 * and on release hands the press position and vector to the placement function of the armed tool.
 * The click steps test their own tool first, so they can be called in turn on the same input.
 * Screen points become page fractions here for the piano and notation calls, while the violin
 * calls get the raw point with the page rectangle.
 */
#include "client/tools/stamp_handlers.h"

#include <algorithm>
#include <cmath>

#include "client/app/markup_ops.h"
#include "client/tools/piano_interactive.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/piano_stamp.h"
#include "client/tools/string_tools.h"

namespace client::tools {

namespace {

namespace sp = shared::piano;
using shared::model::PagePoint;

float width(const StampInput& in) { return in.rect.max.x - in.rect.min.x; }
float height(const StampInput& in) { return in.rect.max.y - in.rect.min.y; }
// Guards the divisions in clamped_position: callers must have passed this test, directly or
// through click_point, before asking for a position.
bool usable(const StampInput& in) { return width(in) > 0.0f && height(in) > 0.0f; }

PagePoint clamped_position(const StampInput& in, Point p) {
  return {std::clamp((p.x - in.rect.min.x) / width(in), 0.0f, 1.0f),
          std::clamp((p.y - in.rect.min.y) / height(in), 0.0f, 1.0f)};
}

int64_t age_ms(const StampGesture& g, std::chrono::steady_clock::time_point now) {
  return std::max<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - g.started).count(), 0);
}

// The click point of a click handler: the interaction point, on the page (edges included).
std::optional<Point> click_point(const StampInput& in) {
  if (!in.clicked || !in.interact_pos || !usable(in) || !in.rect.contains(*in.interact_pos)) return std::nullopt;
  return in.interact_pos;
}

void place(app::PdfViewerApp& app, ToolType tool, const StampInput& in, uint16_t page, PagePoint at, Point v) {
  const sp::DragVector d{v.x, v.y};
  switch (tool) {
    case ToolType::PianoPedal: piano_stamp::place_pedal_from_dial(app, page, at.x, at.y, d); break;
    case ToolType::PianoTouch: piano_interactive::place_touch_from_dial(app, page, at.x, at.y, d); break;
    case ToolType::PianoKeyboard:
      // Dividing by the scale turns screen size into PDF points: 900 screen points at scale 1.5
      // are 600.
      piano_keyboard::place_keyboard_from_dial(app, page, at.x, at.y, v.x, v.y, width(in) / in.scale,
                                               height(in) / in.scale);
      break;
    case ToolType::PianoHarmony: {
      auto& track = app::markup(app).piano.harmony_track;
      // Takes the picks and leaves an empty track behind, so they cannot carry over into the next
      // harmony dial.
      const sp::HarmonyDialTrack taken = std::exchange(track, {});
      piano_interactive::place_harmony_from_dial(app, page, taken, at.x, at.y);
      break;
    }
    default: piano_stamp::place_fingering_from_dial(app, page, at.x, at.y, d); break;
  }
}

}  // namespace

bool is_piano_dial_tool(ToolType t) {
  return t == ToolType::PianoPedal || t == ToolType::PianoTouch || t == ToolType::PianoKeyboard ||
         t == ToolType::PianoHarmony || t == ToolType::PianoFingering;
}

std::optional<PianoDialMenu> piano_dial_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const StampInput& in) {
  const ToolType tool = app.current_tool;
  if (!is_piano_dial_tool(tool) || app.read_only || !usable(in)) return std::nullopt;
  const auto now = app.clock()->steady_now();
  auto& g = app.strings.stamp_gesture;
  const auto pos = in.interact_pos ? in.interact_pos : in.latest;
  if (!pos || in.pointer_lost) {
    if (!g.idle()) app.end_stamp_gesture();  // the pointer is lost: nothing placed
    return std::nullopt;
  }
  if (g.idle()) {
    // A press held still opens the dial once it outlasts a click, as a drag would, whatever is
    // selected (each placed mark is); a click or a drag only with nothing selected.
    const bool opens = held_past_click(in) || ((in.drag_started || in.clicked) && !app.selection);
    if (!opens || in.on_own_mark) return std::nullopt;
    const Point origin = in.press_origin ? *in.press_origin : in.interact_pos ? *in.interact_pos : *pos;
    // A press that began outside this page's rectangle does not open a dial here.
    if (!in.rect.contains(origin)) return std::nullopt;
    // The dial goes straight to the menu stage, without the guitar tools' Pressed stage, so even a
    // short tap is resolved through the dial's vector.
    g.stage = StampGesture::Stage::Menu;
    g.origin = origin;
    g.page = in.page_index;
    g.started = now;
    app::markup(app).piano.harmony_track = {};
  }
  // A dial opened just above passes this test and continues in the same frame. It also turns away
  // other pages and a gesture still in the Pressed stage.
  if (g.stage != StampGesture::Stage::Menu || g.page != in.page_index) return std::nullopt;
  // Age or travel is enough: a quick flick of 14 points shows the dial before its 125 ms are up.
  // From then on the vector runs from the centre as drawn.
  const bool shown = age_ms(g, now) >= kStampPaintMs ||
                     std::hypot(pos->x - g.origin.x, pos->y - g.origin.y) >= kPianoDialPaintTravel;
  const auto [c, v] = dial_aim(in, g.origin, *pos, shown, sp::kDialDeadZone);
  auto& track = app::markup(app).piano.harmony_track;
  // Tracked before the menu is built and before the release is handled, so the last movement
  // counts in both.
  if (tool == ToolType::PianoHarmony) track.track({v.x, v.y});
  std::optional<PianoDialMenu> menu;
  // The menu takes its own copy of the track, which keeps the picks for this frame's painting
  // after a placement empties the shared one.
  if (shown) menu = PianoDialMenu{tool, c, v, track};
  // The click is included because a quick click can open the dial in the very frame it ends; with
  // the pointer still inside the dead zone it places the armed choice.
  if (in.any_release || in.drag_stopped || in.clicked) {
    // Page and position are read out first because g refers to the shared state, and the reset
    // below wipes both.
    const uint16_t page = g.page;
    const PagePoint at = clamped_position(in, g.origin);
    g = {};
    place(app, tool, in, page, at, v);
    ctx.changed = true;
  }
  return menu;
}

std::optional<std::chrono::steady_clock::time_point> piano_dial_deadline(const app::PdfViewerApp& app,
                                                                         const StampInput& in) {
  const auto& g = app.strings.stamp_gesture;
  if (!is_piano_dial_tool(app.current_tool) || app.read_only) return std::nullopt;
  if (g.idle()) return held_past_click_at(app, in);
  if (g.stage != StampGesture::Stage::Menu || g.page != in.page_index) return std::nullopt;
  // Travel can show the dial sooner, but that takes pointer movement; with the pointer still, age
  // alone decides.
  const auto at = g.started + std::chrono::milliseconds(kStampPaintMs);
  if (at <= app.clock()->steady_now()) return std::nullopt;
  return at;
}

void notation_click_step(app::PdfViewerApp& app, const StampInput& in) {
  if (app.current_tool != ToolType::Notation || app::strings(app).notation.is_open()) return;
  // With a selection standing, or over one of the tool's marks, the click does not open the dial.
  if (app.selection || in.on_own_mark) return;
  if (auto p = click_point(in)) app::open_notation_dial(app, in.page_index, clamped_position(in, *p));
}

void violin_stamp_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const StampInput& in) {
  std::optional<shared::violin::ViolinStampFamily> family;
  switch (app.current_tool) {
    case ToolType::ViolinBow: family = shared::violin::ViolinStampFamily::Bow; break;
    case ToolType::ViolinPosition: family = shared::violin::ViolinStampFamily::Position; break;
    case ToolType::ViolinString: family = shared::violin::ViolinStampFamily::String; break;
    case ToolType::ViolinArticulation: family = shared::violin::ViolinStampFamily::Articulation; break;
    default: return;
  }
  if (app.read_only) return;
  if (auto p = click_point(in)) app::violin_stamp_click(app, *family, in.page_index, *p, in.rect, in.scale, ctx);
}

void pedal_click_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const StampInput& in) {
  // The counterpart of piano_dial_step, which opens no dial over one of the tool's own marks: a
  // click there comes here to flip the pedal stamp.
  if (app.current_tool != ToolType::PianoPedal || !in.on_own_mark || app.read_only) return;
  const auto p = click_point(in);
  if (!p) return;
  const PagePoint at = clamped_position(in, *p);
  // The hit test runs again on the document. If it finds no pedal stamp at the point, the armed
  // pedal is placed there and the frame still counts as changed.
  if (piano_stamp::piano_stamp_click(app, sp::PianoStampFamily::Pedal, in.page_index, at.x, at.y, width(in),
                                     height(in), in.scale))
    ctx.changed = true;
}

void harmonic_click_step(app::PdfViewerApp& app, app::FrameCtx& ctx, const StampInput& in) {
  if (app.current_tool != ToolType::ViolinHarmonic || app.read_only) return;
  if (auto p = click_point(in)) app::violin_harmonic_click(app, in.page_index, *p, in.rect, in.scale, ctx);
}

}  // namespace client::tools
