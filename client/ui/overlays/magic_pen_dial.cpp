/*
 * Connects the magic pen's logic to ImGui and paints its two dials. For each page, page_magic_pen
 * packs the pointer state and page geometry into one input, hands it to page_magic_pen_step, then
 * carries out the returned view: repaint requests first, then a tool dial or a stamp ring on the
 * foreground layer. magic_pen_frame passes the pointer and Escape state to the pen's upkeep. The
 * time of the primary press lives in the app's pen state, so it outlasts the frame and is shared
 * by the pages.
 */
#include "client/ui/overlays/magic_pen_dial.h"

#include <imgui.h>

#include <chrono>
#include <cmath>

#include "client/canvas/painter.h"
#include "client/theme/icons.h"
#include "client/tools/magic_pen_session.h"
#include "client/tools/string_tools.h"
#include "client/ui/overlays/input_probes.h"
#include "platform/gui/gui_context.h"

namespace client::ui {

namespace {

using theme::Color;
using tools::ToolType;

constexpr Color kDisc{20, 17, 16, 255}, kHot{26, 22, 19, 255}, kRing{90, 74, 56, 255};
constexpr Color kLabel{237, 228, 214, 255}, kChosen{255, 201, 120, 255};

void close_icon(theme::Painter& p, ImVec2 c) {
  theme::icon_close(p, theme::Rect{ImVec2(c.x - 7, c.y - 7), ImVec2(c.x + 7, c.y + 7)}, kLabel);
}

// Screen y grows downward, so a growing angle runs clockwise: angle 0 lies right of the centre, a
// quarter turn lies below it.
ImVec2 spoke(ImVec2 c, size_t i, size_t n, float r) {
  const float a = magic_pen::spoke_offset(i, n);
  return ImVec2(c.x + r * std::cos(a), c.y + r * std::sin(a));
}

magic_pen::Point point(ImVec2 v) { return {v.x, v.y}; }

}  // namespace

void paint_tool_dial(theme::Painter& p, float cx, float cy, std::span<const ToolType> tools,
                     std::optional<size_t> hovered) {
  const ImVec2 c(cx, cy);
  p.circle(c, 118, kDisc, {1.5f, kRing});
  const size_t n = tools.size();
  // From 9 tools on, the labels are dropped and the icons move to the middle of their circles.
  const bool labels = n < 9;
  for (size_t i = 0; i < n; ++i) {
    const ImVec2 s = spoke(c, i, n, 90);
    // An empty `hovered` equals no index, so then no spoke is highlighted.
    const bool hot = hovered == i;
    const Color label = hot ? kChosen : kLabel;
    // Even the enlarged circle stays inside the disc: 90 + 23 = 113, against a radius of 118.
    const float r = hot ? 23.0f : 20.0f;
    p.circle(s, r, hot ? kHot : kDisc, {1.0f, kRing});
    const ImVec2 at(s.x, labels ? s.y - 4 : s.y);
    const auto face = magic_pen::dial_face(tools[i]);
    const theme::Rect box{ImVec2(at.x - 8, at.y - 8), ImVec2(at.x + 8, at.y + 8)};
    // These two tools have drawn icons that fill the 16-point box; the others show their face's
    // icon as text.
    if (tools[i] == ToolType::Accidental) theme::icon_accidental(p, box, label);
    else if (tools[i] == ToolType::Fretboard) theme::icon_fretboard(p, box, label);
    else canvas::paint_text_ink_aligned(p, canvas::kCenterCenter, face.icon, 15, at, label);
    if (labels) canvas::paint_text_anchored(p, canvas::kCenterCenter, face.label, 8, ImVec2(s.x, s.y + 11), label);
  }
  close_icon(p, c);
}

void paint_stamp_ring(theme::Painter& p, std::span<const std::string_view> glyphs, std::optional<size_t> hovered,
                      float cx, float cy) {
  const ImVec2 c(cx, cy);
  p.circle(c, 90, kDisc, {1.5f, kRing});
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const ImVec2 s = spoke(c, i, glyphs.size(), 62);
    if (hovered == i) {
      p.circle(s, 18, kHot);
      canvas::paint_text_ink_aligned(p, canvas::kCenterCenter, glyphs[i], 26, s, kChosen);
    } else {
      canvas::paint_text_ink_aligned(p, canvas::kCenterCenter, glyphs[i], 22, s, kLabel);
    }
  }
  close_icon(p, c);
}

