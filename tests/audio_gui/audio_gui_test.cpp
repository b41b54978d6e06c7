// The audio phase through the headless frame harness: the recorder window (countdown, level line,
// warning colour, stop, the 30-second limit, no device) and the player window (times, controls,
// finished, close), on the fake clock with synthetic audio.
#include <gtest/gtest.h>

#include "client/app/markup_ops.h"
#include "client/audio/player.h"
#include "client/audio/recorder.h"
#include "client/sidecar/sidecar_state.h"
#include "client/ui/app_shell.h"
#include "client/ui/audio/audio_windows.h"
#include "client/ui/page_sink.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace {

using namespace std::chrono_literals;
using harness::FrameHarness;
namespace ca = client::app;
using client::tools::ToolType;

struct Rig {
  FrameHarness h;
  std::unique_ptr<ca::PdfViewerApp> app_;
  std::unique_ptr<client::ui::GuiPageSink> sink;
  bool changed = false;  // the frame's changed flag, ORed over the frames run
  Rig() {
    app_ = harness::sandboxed_app(h, "ana");
    app_->account.bootstrapped = true;
    app_->mode.value = ca::AppMode::LocalDocument{};
    sink = std::make_unique<client::ui::GuiPageSink>(*app_, h.textures());
  }
  ca::PdfViewerApp& app() { return *app_; }
  void frames(int n = 1, std::chrono::milliseconds step = 16ms) {
    for (int i = 0; i < n; ++i) {
      h.frame(
          [&] {
            client::ui::FrameEnv env{h.ctx(), *sink};
            auto f = client::ui::frame_prologue(*app_, env);
            if (!f) return;
            client::ui::audio::audio_phase(*app_, env, *f);
            changed = changed || f->changed;
          },
          step);
    }
  }
  const client::theme::RecordedShape* text(std::string_view s) const {
    for (auto* t : h.texts(s))
      if (t->text == s) return t;
    return nullptr;
  }
  void click_text(std::string_view s) {
    const auto* t = text(s);
    ASSERT_TRUE(t) << s;
    const ImVec2 c = t->rect.center();
    h.click(c.x, c.y);
    frames(4);
  }
  void record(uint8_t mode) {
    app().current_tool = ToolType::Audio;
    app().markup.recording = client::audio::AudioRecorder::start_with(mode, h.clock_ptr());
    app().markup.pending_clip = ca::PagePlace{1, {0.5f, 0.5f}};
  }
  std::vector<shared::model::AudioData> clips() const {
    std::vector<shared::model::AudioData> out;
    for (auto& [_, c] : client::sidecar::SidecarState::from_doc(app_->doc()).audios) out.push_back(c);
    return out;
  }
};

TEST(AudioWindows, RecorderCountsDownDrawsTheLevelLineAndStopSavesThePin) {
  Rig r;
  r.record(1);
  r.frames(2);
  ASSERT_TRUE(r.text("\u23F1 00:00 / 00:30"));
  EXPECT_TRUE(r.h.repaint_requested());
  r.frames(1, 3000ms);
  ASSERT_TRUE(r.text("\u23F1 00:03 / 00:30"));
  EXPECT_NE(r.text("\u23F1 00:03 / 00:30")->color, client::theme::rgb(0xD66A54));
  EXPECT_FALSE(r.text("\u26A0\uFE0F No audio signal detected."));  // the synthetic tone is sound
  // 120 level segments, 2 points wide, in the meter's colour, inside a 300 × 80 area.
  int segments = 0;
  for (const auto& s : r.h.shapes())
    if (s.kind == client::theme::RecordedShape::Kind::Segment && s.width == 2 && s.color == client::theme::rgb(0xFF6464))
      ++segments;
  EXPECT_EQ(segments, 120);
  // One centred column: the countdown, the meter and the button share their centre.
  const float mid = r.text("\u23F1 00:03 / 00:30")->rect.center().x;
  EXPECT_NEAR(r.text("\u23F9\uFE0F Stop & Save Pin")->rect.center().x, mid, 1);
  for (const auto& s : r.h.shapes())
    if (s.kind == client::theme::RecordedShape::Kind::RectFill && s.rect.width() == 300)
      EXPECT_NEAR(s.rect.center().x, mid, 1);
  r.click_text("\u23F9\uFE0F Stop & Save Pin");
  EXPECT_FALSE(r.app().markup.recording);
  EXPECT_FALSE(r.app().markup.pending_clip);
  EXPECT_TRUE(r.changed);
  auto clips = r.clips();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].page_index, 1);
  EXPECT_GE(clips[0].wav_bytes.size(), 96'044u);  // three seconds and the frames of the click
  EXPECT_NE(r.app().current_tool, ToolType::Audio);
  EXPECT_FALSE(r.text("\u23F9\uFE0F Stop & Save Pin"));
}

