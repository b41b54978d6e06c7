#include "client/ui/panels.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/theme/painter.h"
#include "client/theme/style.h"

namespace client::ui {

using platform::gui::Family;

void begin_central_panel(const char* id, theme::Color fill, ImVec2 margin, PanelInsets insets) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Bars taller than the window leave a one-point panel rather than a negative one.
  const auto sane = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  const float top = std::min(sane(insets.top), vp->Size.y);
  const float height = std::max(vp->Size.y - top - sane(insets.bottom), 1.0f);
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x, vp->Pos.y + top));
  ImGui::SetNextWindowSize(ImVec2(vp->Size.x, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(fill.packed()));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::Begin(id, nullptr, flags);
  // ImGui puts a background window made later (a tool row switched on) behind every other one:
  // the central panel keeps the very back, so such a bar is drawn and clicked above it.
  ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

void end_central_panel() { ImGui::End(); }

namespace {
struct KeptClear {
  const ImGuiContext* context = nullptr;
  int frame = -1;
  std::vector<theme::Rect> windows;
};
thread_local KeptClear kept_clear;
}  // namespace

void keep_status_message_clear_of(const theme::Rect& window) {
  if (kept_clear.context != ImGui::GetCurrentContext() || kept_clear.frame != ImGui::GetFrameCount()) {
    kept_clear.context = ImGui::GetCurrentContext();
    kept_clear.frame = ImGui::GetFrameCount();
    kept_clear.windows.clear();
  }
  kept_clear.windows.push_back(window);
}

std::span<const theme::Rect> status_message_keep_clear() {
  if (kept_clear.context != ImGui::GetCurrentContext() || kept_clear.frame != ImGui::GetFrameCount()) return {};
  return kept_clear.windows;
}

void paint_status_message(const char* text, size_t len, std::span<const theme::Rect> keep_clear) {
  constexpr float kEdge = 8.0f;        // kept free at the window's sides
  constexpr float kNarrowest = 160.0f;  // the least width beside a window kept clear
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const std::string_view s(text, len);
  const float m = theme::spacing().menu_margin;
  // The text's size within `widest` points; `wrap` the width it wraps at (0: one line).
  const auto measure = [&](float widest, float& wrap) {
    wrap = 0.0f;
    ImVec2 size = theme::text_size(Family::Proportional, 16, s);
    if (size.x > widest) {
      wrap = widest;
      size = theme::font(Family::Proportional, 16, s)->CalcTextSizeA(16, FLT_MAX, wrap, s.data(), s.data() + s.size());
    }
    return size;
  };
  struct Place {
    ImVec2 at, ts;
    float wrap;
  };
  const auto meets = [&](const Place& c, const theme::Rect& window) {
    const theme::Rect clear = window.expand(kEdge);
    return c.at.x < clear.max.x && c.at.x + c.ts.x + 2 * m > clear.min.x && c.at.y < clear.max.y &&
           c.at.y + c.ts.y + 2 * m > clear.min.y;
  };
  const auto meets_any = [&](const Place& c) {
    return std::any_of(keep_clear.begin(), keep_clear.end(), [&](const theme::Rect& w) { return meets(c, w); });
  };
  // A message wider than the window wraps; one wider than the right half moves left as far as it
  // must.
  Place first{};
  first.ts = measure(std::max(vp->Size.x - 2 * kEdge - 2 * m, 1.0f), first.wrap);
  const float right = vp->Pos.x + vp->Size.x - kEdge;
  first.at = ImVec2(std::max(std::min(vp->Pos.x + vp->Size.x * 0.5f, right - first.ts.x - 2 * m), vp->Pos.x + kEdge),
                    vp->Pos.y + vp->Size.y * 0.5f - 100.0f);
  // Beside each window it meets: left, above, below; the first place that meets no window wins,
  // else the first move away from the first window met.
  Place c = first;
  if (meets_any(first)) {
    const float bottom = vp->Pos.y + vp->Size.y - kEdge;
    thread_local std::vector<Place> tries;  // kept: a toast's frames allocate nothing
    tries.clear();
    for (const theme::Rect& window : keep_clear) {
      if (!meets(first, window)) continue;
      const theme::Rect clear = window.expand(kEdge);
      const float left_room = clear.min.x - (vp->Pos.x + kEdge) - 2 * m;
      if (left_room >= kNarrowest) {
        Place l = first;
        l.ts = measure(left_room, l.wrap);
        l.at.x = clear.min.x - l.ts.x - 2 * m;
        l.at.y = std::max(std::min(l.at.y, bottom - l.ts.y - 2 * m), vp->Pos.y + kEdge);
        tries.push_back(l);
      }
      if (clear.min.y - (vp->Pos.y + kEdge) >= first.ts.y + 2 * m)
        tries.push_back(Place{ImVec2(first.at.x, clear.min.y - first.ts.y - 2 * m), first.ts, first.wrap});
      if (bottom - clear.max.y >= first.ts.y + 2 * m)
        tries.push_back(Place{ImVec2(first.at.x, clear.max.y), first.ts, first.wrap});
    }
    if (!tries.empty()) c = tries.front();
    for (const Place& t : tries)
      if (!meets_any(t)) {
        c = t;
        break;
      }
  }
  const ImVec2 at = c.at, ts = c.ts;
  const float wrap = c.wrap;
  const theme::Rect frame{at, ImVec2(at.x + ts.x + 2 * m, at.y + ts.y + 2 * m)};
  const auto& v = theme::visuals();
  theme::Painter p(ImGui::GetForegroundDrawList());
  p.shadow(frame, v.window_rounding, ImVec2(6, 10), 8, 0, theme::rgba(0, 0, 0, 96));
  p.rect_filled(frame, v.window_rounding, v.window_fill);
  p.rect_stroke(frame, v.window_rounding, v.window_stroke);
  p.text(ImVec2(at.x + m, at.y + m), Family::Proportional, 16, theme::WHITE, s, wrap);
}

namespace {
// The windows over the board now (this frame's where drawn already, else last frame's) and the
// bars: no window behind the others (the central panel), cover over the whole screen, child
// window, tooltip or ImGui's own fallback window (which draws nothing of ours).
void floating_windows(std::vector<theme::Rect>& out, const ImGuiWindow* self) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  for (const ImGuiWindow* w : GImGui->Windows) {
    if (w == self || !(w->Active || w->WasActive) || w->Hidden || w->IsFallbackWindow) continue;
    if (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoBringToFrontOnFocus))
      continue;
    if ((w->Size.x >= vp->Size.x - 0.5f && w->Size.y >= vp->Size.y - 0.5f) || w->Size.x <= 0 || w->Size.y <= 0)
      continue;
    out.push_back(theme::Rect{w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)});
  }
}
}  // namespace

