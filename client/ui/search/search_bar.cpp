/*
 * Draws the floating search row and turns what the user does there into calls on the search state.
 * Each frame render_search_window reads app.document.search, lets the text field edit the query in
 * place, starts a search when the text changed and then draws whichever status search_status
 * reports. Enter, the arrows and the close button act on that same state. The small drawing
 * helpers reserve their space as ImGui items and paint over it, so the row is held together by
 * SameLine and by Y positions set by hand.
 */
#include "client/ui/search/search_bar.h"

#include <imgui_internal.h>

#include <cmath>
#include <string>

#include "client/actions/search_ops.h"
#include "client/theme/painter.h"
#include "client/ui/comments/framed.h"
#include "client/ui/comments/icons_local.h"

namespace client::ui {

using platform::gui::Family;
using platform::gui::Key;
using theme::rgb;
using theme::rgba;

namespace {

constexpr theme::Color kGrey = rgb(0x969696);

// The cursor position is read before Dummy, because Dummy reserves the text's space and moves the
// cursor on.
void label(std::string_view s, float size, theme::Color c) {
  const ImVec2 ts = theme::text_size(Family::Proportional, size, s);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ts);
  theme::Painter(ImGui::GetWindowDrawList()).text(at, Family::Proportional, size, c, s);
}

// Our own spinner: an arc turning once a second, its length breathing.
void spinner(platform::gui::GuiContext& gui) {
  const float size = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  // Two units inside the item's edge, so the stroke of width 3 (1.5 to each side) stays within the
  // reserved square.
  const float radius = size * 0.5f - 2;
  const ImVec2 c(at.x + size * 0.5f, at.y + size * 0.5f);
  const double t = gui.time();
  // The start goes round once a second while the length follows 240° · sin(t): the full 240° at t
  // = π/2, nothing at t = π, then the arc opens backwards.
  const double start = t * 2 * M_PI, end = start + 240.0 * M_PI / 180.0 * std::sin(t);
  ImVec2 pts[20];
  for (int i = 0; i < 20; ++i) {
    // Twenty points make nineteen gaps, so dividing by 19 puts the last point exactly on the end
    // angle.
    const double a = start + (end - start) * i / 19.0;
    pts[i] = ImVec2(c.x + radius * float(std::cos(a)), c.y + radius * float(std::sin(a)));
  }
  theme::Painter(ImGui::GetWindowDrawList()).polyline(pts, false, {3, theme::WHITE});
  // The arc moves only when frames are drawn, so each frame asks for the next one.
  gui.repaint->request();
}

// A 20 × 20 round button with a triangle pointing up or down.
bool arrow_button(const char* id, bool up) {
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(20, 20));
  const bool hovered = ImGui::IsItemHovered();
  const theme::Rect r{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  const ImVec2 c = r.center();
  theme::Painter p(ImGui::GetWindowDrawList());
  p.circle(c, 10, hovered ? rgb(0x646464) : theme::from_premultiplied(79, 79, 79, 20));
  // The sign mirrors the triangle about the centre: up puts the tip at c.y - 3 and the base at c.y
  // + 3, down swaps the two.
  const float s = up ? 1.0f : -1.0f;
  const ImVec2 tri[] = {ImVec2(c.x, c.y - 3 * s), ImVec2(c.x - 4, c.y + 3 * s), ImVec2(c.x + 4, c.y + 3 * s)};
  p.convex_fill(tri, hovered ? theme::WHITE : rgb(0xC8C8C8));
  return clicked;
}

// Lets ImGui edit a std::string directly: when the length changes, the string is resized and its
// data pointer handed back, since resizing may have moved the buffer ImGui is writing to.
int resize_callback(ImGuiInputTextCallbackData* d) {
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(d->UserData);
    s->resize(static_cast<size_t>(d->BufTextLen));
    d->Buf = s->data();
  }
  return 0;
}

}  // namespace

