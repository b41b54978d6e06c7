#pragma once
// The press-hold-flick gesture of the guitar stamp tools, without drawing: a press becomes a
// menu after 5 points of travel or 75 ms, the menu is shown from 125 ms, and the release picks
// by the vector from the press point. The stamp lands at the press point on the press's page.
#include <chrono>
#include <cstdint>
#include <optional>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/app/stamp_gesture_state.h"
#include "shared/tools/guide_layout.h"

namespace client::tools {

using shared::tools::Point;


// One page's pointer facts of this frame, in screen points.
struct StampInput {
  uint16_t page_index = 0;
  shared::tools::Rect rect;
  float scale = 1.0f;  // screen points per PDF point
  bool on_own_mark = false;
  // Seconds the primary press on this page has lasted while it is not a drag; none without one.
  std::optional<float> held_still;
  bool drag_started = false;
  bool drag_stopped = false;
  bool clicked = false;
  bool secondary_clicked = false;
  bool long_touched = false;
  bool any_release = false;
  bool any_click = false;
  bool secondary_button_clicked = false;
  std::optional<Point> interact_pos;
  std::optional<Point> press_origin;
  std::optional<Point> latest;
  // The window lost the pointer or the focus this frame: a button it lets go of was not released
  // on the page.
  bool pointer_lost = false;
  // The board's visible rectangle and the armed tool's dial radius: an open dial is drawn inside
  // the rectangle, and its flick is measured from where it is drawn. No rectangle: at the press.
  std::optional<shared::tools::Rect> view;
  float dial_radius = 0;
};

// The centre of a dial opened at `origin`, as drawn.
Point dial_centre(const StampInput& in, Point origin);

// Where an open dial's flick is measured from, and the flick. A pointer within the dead zone's
// radius of the press has not flicked (a zero vector: the armed choice, wherever the dial is
// drawn); beyond it the flick runs from the centre as drawn once the dial is shown, from the
// press before.
struct DialAim {
  Point centre;
  Point vector;
};
DialAim dial_aim(const StampInput& in, Point origin, Point pos, bool shown, float dead_zone);

// A press held still this long is no longer a click: for the stamp dials it starts the gesture
// as a drag would.
inline constexpr float kStampHoldSeconds = 0.5f;

// Whether this page's press, held still, has outlasted a click.
bool held_past_click(const StampInput& in);
// While it has not: the instant it will (the frame loop waits for events, so the page asks for a
// repaint then). None without a still press, or with one of the tool's marks under the press.
std::optional<std::chrono::steady_clock::time_point> held_past_click_at(const app::PdfViewerApp& app,
                                                                        const StampInput& in);

// What the frame shows: the menu to paint (centre as drawn, and the vector from it), when it is
// old enough.
struct StampMenu {
  Point centre;
  Point vector;
};

bool is_guitar_stamp_tool(ToolType t);
// Places one guitar stamp of the tool with the given slot value at a screen point of the page:
// clamped page position, armed colour and size, mirrored in the snapshot, sent to the room at
// once. Returns the stamp's selection.
shared::tools::SelectedItem place_guitar_stamp(app::PdfViewerApp& app, ToolType tool, uint32_t value,
                                               const StampInput& in, Point at);
// The armed guitar stamp tool's handler on one page.
std::optional<StampMenu> guitar_stamp_step(app::PdfViewerApp& app, const StampInput& in);
// After the handler: the instant at which this page's gesture next changes with the pointer
// kept still (a held press turning into the gesture, the gesture into the menu, the menu being
// painted). The frame loop waits for events, so the page asks for a repaint then.
std::optional<std::chrono::steady_clock::time_point> guitar_stamp_deadline(const app::PdfViewerApp& app,
                                                                           const StampInput& in);

}  // namespace client::tools
