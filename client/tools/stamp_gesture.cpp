/*
 * Runs the press, hold and flick gesture of the guitar stamp tools and places the resulting stamp.
 * The step function takes one page's pointer facts and advances a single gesture kept in
 * app.strings, which the piano dials use too: Idle, Pressed, Menu, and back to Idle. At the
 * release the flick vector becomes a slot value, and the value becomes a record that is written,
 * mirrored and broadcast. The deadline function has to run after the step, because it reads the
 * stage the step left behind.
 */
#include "client/tools/stamp_gesture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/app/markup_ops.h"
#include "shared/model/stamp_pick.h"
#include "shared/model/stamps.h"
#include "shared/sys/uuid.h"
#include "shared/tools/placement.h"

namespace client::tools {

namespace {

using shared::tools::SelectedItem;
using shared::tools::SelectedKind;
namespace sm = shared::model;

// The values placed without a flick: secondary for a secondary click, tap for a release before the
// menu stage.
struct ToolValues {
  uint32_t secondary, tap;
};

float dead_zone(ToolType t) {
  switch (t) {
    case ToolType::VemuStamp: return sm::kVemuDeadZone;
    case ToolType::LhFingering: return sm::kLhDeadZone;
    case ToolType::StringNumber: return sm::kStringDeadZone;
    default: return sm::kAccidentalDeadZone;
  }
}

ToolValues values_of(ToolType t) {
  switch (t) {
    case ToolType::VemuStamp: return {uint32_t(sm::VemuFinger::X), uint32_t(sm::VemuFinger::P)};
    case ToolType::LhFingering: return {uint32_t(sm::LhFinger::X), uint32_t(sm::LhFinger::F0)};
    case ToolType::StringNumber: return {uint32_t(sm::StringNumber::X), uint32_t(sm::StringNumber::S1)};
    default: return {uint32_t(sm::Accidental::Natural), uint32_t(sm::Accidental::Sharp)};
  }
}

// The flick's pick; none places nothing.
std::optional<uint32_t> pick(ToolType t, Point v) {
  switch (t) {
    case ToolType::VemuStamp:
      if (auto f = sm::vemu_finger_from_vector(v.x, v.y)) return uint32_t(*f);
      return std::nullopt;
    // No pick falls back to F0, the same value a tap places. The accidental case does likewise
    // with Sharp, while the vemu case can return none.
    case ToolType::LhFingering: return uint32_t(sm::lh_finger_from_vector(v.x, v.y).value_or(sm::LhFinger::F0));
    case ToolType::StringNumber: return uint32_t(sm::string_number_from_vector(v.x, v.y));
    default: return uint32_t(sm::accidental_from_vector(v.x, v.y).value_or(sm::Accidental::Sharp));
  }
}

// One body serves the four record types. The slot field is chosen at compile time by which member
// the type has: finger, else number, else accidental. A new record type with none of these fails
// to compile.
template <class T, class V>
SelectedItem place(app::PdfViewerApp& app, std::string_view map, std::string_view prefix, SelectedKind kind,
                   V value, uint16_t page, sm::PagePoint pos) {
  auto& m = app::markup(app);
  T rec;
  rec.id = std::string(prefix) + "-" + shared::sys::new_uuid_v4();
  rec.author = app.user_name();
  rec.page_index = page;
  rec.pos = pos;
  if constexpr (requires { rec.finger; }) rec.finger = value;
  else if constexpr (requires { rec.number; }) rec.number = value;
  else rec.accidental = value;
  rec.color = m.stamp_color;
  rec.size = m.stamp_size;
  app::write_record(app, map, rec);  // no capture reset: the undo manager groups by time
  app::snapshot_map<T>(app.sidecar()).insert_or_assign(rec.id, rec);
  SelectedItem item(kind, rec.id);
  // Unlike a piano placement, this leaves app.selection untouched; the item is recorded as last
  // placed and handed back to the caller.
  app.last_placed = item;
  app::broadcast_crdt_update(app);
  return item;
}

int64_t age_ms(const StampGesture& g, std::chrono::steady_clock::time_point now) {
  // The cast drops fractions, so 124.9 ms counts as 124 and has not yet reached a 125 ms
  // threshold. A start later than now counts as age zero.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - g.started).count();
  return std::max<int64_t>(ms, 0);
}

}  // namespace

// With a little slack: the frame asked for at the instant sees the float sum of frame steps.
bool held_past_click(const StampInput& in) { return in.held_still && *in.held_still >= kStampHoldSeconds - 1e-4f; }

std::optional<std::chrono::steady_clock::time_point> held_past_click_at(const app::PdfViewerApp& app,
                                                                        const StampInput& in) {
  if (!in.held_still || held_past_click(in) || in.on_own_mark) return std::nullopt;
  // A press held for 0.2 s has 0.3 s left. The remainder is rounded up to a whole microsecond, so
  // the requested repaint does not come before the hold is complete.
  const auto left = std::chrono::duration<float>(kStampHoldSeconds - *in.held_still);
  return app.clock()->steady_now() + std::chrono::ceil<std::chrono::microseconds>(left);
}

Point dial_centre(const StampInput& in, Point origin) {
  return in.view ? shared::tools::dial_in_view(origin, in.dial_radius, *in.view) : origin;
}

DialAim dial_aim(const StampInput& in, Point origin, Point pos, bool shown, float dead_zone) {
  const Point c = shown ? dial_centre(in, origin) : origin;
  // The distance is taken from the press, not from the drawn centre. If a dial pressed at (10, 10)
  // is drawn at (60, 60) to fit the view, a pointer that has not moved would otherwise read as a
  // flick of (-50, -50).
  if (std::hypot(pos.x - origin.x, pos.y - origin.y) < dead_zone) return {c, {0, 0}};
  return {c, {pos.x - c.x, pos.y - c.y}};
}

bool is_guitar_stamp_tool(ToolType t) {
  return t == ToolType::VemuStamp || t == ToolType::LhFingering || t == ToolType::StringNumber ||
         t == ToolType::Accidental;
}

SelectedItem place_guitar_stamp(app::PdfViewerApp& app, ToolType tool, uint32_t value, const StampInput& in,
                                Point at) {
  const float w = in.rect.max.x - in.rect.min.x, h = in.rect.max.y - in.rect.min.y;
  // The page rectangle must have a positive size, which guitar_stamp_step checks before it gets
  // here. With the page spanning 100 to 500 across, a point at 300 gives 0.5 and one at 520 is
  // held to 1.
  const sm::PagePoint pos{std::clamp((at.x - in.rect.min.x) / w, 0.0f, 1.0f),
                          std::clamp((at.y - in.rect.min.y) / h, 0.0f, 1.0f)};
  const uint16_t page = in.page_index;
  switch (tool) {
    case ToolType::VemuStamp:
      // The value is cast without a range check, here and in the other cases, so it must come from
      // the enum that belongs to the tool.
      return place<sm::VemuStampData>(app, "vemu_stamps_map", "vemu", SelectedKind::VemuStamp, sm::VemuFinger(value),
                                      page, pos);
    case ToolType::LhFingering:
      return place<sm::LhStampData>(app, "lh_stamps_map", "lh", SelectedKind::LhStamp, sm::LhFinger(value), page,
                                    pos);
    case ToolType::StringNumber:
      return place<sm::StringStampData>(app, "string_stamps_map", "str", SelectedKind::StringStamp,
                                        sm::StringNumber(value), page, pos);
    default:
      return place<sm::AccidentalStampData>(app, "accidental_stamps_map", "acc", SelectedKind::AccidentalStamp,
                                            sm::Accidental(value), page, pos);
  }
}

std::optional<StampMenu> guitar_stamp_step(app::PdfViewerApp& app, const StampInput& in) {
  const ToolType tool = app.current_tool;
  if (!is_guitar_stamp_tool(tool)) return std::nullopt;
  // Written as a negated comparison so that a NaN size is turned away along with zero and negative
  // ones.
  if (!(in.rect.max.x - in.rect.min.x > 0.0f) || !(in.rect.max.y - in.rect.min.y > 0.0f)) return std::nullopt;
  auto b = [](bool v) { return v ? "true" : "false"; };
  if (tool == ToolType::VemuStamp && (in.any_release || in.any_click || in.secondary_button_clicked))
    std::fprintf(stderr,
                 "[RELEASE DEBUG] page=%u, res_clicked=%s, res_sec_clicked=%s, any_click=%s, sec_btn_clicked=%s, "
                 "long_touch=%s\n",
                 unsigned(in.page_index), b(in.clicked), b(in.secondary_clicked), b(in.any_click),
                 b(in.secondary_button_clicked), b(in.long_touched));
  const auto now = app.clock()->steady_now();
  auto& g = app.strings.stamp_gesture;
  const ToolValues vals = values_of(tool);

  // The secondary click is handled before the stages: it places its value at once, without a dial,
  // and drops a gesture already under way.
  if (in.secondary_clicked && !app.selection && !in.on_own_mark) {
    const auto anchor = in.press_origin ? in.press_origin : in.interact_pos ? in.interact_pos : in.latest;
    if (!anchor) return std::nullopt;
    place_guitar_stamp(app, tool, vals.secondary, in, *anchor);
    g = {};
    return std::nullopt;
  }
  const auto pos = in.interact_pos ? in.interact_pos : in.latest;
  if (!pos || in.pointer_lost) {
    g = {};  // the pointer is lost: the gesture ends, placing nothing
    return std::nullopt;
  }
  const bool released = in.any_release || in.drag_stopped;
  switch (g.stage) {
    case StampGesture::Stage::Idle:
      // A quick click starts at its release, on free paper with nothing selected; a press held
      // still starts once it outlasts a click, whatever is selected.
      if ((held_past_click(in) || ((in.drag_started || in.clicked) && !app.selection)) && !in.on_own_mark) {
        g.stage = StampGesture::Stage::Pressed;
        // The origin is where the stamp will land, so the press point is preferred over the
        // present pointer position, which may already have moved.
        g.origin = in.press_origin ? *in.press_origin : in.interact_pos ? *in.interact_pos : *pos;
        g.page = in.page_index;
        g.started = now;
      }
      return std::nullopt;
    case StampGesture::Stage::Pressed:
      // The gesture belongs to the page it began on; steps for other pages leave it as it is.
      if (g.page != in.page_index) return std::nullopt;
      // The thresholds are tested before the release, so a crossing release is already a flick.
      if (std::hypot(pos->x - g.origin.x, pos->y - g.origin.y) >= kStampMenuTravel || age_ms(g, now) >= kStampMenuMs)
        g.stage = StampGesture::Stage::Menu;
      if (g.stage == StampGesture::Stage::Pressed) {
        // Released below both thresholds: a tap, placed at the press point without asking for a
        // pick.
        if (released) {
          place_guitar_stamp(app, tool, vals.tap, in, g.origin);
          g = {};
        }
        return std::nullopt;
      }
      // A gesture that has just reached the menu stage goes on below in the same frame, so a
      // release in that frame still picks by its vector.
      break;
    case StampGesture::Stage::Menu:
      if (g.page != in.page_index) return std::nullopt;
      break;
  }
  const bool shown = age_ms(g, now) >= kStampPaintMs;
  const auto [c, v] = dial_aim(in, g.origin, *pos, shown, dead_zone(tool));
  std::optional<StampMenu> menu;
  if (shown) menu = StampMenu{c, v};
  if (released) {
    // An empty pick places nothing, yet the gesture ends all the same.
    if (auto value = pick(tool, v)) place_guitar_stamp(app, tool, *value, in, g.origin);
    g = {};
  }
  return menu;
}

std::optional<std::chrono::steady_clock::time_point> guitar_stamp_deadline(const app::PdfViewerApp& app,
                                                                           const StampInput& in) {
  using std::chrono::milliseconds;
  if (!is_guitar_stamp_tool(app.current_tool)) return std::nullopt;
  const auto now = app.clock()->steady_now();
  const auto& g = app.strings.stamp_gesture;
  if (g.idle()) return held_past_click_at(app, in);
  if (g.page != in.page_index) return std::nullopt;
  // Both instants count from the start of the gesture. A still press wakes the loop at 75 ms to
  // become the menu, then again at 125 ms to be painted.
  const auto at = g.started + milliseconds(g.stage == StampGesture::Stage::Pressed ? kStampMenuMs : kStampPaintMs);
  // An instant already reached needs no wake-up; returning it would ask for repaints over and over
  // while the dial stays open.
  if (at <= now) return std::nullopt;
  return at;
}

}  // namespace client::tools
