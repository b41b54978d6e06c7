/*
 * Turns the page area's response and ImGui's pointer state into plain input structs and hands them
 * to the tool handlers. page_stamp_dials builds one StampInput, offers it to the stamp handlers in
 * turn, queues the dial a handler returns for painting on top of the column, and requests a
 * repaint for the time a handler is waiting for. page_mover feeds a PageInput to the eraser and
 * mover instead. The functions here keep nothing between frames.
 */
#include "client/ui/overlays/page_steps.h"

#include <imgui.h>

#include <cmath>
#include <vector>

#include "client/canvas/dials.h"
#include "shared/tools/placement.h"
#include "client/tools/piano_interactive.h"
#include "client/tools/stamp_handlers.h"
#include "platform/gui/gui_context.h"

namespace client::ui {

namespace {

shared::tools::Point pt(ImVec2 v) { return {v.x, v.y}; }

// A button that is down wins over one just released, and within each pass the lowest button index
// wins. With no button down or released this frame there is no origin.
std::optional<shared::tools::Point> press_origin() {
  const ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < 3; ++b)
    if (io.MouseDown[b] && io.MouseClickedTime[b] >= 0.0) return pt(io.MouseClickedPos[b]);
  // ImGui keeps the press position after the release; the press origin is known until then.
  for (int b = 0; b < 3; ++b)
    if (io.MouseReleased[b]) return pt(io.MouseClickedPos[b]);
  return std::nullopt;
}

std::optional<shared::tools::Point> latest() {
  if (!ImGui::IsMousePosValid()) return std::nullopt;
  return pt(ImGui::GetIO().MousePos);
}

// Where the frame's moves took the pointer, floored as ImGui floors it; on the drag's first frame
// from the first move past the drag threshold, where a drag a frame a move would begin.
std::vector<shared::tools::Point> drag_path(bool started) {
  const ImGuiIO& io = ImGui::GetIO();
  // Squared so that it compares with dx * dx + dy * dy without a root. With a threshold of 6 the
  // limit is 36: a move of (3, 4) gives 25 and is skipped, one of (6, 0) gives 36 and begins the
  // path.
  const float threshold = io.MouseDragThreshold * io.MouseDragThreshold;
  std::vector<shared::tools::Point> path;
  for (const auto& e : platform::gui::gui().input.frame_events()) {
    if (e.kind != platform::gui::InputEvent::Kind::PointerMove) continue;
    const ImVec2 p(std::floor(e.x), std::floor(e.y));
    const float dx = p.x - io.MouseClickedPos[0].x, dy = p.y - io.MouseClickedPos[0].y;
    // The distance is tested only until the path has its first point, so a later move back towards
    // the press is kept.
    if (started && path.empty() && dx * dx + dy * dy < threshold) continue;
    path.push_back(pt(p));
  }
  // A drag frame without a usable move still yields one point, the current position, as long as
  // ImGui has a valid one.
  if (path.empty() && ImGui::IsMousePosValid()) path.push_back(pt(io.MousePos));
  return path;
}

// The disc radius of the armed tool's dial or pie menu.
float dial_radius(tools::ToolType t) {
  switch (t) {
    case tools::ToolType::VemuStamp:
    case tools::ToolType::LhFingering: return canvas::kFingerPieRadius;
    case tools::ToolType::StringNumber: return canvas::kStringPieRadius;
    case tools::ToolType::Accidental: return canvas::kAccidentalPieRadius;
    case tools::ToolType::PianoHarmony: return canvas::kHarmonyDialRadius;
    // Any tool without a case above gets this radius too, including tools that open no dial.
    default: return canvas::kPianoDialRadius;
  }
}

bool any_of(const bool (&v)[5]) {
  for (bool b : v)
    if (b) return true;
  return false;
}

}  // namespace

// Hover, click and drag come from the page's own response, while the button states come from
// ImGui's global state and can be true for a press made elsewhere.
app::PageInput page_input(const PageCtx& page) {
  const ImGuiIO& io = ImGui::GetIO();
  const auto& r = page.response;
  app::PageInput in;
  in.page_index = page.page_index;
  in.rect = {pt(page.rect.min), pt(page.rect.max)};
  in.scale = page.scale;
  in.hovered = r.hovered;
  in.clicked = r.clicked;
  // True on the frame of the press and again on the frame of the release.
  in.primary_clicked = io.MouseClicked[0] || io.MouseReleased[0];
  // The last count is used because MouseClickedCount is nonzero only on the frame of the press,
  // and r.clicked arrives with the release.
  in.double_clicked = r.clicked && io.MouseClickedLastCount[0] >= 2;  // the second press of a double-click, released
  in.primary_down = io.MouseDown[0];
  in.drag_started = r.drag_started;
  in.dragged = r.dragged;
  in.drag_stopped = r.drag_stopped;
  // The first drag frame reports the whole way from the press, so the travel spent reaching the
  // threshold is not lost: pressed at x = 100 and now at 107 gives 7, even if this frame moved
  // only 2. Later frames add just their own movement.
  if (r.drag_started) in.drag_delta = pt(ImVec2(io.MousePos.x - io.MouseClickedPos[0].x, io.MousePos.y - io.MouseClickedPos[0].y));
  else if (r.dragged || r.drag_stopped) in.drag_delta = pt(io.MouseDelta);
  if (r.dragged) in.path = drag_path(r.drag_started);
  if (r.interact_pos) in.interact_pos = pt(*r.interact_pos);
  in.latest_pointer = latest();
  return in;
}

