// The update-required window: what the version check and the installer last reported, and the
// buttons that install, retry and restart. The window only reads the state; new states replace
// its content as they arrive.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>

#include "client/actions/update_actions.h"
#include "client/theme/controls.h"
#include "client/theme/icons.h"
#include "client/theme/style.h"
#include "client/ui/panels.h"
#include "client/ui/windows/centred_column.h"
#include "client/ui/windows/shell_windows.h"

namespace client::ui {

namespace {

using platform::gui::Family;
using theme::rgb;
using S = updater::UpdateStatus;

constexpr float kContentMax = 420;
constexpr float kBarW = 300, kBarH = 12;
constexpr float kServerTextMax = 240;
constexpr theme::Color kMessage = rgb(0xFFDC96);
constexpr theme::Color kError = rgb(0xFF7878);
// Repeats the text and the 10 percent that run_installer sends first, so the window does not
// change when that report arrives. It is a namespace constant because render_update_window keeps a
// reference to it.
const S kConnecting{S::Installing{"Connecting to update server...", 10.0f}};

theme::Color text_color() { return theme::visuals().noninteractive.fg_stroke.color; }
float body() { return theme::text_style(theme::TextStyle::Body).size; }
float heading() { return theme::text_style(theme::TextStyle::Heading).size; }

// The angle follows the clock, not a frame count: 6 radians a second make one turn in about 1.05 s
// at whatever frame rate. The arc spans 4.2 radians, roughly 241 degrees, and its gap makes the
// motion visible.
void spinner(CentredColumn& col, FrameEnv& env) {
  constexpr float r = 8;
  col.centre(2 * r);
  const theme::Response box = theme::allocate(ImVec2(2 * r, 2 * r), theme::Sense::Hover);
  // Reduced to one turn in double before the narrowing, as a float would lose the fine steps once
  // the time has grown large.
  const float a = float(std::fmod(env.gui.time() * 6.0, 2 * std::numbers::pi));
  theme::Painter p = theme::painter();
  theme::arc(p, box.rect.center(), r - 1.5f, a, a + 4.2f, {2.5f, theme::BRASS});
  // A still window needs no new frames, so the spinner asks for its own next one, about 30 a
  // second while it is drawn.
  env.gui.repaint->request_after(std::chrono::milliseconds(33));
}

// Expects a fraction within 0..1, which progress_fraction ensures: 0.4 fills 120 of the 300
// points. The fill's width is not limited here.
void progress_bar(CentredColumn& col, float fraction) {
  col.centre(kBarW);
  const theme::Response r = theme::allocate(ImVec2(kBarW, kBarH), theme::Sense::Hover, "##update_progress");
  theme::Painter p = theme::painter();
  p.rect_filled(r.rect, kBarH / 2, theme::visuals().extreme_bg);
  if (fraction > 0)
    p.rect_filled(theme::Rect{r.rect.min, ImVec2(r.rect.min.x + kBarW * fraction, r.rect.max.y)}, kBarH / 2,
                  theme::BRASS);
}

// A text from the server: at most 240 high, scrolling beyond that, so a long one cannot push the
// buttons off the screen.
void server_text(CentredColumn& col, const char* id, std::string_view s, theme::Color color, float size = body()) {
  ImFont* f = theme::font(Family::Proportional, size, s);
  const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, kContentMax, s.data(), s.data() + s.size());
  if (ts.y <= kServerTextMax) {
    col.text(s, size, color, kContentMax);
    return;
  }
  // The scroll bar's width is added to the text's, so the bar does not take its room from the
  // text.
  const float w = ts.x + ImGui::GetStyle().ScrollbarSize;
  col.centre(w);
  if (ImGui::BeginChild(id, ImVec2(w, kServerTextMax), false, ImGuiWindowFlags_NoBackground))
    theme::label(s, size, color);
  // ImGui wants EndChild after every BeginChild, even one that returned false.
  ImGui::EndChild();
}

theme::Button action_button(const char* label, bool white_16) {
  theme::Button b = theme::plain_button(label);
  if (white_16) {
    b.text_size = 16;
    b.text_color = theme::WHITE;
  }
  return b;
}

void content(app::PdfViewerApp& app, FrameEnv& env, CentredColumn& col, const S& shown) {
  const float wrap = kContentMax;
  // Each state is a type of its own, and if constexpr compiles a branch only for the type that has
  // its fields. A state added without a branch here would still compile and show no content.
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, S::Idle>) {
          col.text("No update required or check completed.", body(), text_color(), wrap);
        } else if constexpr (std::is_same_v<V, S::Checking>) {
          spinner(col, env);
          theme::add_space(8);
          col.text("Checking version compatibility with room server...", body(), text_color(), wrap);
        } else if constexpr (std::is_same_v<V, S::UpToDate>) {
          server_text(col, "##version", "Latest version: v" + v.version + ". You are up to date.", text_color());
        } else if constexpr (std::is_same_v<V, S::UpdateAvailable>) {
          server_text(col, "##version", "Update Available: v" + v.version, text_color(), heading());
          theme::add_space(10);
          server_text(col, "##message", v.message, kMessage);
          theme::add_space(10);
          col.text("To maintain real-time CRDT synchronization across devices, your desktop app must be updated "
                   "before connecting to a remote room. Local PDF editing remains accessible.",
                   body(), text_color(), wrap);
          theme::add_space(15);
          if (col.button(action_button("\u2B07 Update Now##update_now", true)).clicked)
            app::start_self_update(app, v.download_url);
        } else if constexpr (std::is_same_v<V, S::Installing>) {
          spinner(col, env);
          theme::add_space(8);
          server_text(col, "##message", v.message, text_color());
          theme::add_space(6);
          progress_bar(col, progress_fraction(v.progress));
        } else if constexpr (std::is_same_v<V, S::Installed>) {
          col.text("\u2705 Update Installed Successfully!", heading(), text_color(), wrap);
          theme::add_space(10);
          col.text("Cantelior is ready with the latest protocol enhancements. Please restart to join collaborative "
                   "rooms.",
                   body(), text_color(), wrap);
          theme::add_space(15);
          // The && keeps the order: the restart is tried only on a click, and the application is
          // asked to close only if that call returned true. Otherwise the window stays and the
          // button can be pressed again.
          if (col.button(action_button("\U0001F504 Restart Now##update_restart", true)).clicked &&
              app::restart_into_new_version(app))
            env.gui.requests.close = true;
        } else if constexpr (std::is_same_v<V, S::Failed>) {
          col.text("\u26A0\uFE0F Update Failed", heading(), text_color(), wrap);
          theme::add_space(10);
          server_text(col, "##error", v.text, kError);
          theme::add_space(10);
          col.text("You can manually download the latest release from " + std::string(kWebsiteHost) + ".", body(),
                   text_color(), wrap);
          theme::add_space(15);
          // No address is passed, as this branch has only an error text to read. run_installer
          // looks one up in the manifest when it is given none.
          if (col.button(action_button("Retry Update##update_retry", false)).clicked)
            app::start_self_update(app, std::nullopt);
        }
      },
      shown.value);
}

}  // namespace

float progress_fraction(float percent) {
  // std::clamp lets NaN through, since every comparison with it is false, so it is caught first.
  // 150 gives 1 and -5 gives 0.
  if (std::isnan(percent)) return 0;
  return std::clamp(percent / 100.0f, 0.0f, 1.0f);
}

void render_update_window(app::PdfViewerApp& app, FrameEnv& env) {
  // A reference, since ImGui clears the flag through the pointer given to Begin when the title
  // bar's close button is clicked.
  bool& open = app.status.windows.update_required_open;
  if (!open) return;
  const auto& u = app.updates;
  // From the click on, a started installation shows as under way until its first report.
  const S& shown = u.install_running && !u.current.is<S::Installing>() ? kConnecting : u.current;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // Set on every frame with the pivot at the window's middle, so the window stays centred while
  // its content changes its size.
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin(kUpdateTitle, &open, flags)) {
    // Lives inside this block so that its destructor runs before End, while the window is still
    // the current one.
    CentredColumn col("update");
    content(app, env, col, shown);
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    keep_status_message_clear_of(theme::Rect{pos, ImVec2(pos.x + size.x, pos.y + size.y)});
  }
  // End is due even when Begin returned false.
  ImGui::End();
}

}  // namespace client::ui