void render_search_window(app::PdfViewerApp& app, FrameEnv& env) {
  auto& s = app.document.search;
  if (!s.open) return;
  // 1. Escape, tested without consuming it.
  if (env.gui.input.key_pressed(Key::Escape)) {
    // This comes before the full-screen test, so Escape closes the search even while the bar is
    // hidden.
    app::close_search(s);
    return;
  }
  // 2.
  if (app.status.windows.full_screen) return;

  // 3.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The pivot of (0.5, 0) keeps the row centred whatever width the automatic sizing gives it.
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, 10), ImGuiCond_Always, ImVec2(0.5f, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 16));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
  if (ImGui::Begin("Search PDF", nullptr, flags)) {
    // The frame behind the content, at the window's rectangle.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    comments::FrameLook look = comments::FrameLook::uniform(16, 12);
    look.fill = rgba(25, 23, 21, 245);
    look.stroke = {1, theme::from_premultiplied(110, 89, 24, 60)};
    look.shadow = rgba(0, 0, 0, 150);
    look.shadow_offset = ImVec2(0, 8);
    look.shadow_blur = 24;
    // The shadow reaches beyond the window's rectangle, so the clip is widened to the whole
    // display, without intersecting it with the window's own.
    ImGui::PushClipRect(ImVec2(0, 0), display, false);
    theme::Painter painter(w->DrawList);
    comments::paint_frame(painter, theme::Rect{w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)}, look);
    ImGui::PopClipRect();

    const float row_h = ImGui::GetFrameHeight();
    auto centred = [&](float h) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (row_h - h) * 0.5f); };
    const float top = ImGui::GetCursorPosY();

    // 3.1–3.2
    centred(14);
    label("Search PDF", 14, rgb(0xC8AA78));
    ImGui::SameLine(0, 8);
    ImGui::SetCursorPosY(top);

    // 3.3–3.5: the field asks for the focus while it is empty and has nothing to show.
    const ImGuiID field = ImGui::GetID("##search_query");
    auto& gui = env.gui;
    // The field has not been submitted yet in this frame, so this tells whether it was being
    // edited up to now.
    const bool focused = ImGui::GetActiveID() == field;
    if (!focused && s.query.empty() && s.matches.empty()) ImGui::SetKeyboardFocusHere();
    const std::string before = s.query;
    ImGui::SetNextItemWidth(280);
    // The size passed includes the terminating zero, for which a std::string keeps one byte beyond
    // its capacity.
    const bool enter = ImGui::InputTextWithHint("##search_query", "Search...", s.query.data(), s.query.capacity() + 1,
                                                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize,
                                                resize_callback, &s.query);
    // With EnterReturnsTrue the return value reports Enter and not edits, so a change is found by
    // comparing with the copy taken before.
    if (s.query != before) app::start_search(app);
    if (enter) {
      app::next_match(s);
      // Enter let go of the field: it takes the focus back in the next frame, so Enter works again.
      ImGui::SetKeyboardFocusHere(-1);
      gui.repaint->request();
    }

    // 3.6–3.7
    ImGui::SameLine(0, 8);
    ImGui::SetCursorPosY(top);
    switch (app::search_status(s)) {
      case app::SearchStatus::Spinner: spinner(gui); break;
      case app::SearchStatus::Error: centred(14); label("Error", 14, rgb(0xFF0000)); break;
      case app::SearchStatus::Count: {
        centred(14);
        // The index counts from zero: current 0 with 7 matches reads "1 of 7".
        label(std::to_string(s.current + 1) + " of " + std::to_string(s.matches.size()), 14, kGrey);
        break;
      }
      case app::SearchStatus::ZeroOfZero: centred(14); label("0 of 0", 14, kGrey); break;
      // An item without width keeps the row's height and gives the next SameLine something to
      // follow.
      case app::SearchStatus::None: ImGui::Dummy(ImVec2(0, row_h)); break;
    }

    // 3.8–3.12
    ImGui::SameLine(0, 8);
    ImGui::SetCursorPosY(top + (row_h - 20) * 0.5f);
    if (arrow_button("##search_prev", true)) app::previous_match(s);
    ImGui::SameLine();
    ImGui::SetCursorPosY(top + (row_h - 20) * 0.5f);
    if (arrow_button("##search_next", false)) app::next_match(s);
    ImGui::SameLine(0, 4);
    ImGui::SetCursorPosY(top + (row_h - 24) * 0.5f);
    if (comments::close_icon_button("##search_close", 24, rgb(0x968E84))) app::close_search(s);
  }
  // End and the pops run whether or not Begin returned true, to match the pushes above.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

}  // namespace client::ui
