/*
 * Runs the audio part of a frame: it ends a recording that has reached its limit, then draws the
 * recorder window and the player window. Each window exists just as long as its state does: the
 * recording held in the markup state, or the player held in the app's audio state. Both windows
 * ask for another frame while they show, since their contents move without input. Every way a
 * recording ends here also passes the turn on from the Audio tool, and a commit reports its change
 * through the frame context.
 */
#include "client/ui/audio/audio_windows.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "client/app/markup_ops.h"
#include "client/audio/player.h"
#include "client/audio/recorder.h"
#include "client/theme/controls.h"
#include "client/theme/painter.h"
#include "client/theme/style.h"
#include "client/ui/windows/centred_column.h"
#include "client/tools/string_tools.h"
#include "shared/audio_limits/audio_limits.h"

namespace client::ui::audio {

namespace {

using theme::rgb;
using theme::rgba;
using tools::ToolType;

// Both windows are placed anew each frame, so they can't be moved and their positions are not
// saved.
constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;

theme::Color text_color() { return theme::visuals().noninteractive.fg_stroke.color; }

theme::Button sized_button(std::string_view label, float size = 14) {
  theme::Button b = theme::plain_button(label);
  b.text_size = size;
  return b;
}

// The recording has ended (stopped, limited or closed): the Audio tool's turn is over.
void end_recording_turn(app::PdfViewerApp& app) {
  app::markup(app).pending_clip.reset();
  // If finish_magic_pen returns false, nothing else has settled the next tool, so it falls back to
  // Mover.
  if (!app::finish_magic_pen(app, ToolType::Audio, std::nullopt)) app.current_tool = ToolType::Mover;
}

// Draws the samples as vertical strokes mirrored about the middle, 300 / 120 = 2.5 units apart. A
// sample of 0.5 gives h = 0.5 * 80 * 0.5 = 20, a stroke 40 high; silence still gives h = 1, so a
// thin line stays visible. The 120 asked for and the 120 in the spacing must change together.
void level_meter(CentredColumn& col, client::audio::AudioRecorder& rec) {
  col.centre(kMeterWidth);
  const theme::Response r = theme::allocate(ImVec2(kMeterWidth, kMeterHeight), theme::Sense::Hover, "##level");
  theme::Painter p = theme::painter();
  p.rect_filled(r.rect, 4, rgba(0, 0, 0, 20));
  const float mid = r.rect.min.y + kMeterHeight * 0.5f;
  const auto wave = rec.get_waveline(120);
  for (size_t i = 0; i < wave.size(); ++i) {
    const float x = r.rect.min.x + float(i) * (kMeterWidth / 120.0f);
    const float h = std::max(wave[i] * kMeterHeight * 0.5f, 1.0f);
    p.line_segment(ImVec2(x, mid - h), ImVec2(x, mid + h), {2, rgb(0xFF6464)});
  }
}

void recorder_window(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& f) {
  auto& m = app::markup(app);
  if (!m.recording) return;
  env.gui.repaint->request();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (ImGui::Begin(kRecorderTitle, nullptr, kFlags)) {
    CentredColumn col("recorder");
    const auto text = [&](std::string_view s, float size, theme::Color c) { col.text(s, size, c); };
    const auto button = [&](std::string_view label) { return col.button(sized_button(label)).clicked; };
    auto& rec = *m.recording;
    if (rec.is_active()) {
      if (const auto& name = rec.device_name()) text("Recording from: " + *name, 14, text_color());
      const float secs = rec.elapsed_secs();
      text("\u23F1 " + shared::audio_limits::countdown_label(secs), 14,
           shared::audio_limits::is_in_warning_band(secs) ? rgb(0xD66A54) : text_color());
      theme::add_space(8);
      level_meter(col, rec);
      // The first two seconds pass without a warning, so a recording that has just begun is not
      // called silent.
      if (secs > 2.0f && !rec.has_signal()) {
        theme::add_space(8);
        text("\u26A0\uFE0F No audio signal detected.", 14, rgb(0xFFB432));
        text("Check that your microphone is not muted and that", 12, text_color());
        text("the correct input device is selected in system settings.", 12, text_color());
      }
      theme::add_space(15);
      if (button("\u23F9\uFE0F Stop & Save Pin")) {
        // The commit stands left of the || so that it runs even when the frame is already marked
        // as changed.
        f.changed = app::commit_active_audio(app) || f.changed;
        end_recording_turn(app);
      }
    } else {
      text("\u26A0\uFE0F No input audio device found.", 14, rgb(0xFF5050));
      text("Please check your system audio settings and ensure a", 12, text_color());
      text("microphone is connected and enabled.", 12, text_color());
      theme::add_space(10);
      if (button("Close")) {
        // rec refers to the object released here, so nothing below may use it.
        m.recording.reset();
        end_recording_turn(app);
      }
    }
  }
  // ImGui wants End after every Begin, even one that returned false.
  ImGui::End();
}

theme::Button icon_button_of(const char* icon, const char* id) { return sized_button(std::string(icon) + id, 14); }

bool icon_button(const char* icon, const char* id, const char* tip) {
  const bool clicked = theme::add(icon_button_of(icon, id)).clicked;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
  return clicked;
}

void player_window(app::PdfViewerApp& app, FrameEnv& env) {
  auto& player = app.audio.player;
  if (!player) return;
  env.gui.repaint->request();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y - 50), ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  ImGui::SetNextWindowSize(ImVec2(kPlayerWidth, 0), ImGuiCond_Always);
  // ImGui takes the window's identity from the part after ###, so another author's name changes
  // the title but not the window.
  const std::string title = "\U0001F50A Playing audio by " + player->author() + "###audio_player";
  bool close = false;
  const ImGuiWindowFlags flags = (kFlags & ~ImGuiWindowFlags_AlwaysAutoResize);
  if (ImGui::Begin(title.c_str(), nullptr, flags)) {
    CentredColumn col("player", kPlayerWidth);
    const auto text = [&](std::string_view s, float size, theme::Color c) { col.text(s, size, c); };
    // Read once, before the slider and buttons can act, so the icon, tooltip and finished line
    // agree within the frame.
    const bool done = player->is_done();
    theme::add_space(2);
    float fraction = player->progress();
    ImGui::SetNextItemWidth(-1);
    // True just when the user moves the slider, so showing the progress does not itself seek.
    if (ImGui::SliderFloat("##audio_progress", &fraction, 0.0f, 1.0f, "") && player) player->seek(fraction);
    text(client::audio::format_duration(player->current_secs()) + " / " +
             client::audio::format_duration(player->duration_secs()),
         12, text_color());
    theme::add_space(2);
    const bool resting = player->is_paused() || done;
    const char* play = resting ? "\u25B6" : "\u23F8";
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // The row is centred as a whole, so its width is summed first: three buttons and the two gaps
    // SameLine leaves.
    col.centre(button_width(icon_button_of(play, "##audio_play")) + button_width(icon_button_of("\u23F9", "##audio_stop")) +
               button_width(icon_button_of("\u2716", "##audio_close")) + 2 * gap);
    if (icon_button(resting ? "\u25B6" : "\u23F8", "##audio_play", resting ? "Play" : "Pause")) player->toggle_play_pause();
    ImGui::SameLine();
    if (icon_button("\u23F9", "##audio_stop", "Stop")) player->stop();
    ImGui::SameLine();
    if (icon_button("\u2716", "##audio_close", "Close")) close = true;
    if (done) text("\u2705 Finished", 11, text_color());
  }
  ImGui::End();
  // Released only after End, because the lines after the close button still belong to a frame that
  // uses the player.
  if (close) player.reset();
}

}  // namespace

void audio_phase(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& f) {
  // 1. The recording limit.
  auto& m = app::markup(app);
  if (m.recording && m.recording->should_auto_stop()) {
    f.changed = app::commit_active_audio(app) || f.changed;
    end_recording_turn(app);
  }
  // 2–3.
  recorder_window(app, env, f);
  player_window(app, env);
}

}  // namespace client::ui::audio