TEST(AudioWindows, TheLimitCommitsAtThirtySecondsAfterTheWarningBand) {
  Rig r;
  r.record(1);
  r.frames(1);
  r.frames(1, 25'000ms);
  const auto* label = r.text("\u23F1 00:25 / 00:30");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->color, client::theme::rgb(0xD66A54));
  r.frames(1, 4'900ms);
  EXPECT_TRUE(r.app().markup.recording);
  r.frames(1, 100ms);
  EXPECT_FALSE(r.app().markup.recording);
  auto clips = r.clips();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].wav_bytes.size(), 44u + 30u * 16'000u * 2u);
  EXPECT_TRUE(r.changed);
}

TEST(AudioWindows, WithoutADeviceTheWindowSaysSoAndCloseDropsTheRecording) {
  Rig r;
  r.record(7);  // no mode: an inactive recorder
  r.frames(2);
  EXPECT_TRUE(r.text("\u26A0\uFE0F No input audio device found."));
  EXPECT_TRUE(r.text("microphone is connected and enabled."));
  r.click_text("Close");
  EXPECT_FALSE(r.app().markup.recording);
  EXPECT_FALSE(r.app().markup.pending_clip);
  EXPECT_TRUE(r.clips().empty());
  EXPECT_FALSE(r.changed);
}

TEST(AudioWindows, PlayerShowsTimesPausesFinishesAndCloses) {
  Rig r;
  r.record(1);
  r.frames(1);
  r.frames(1, 3000ms);
  ASSERT_TRUE(ca::commit_active_audio(r.app()));
  auto clip = r.clips().at(0);
  auto player = client::audio::AudioPlayer::start_with(1, clip.wav_bytes, "ben", r.h.clock_ptr());
  ASSERT_TRUE(player) << player.error();
  r.app().audio.player = std::move(*player);
  r.frames(2);
  EXPECT_TRUE(r.text("0:00 / 0:03"));
  EXPECT_TRUE(r.text("\u23F8"));  // playing: the pause button
  r.frames(1, 1500ms);
  EXPECT_TRUE(r.text("0:01 / 0:03"));
  r.click_text("\u23F8");
  EXPECT_TRUE(r.app().audio.player->is_paused());
  const float at = r.app().audio.player->current_secs();
  r.frames(1, 5000ms);
  EXPECT_FLOAT_EQ(r.app().audio.player->current_secs(), at);
  EXPECT_TRUE(r.text("\u25B6"));
  r.click_text("\u25B6");
  r.frames(1, 3000ms);
  r.frames(1);
  EXPECT_TRUE(r.app().audio.player->is_done());
  EXPECT_TRUE(r.text("\u2705 Finished"));
  EXPECT_TRUE(r.text("0:03 / 0:03"));
  // Centred in the 260-wide window at the bottom centre: the times, the finished line and the
  // row of the three buttons (its middle one, stop, at the centre).
  for (const char* t : {"0:03 / 0:03", "\u2705 Finished"}) EXPECT_NEAR(r.text(t)->rect.center().x, 640, 2) << t;
  EXPECT_NEAR((r.text("\u25B6")->rect.center().x + r.text("\u2716")->rect.center().x) / 2, 640, 4);
  r.click_text("\u2716");
  EXPECT_FALSE(r.app().audio.player);
  EXPECT_FALSE(r.text("\u2705 Finished"));
}

}  // namespace