void paint_connection_banner(float board_top, float board_bottom) {
  constexpr float kGap = 8.0f;  // between the notice and a window it keeps clear of
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float top = std::isfinite(board_top) ? std::clamp(board_top, 0.0f, vp->Size.y) : 0.0f;
  // The board's foot: the bottom bar, drawn over the notice, lies below it.
  const float bottom = std::isfinite(board_bottom) ? std::clamp(board_bottom, top, vp->Size.y) : vp->Size.y;
  const std::string_view s(kDisconnectedNotice);
  const ImVec2 ts = theme::text_size(Family::Proportional, 14, s);
  const float m = theme::spacing().menu_margin;
  const ImVec2 size(ts.x + 2 * m, ts.y + 2 * m);
  // Its place, or where a floating window lies there, the first place beside one (left, below,
  // right) that meets no floating window; where there is none it stays and is drawn above them.
  thread_local std::vector<theme::Rect> windows, tries;  // kept: its frames allocate nothing
  windows.clear();
  floating_windows(windows, ImGui::FindWindowByName("##connection_banner"));
  const auto frame_at = [&](ImVec2 p) { return theme::Rect{p, ImVec2(p.x + size.x, p.y + size.y)}; };
  const auto meets = [](const theme::Rect& a, const theme::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  };
  const auto clear = [&](const theme::Rect& f) {
    return f.min.x >= vp->Pos.x && f.max.x <= vp->Pos.x + vp->Size.x && f.min.y >= vp->Pos.y + top &&
           f.max.y <= vp->Pos.y + bottom &&
           std::none_of(windows.begin(), windows.end(), [&](const theme::Rect& w) { return meets(f, w); });
  };
  theme::Rect frame = frame_at(ImVec2(vp->Pos.x + vp->Size.x * 0.5f - 130.0f, vp->Pos.y + top + 8.0f));
  bool in_front = false;
  if (std::any_of(windows.begin(), windows.end(), [&](const theme::Rect& w) { return meets(frame, w); })) {
    tries.clear();
    for (const theme::Rect& w : windows) {
      if (!meets(frame, w)) continue;
      tries.push_back(frame_at(ImVec2(w.min.x - kGap - size.x, frame.min.y)));
      tries.push_back(frame_at(ImVec2(frame.min.x, w.max.y + kGap)));
      tries.push_back(frame_at(ImVec2(w.max.x + kGap, frame.min.y)));
    }
    const auto found = std::find_if(tries.begin(), tries.end(), clear);
    if (found != tries.end()) frame = *found;
    else in_front = true;
  }
  const ImVec2 at = frame.min;
  // A window of its own that takes no input, kept at the back: over the board (the central panel
  // goes behind it when it begins) and under every window that floats there.
  ImGui::SetNextWindowPos(at, ImGuiCond_Always);
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##connection_banner", nullptr, flags)) {
    if (in_front) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    else ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    const auto& v = theme::visuals();
    theme::Painter p(ImGui::GetWindowDrawList());
    p.rect_filled(frame, v.window_rounding, theme::rgb(0x5A2828));
    p.rect_stroke(frame, v.window_rounding, v.window_stroke);
    p.text(ImVec2(at.x + m, at.y + m), Family::Proportional, 14, theme::rgb(0xFFDCDC), s);
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace client::ui