void page_magic_pen(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  const ImGuiIO& io = ImGui::GetIO();
  const auto& r = page.response;
  magic_pen::PenPageInput in;
  in.page_index = page.page_index;
  in.rect = {point(page.rect.min), point(page.rect.max)};
  in.scale = page.scale;
  // The part of the page inside the column's visible rectangle. If the two do not overlap, a min
  // lies beyond its max.
  in.bounds = {{std::max(page.rect.min.x, col.clip.min.x), std::max(page.rect.min.y, col.clip.min.y)},
               {std::min(page.rect.max.x, col.clip.max.x), std::min(page.rect.max.y, col.clip.max.y)}};
  // These flags cover any button anywhere, while the area flags below come from the page's own
  // response.
  in.any_pressed = any_button_pressed();
  in.any_down = any_button_down();
  in.any_clicked = clicked_anywhere();
  in.primary_down = io.MouseDown[0];
  in.area_held = r.held;
  in.area_clicked = r.clicked;
  in.drag_started = r.drag_started;
  in.drag_stopped = r.drag_stopped;
  auto& press_at = app.strings.magic_pen.press_at;
  const auto now = app.clock()->steady_now();
  // Set in the press frame only, so `held` starts near 0 and grows with the app's clock.
  if (io.MouseClicked[0]) press_at = now;
  if (io.MouseDown[0]) {
    in.press_origin = point(io.MouseClickedPos[0]);
    // Without a recorded press time, ImGui's own duration for the button stands in.
    in.held = press_at ? std::chrono::duration<double>(now - *press_at).count() : double(io.MouseDownDuration[0]);
  } else {
    // Forgotten once the button is up, so that a later hold is not measured from an old press.
    press_at.reset();
  }
  if (auto p = latest_pointer()) in.latest = point(*p);
  if (r.interact_pos) in.interact_pos = point(*r.interact_pos);

  const auto view = magic_pen::page_magic_pen_step(app, ctx, in);
  auto& repaint = *platform::gui::gui().repaint;
  // Seconds become nanoseconds, rounded up so the delay is not shorter than asked: 0.25 gives
  // 250000000. Both repaint requests come before the return below, so a view with nothing to paint
  // can still ask for a later frame.
  if (view.repaint_after)
    repaint.request_after(std::chrono::nanoseconds(int64_t(std::ceil(*view.repaint_after * 1e9))));
  if (view.repaint) repaint.request();
  if (view.kind == magic_pen::PenPageView::Kind::None) return;
  // The "magic_pen_dial" layer: above the pages.
  theme::Painter p(ImGui::GetForegroundDrawList());
  // Every kind other than None and ToolDial is painted as a stamp ring, so a new kind needs its
  // own branch here.
  if (view.kind == magic_pen::PenPageView::Kind::ToolDial)
    paint_tool_dial(p, view.centre.x, view.centre.y, view.tools, view.hovered);
  else
    paint_stamp_ring(p, view.glyphs, view.hovered, view.centre.x, view.centre.y);
}

void magic_pen_frame(app::PdfViewerApp& app, app::FrameCtx&) {
  app::PenPointer p;
  p.any_down = any_button_down();
  p.pressed = any_button_pressed();
  p.released = any_button_released();
  for (int b = 0; b < 5; ++b) p.dragging |= ImGui::IsMouseDragging(b);
  p.escape = escape_pressed();
  app::magic_pen_upkeep(app, p);
  // Read after the upkeep, so a request made there is served in this frame. Clearing the flag
  // keeps one request from repainting forever.
  if (std::exchange(app::markup(app).repaint_requested, false)) platform::gui::gui().repaint->request();
}

}  // namespace client::ui