tools::StampInput stamp_input(const PageCtx& page, const ColumnArea& col) {
  const ImGuiIO& io = ImGui::GetIO();
  const auto& r = page.response;
  tools::StampInput in;
  in.page_index = page.page_index;
  in.rect = {pt(page.rect.min), pt(page.rect.max)};
  in.scale = page.scale;
  in.on_own_mark = page.claimed;
  // Seconds since the left button went down, filled in only while the page area is held and no
  // drag is under way.
  if (r.held && io.MouseDown[0] && !r.dragged) in.held_still = io.MouseDownDuration[0];
  in.drag_started = r.drag_started;
  in.drag_stopped = r.drag_stopped;
  in.clicked = r.clicked;
  in.secondary_clicked = r.secondary_clicked;
  in.any_release = any_of(io.MouseReleased);
  in.any_click = any_of(io.MouseClicked);
  in.secondary_button_clicked = io.MouseClicked[1];
  if (r.interact_pos) in.interact_pos = pt(*r.interact_pos);
  in.press_origin = press_origin();
  in.latest = latest();
  // A loss anywhere among the frame's events counts, even if the pointer is back by the end of the
  // frame.
  for (const auto& e : platform::gui::gui().input.frame_events())
    if (e.kind == platform::gui::InputEvent::Kind::FocusLost || e.kind == platform::gui::InputEvent::Kind::PointerGone)
      in.pointer_lost = true;
  // The visible part of the column, not the page's rectangle, which may reach beyond it.
  in.view = shared::tools::Rect{pt(col.clip.min), pt(col.clip.max)};
  return in;
}

static void paint_piano_dial(app::PdfViewerApp& app, ColumnArea& col, const tools::PianoDialMenu& menu) {
  const bool editorial = app.markup.piano.editorial;
  const auto harmony = tools::piano_interactive::armed_harmony(app);
  // The callback holds copies of the menu, the flag and the harmony, so it does not depend on the
  // caller's menu outliving this call.
  col.paint_on_top([menu, editorial, harmony](theme::Painter& p) {
    const ImVec2 c(menu.centre.x, menu.centre.y);
    const float dx = menu.vector.x, dy = menu.vector.y;
    switch (menu.tool) {
      case tools::ToolType::PianoPedal: canvas::paint_pedal_dial(p, c, dx, dy); break;
      case tools::ToolType::PianoTouch: canvas::paint_touch_dial(p, c, dx, dy); break;
      case tools::ToolType::PianoKeyboard: canvas::paint_keyboard_dial(p, c, dx, dy); break;
      case tools::ToolType::PianoHarmony: canvas::paint_harmony_dial(p, menu.track, harmony, c); break;
      default: canvas::paint_fingering_dial(p, editorial, c, dx, dy); break;
    }
  });
}

void page_stamp_dials(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  tools::StampInput in = stamp_input(page, col);
  // stamp_input does not know the armed tool, so the radius has to be set here before a handler
  // reads the input.
  in.dial_radius = dial_radius(app.current_tool);
  // Each handler tests the armed tool first, so at most one acts.
  tools::notation_click_step(app, in);
  tools::violin_stamp_step(app, ctx, in);
  if (auto dial = tools::piano_dial_step(app, ctx, in)) paint_piano_dial(app, col, *dial);
  // A pointer held still sends no events, so a hold that ripens with time needs a frame requested
  // for that moment.
  if (auto at = tools::piano_dial_deadline(app, in)) platform::gui::gui().repaint->request_at(*at);
  tools::pedal_click_step(app, ctx, in);
  tools::harmonic_click_step(app, ctx, in);
  // Copied before the guitar step runs and captured by value below, so the pie painted belongs to
  // the tool that was armed when the step began.
  const tools::ToolType tool = app.current_tool;
  if (!tools::is_guitar_stamp_tool(tool)) return;
  const auto menu = tools::guitar_stamp_step(app, in);
  // Asked before the return below, because a press still waiting for its menu to open is when the
  // timed frame is needed.
  if (auto at = tools::guitar_stamp_deadline(app, in)) platform::gui::gui().repaint->request_at(*at);
  if (!menu) return;
  col.paint_on_top([tool, m = *menu](theme::Painter& p) {
    const ImVec2 c(m.centre.x, m.centre.y);
    const float dx = m.vector.x, dy = m.vector.y;
    switch (tool) {
      case tools::ToolType::VemuStamp: canvas::paint_vemu_pie_menu(p, c, dx, dy); break;
      case tools::ToolType::LhFingering: canvas::paint_lh_pie_menu(p, c, dx, dy); break;
      case tools::ToolType::StringNumber: canvas::paint_string_pie_menu(p, c, dx, dy); break;
      // Takes the remaining guitar stamp tools. A new one needs a case here and in dial_radius, or
      // it shows the accidental pie with the piano dial's radius.
      default: canvas::paint_accidental_pie_menu(p, c, dx, dy); break;
    }
  });
}

// The hand is set on each dragged frame because ImGui resets the cursor every frame. It is chosen
// from the selection as it stands before the mover runs.
void page_mover(app::PdfViewerApp& app, ColumnArea&, app::FrameCtx& ctx, PageCtx& page) {
  if (page.response.dragged && app.selection && app.current_tool != tools::ToolType::Eraser)
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  app::page_mover(app, ctx, page_input(page));
}

// Replaces the whole gesture with a default one, so a press or hold in progress is forgotten.
void reset_stamp_dial(app::PdfViewerApp& app) { app.strings.stamp_gesture = {}; }

}  // namespace client::ui
