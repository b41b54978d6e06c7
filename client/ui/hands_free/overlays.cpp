/*
 * Draws the hands-free state outside the preferences, in two forms. The frame's overlay pass
 * paints the notice card on the foreground draw list and, in full screen, opens a small window
 * with a pause button. The pill for the options bar is drawn on request and hands its response
 * back to the caller. The overlay pass applies the pause toggle itself, once the pill's window has
 * been closed. All of it reads the pause and notice state afresh and keeps nothing between frames.
 */
#include "client/ui/hands_free/overlays.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "client/actions/hands_free_frame.h"
#include "client/theme/controls.h"
#include "client/theme/painter.h"
#include "client/theme/style.h"

namespace client::ui::hands_free {

namespace {

using platform::gui::Family;
using theme::Color;
using theme::rgb;

constexpr Color kGreen = rgb(0xA7C878);
constexpr Color kAmber = rgb(0xE8B665);
constexpr Color kMuted = rgb(0x968E84);
constexpr Color kCream = rgb(0xF2DDB8);
constexpr Color kCardFill = rgb(0x201B17);

// Scales the colour's own alpha and rounds: 255 at opacity 0.5 gives 128. The opacity must lie
// within 0 to 1, since a product above 255 would wrap in the cast to uint8_t.
Color faded(Color c, float opacity) { return theme::with_alpha(c, uint8_t(std::lround(c.a * opacity))); }

void notice_card(app::PdfViewerApp& app, double now) {
  const auto& notice = app.audio.hands_free.notice();
  if (!notice) return;
  // An empty opacity means there is nothing to draw at this time. The notice is only read here,
  // not cleared.
  const auto opacity = notice->opacity(now);
  if (!opacity) return;
  const Color tint = notice->running ? kGreen : kAmber;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 ts = theme::text_size(Family::Proportional, 14, notice->text);
  // The card is the text plus 14 points at each side and 8 above and below, which are the offsets
  // the text is painted at. A card 200 wide in a viewport 1000 wide starts 400 from its left edge.
  const ImVec2 size(ts.x + 28, ts.y + 16);
  const ImVec2 at(vp->Pos.x + (vp->Size.x - size.x) * 0.5f, vp->Pos.y + 96);
  const theme::Rect frame{at, ImVec2(at.x + size.x, at.y + size.y)};
  // The foreground draw list lies above every window, tooltips included.
  theme::Painter p(ImGui::GetForegroundDrawList());
  p.rect_filled(frame, 8, faded(kCardFill, *opacity));
  p.rect_stroke(frame, 8, {1, faded(tint, *opacity)});
  p.text(ImVec2(at.x + 14, at.y + 8), Family::Proportional, 14, faded(tint, *opacity), notice->text);
}

bool compact_pill(bool paused) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot (1, 0) pins the window's top-right corner, so the auto-sized window grows to the
  // left when the label gets longer.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 16, vp->Pos.y + 16), ImGuiCond_Always, ImVec2(1, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  // Stays false when Begin reports nothing to draw. End and the pops below must run in that case
  // too.
  bool clicked = false;
  if (ImGui::Begin("##hands_free_pill", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    theme::Button b;
    b.label = paused ? "\U0001F441 PAUSED##hf_pill" : "\U0001F441 ON##hf_pill";
    b.text_size = 12;
    b.text_color = paused ? kMuted : kGreen;
    b.fill = theme::from_premultiplied(26, 22, 18, 204);
    b.stroke_color = paused ? theme::from_premultiplied(90, 85, 79, 153) : theme::from_premultiplied(100, 120, 72, 153);
    b.radius = 10;
    const theme::Response r = theme::add(b);
    if (r.hovered) ImGui::SetTooltip("Pause or resume hands-free page turning (Ctrl+Shift+A)");
    clicked = r.clicked;
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  return clicked;
}

}  // namespace

namespace {

// The pill's two runs: the dot, then the label.
struct PillRuns {
  std::string_view dot, label;
  Color dot_color, label_color;
};

PillRuns pill_runs(bool paused) {
  if (paused) return {"\u25CB ", "\U0001F441 Auto-Scroll: PAUSED", kMuted, kMuted};
  return {"\u26AB ", "\U0001F441 Auto-Scroll: ON", kGreen, kCream};
}

}  // namespace

// Sums the same two text widths and button padding that pill draws with. The options bar calls
// this first to reserve room at its right end, so both must keep using the same size and runs.
float pill_width(bool paused) {
  const PillRuns runs = pill_runs(paused);
  return theme::text_size(Family::Proportional, 12, runs.dot).x +
         theme::text_size(Family::Proportional, 12, runs.label).x + 2 * theme::spacing().button_padding.x;
}

theme::Response pill(bool paused) {
  const PillRuns runs = pill_runs(paused);
  const ImVec2 ds = theme::text_size(Family::Proportional, 12, runs.dot);
  const ImVec2 ls = theme::text_size(Family::Proportional, 12, runs.label);
  theme::Button b;
  b.label = "##hf_status";  // the runs are painted below
  b.text_size = 12;
  b.min_size = ImVec2(pill_width(paused), std::max(ds.y, ls.y) + 2 * theme::spacing().button_padding.y);
  b.fill = kCardFill;
  b.stroke_color = paused ? theme::EDGE : kGreen;
  b.radius = 6;
  // The button gives the frame, the hit area and the response. Its label holds only an id, because
  // one label could not carry two colours.
  const theme::Response r = theme::add(b);
  if (ImGui::IsRectVisible(r.rect.min, r.rect.max)) {
    theme::Painter p = theme::painter();
    const ImVec2 c = r.rect.center();
    // Centres the two runs as one block: with a dot 10 wide and a label 90 wide, the dot starts 50
    // left of the centre and the label 40 left. Each run is centred vertically by its own height.
    const float x = c.x - (ds.x + ls.x) * 0.5f;
    p.text(ImVec2(x, c.y - ds.y * 0.5f), Family::Proportional, 12, runs.dot_color, runs.dot);
    p.text(ImVec2(x + ds.x, c.y - ls.y * 0.5f), Family::Proportional, 12, runs.label_color, runs.label);
  }
  if (r.hovered)
    ImGui::SetTooltip("%s", paused ? "Resume hands-free page turning (Ctrl+Shift+A)"
                                   : "Pause hands-free page turning (Ctrl+Shift+A)");
  return r;
}

void render_hands_free_overlays(app::PdfViewerApp& app, FrameEnv& env) {
  const double now = env.gui.time();
  notice_card(app, now);
  // The options bar, with its own pill, is not drawn in full screen, so this one takes its place
  // while hands-free is enabled and pages have textures. The notice card above depends on none of
  // this.
  if (app.status.windows.full_screen && app.history().config.hands_free.enabled &&
      !app.document.pages.page_textures.empty()) {
    if (compact_pill(app.audio.hands_free.is_paused())) app::toggle_hands_free_pause(app, now);
  }
}

}  // namespace client::ui::hands_free
