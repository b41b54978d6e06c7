// Voice clips and hands-free through a sandboxed application object: a recorded take lands in
// "audios_map" and plays for as long as it was recorded; the camera switch starts no thread; the
// gesture settings are saved and reach the hub.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "client/app/markup_ops.h"
#include "client/app/pdf_viewer_app.h"
#include "client/audio/player.h"
#include "client/audio/recorder.h"
#include "client/hands_free/settings.h"
#include "client/history/history_manager.h"
#include "client/sidecar/sidecar_state.h"
#include "shared/sys/clock.h"

namespace {

using namespace std::chrono_literals;
namespace ca = client::app;
namespace gs = shared::gesture;

struct AppAudio : ::testing::Test {
  void SetUp() override {
    clock = std::make_shared<shared::sys::FakeClock>();
    auto s = ca::AppSession::fresh();
    s.remove_folder = true;
    s.user_name = "ana";
    s.clock = clock;
    app = ca::PdfViewerApp::with_session(std::move(s));
  }
  std::shared_ptr<shared::sys::FakeClock> clock;
  std::unique_ptr<ca::PdfViewerApp> app;
};

TEST_F(AppAudio, ThreeSecondTakeBecomesAClipThatPlaysThreeSeconds) {
  ASSERT_EQ(app->audio.mode, 1);
  app->markup.recording = client::audio::AudioRecorder::start_with(app->audio.mode, clock);
  ASSERT_TRUE(app->markup.recording->is_active());
  app->markup.pending_clip = ca::PagePlace{2, {0.25f, 0.75f}};
  clock->advance(3s);
  ASSERT_TRUE(ca::commit_active_audio(*app));
  EXPECT_FALSE(app->markup.recording);

  auto snap = client::sidecar::SidecarState::from_doc(app->doc());
  ASSERT_EQ(snap.audios.size(), 1u);
  const auto& clip = snap.audios.begin()->second;
  EXPECT_EQ(clip.author, "ana");
  EXPECT_EQ(clip.page_index, 2);
  EXPECT_EQ(clip.wav_bytes.size(), 96'044u);  // 44 + 3 s × 16 kHz × 2 bytes
  auto player = client::audio::AudioPlayer::start_with(app->audio.mode, clip.wav_bytes, clip.id);
  ASSERT_TRUE(player) << player.error();
  EXPECT_FLOAT_EQ((*player)->duration_secs(), 3.0f);
  // Audio clips are not undo steps.
  EXPECT_FALSE(app->undo());
}

TEST_F(AppAudio, CameraSwitchStartsNoThreadInASandbox) {
  auto& hf = app->audio.hands_free;
  int repaints = 0;
  hf.sync_camera(true, [&] { ++repaints; });
  EXPECT_TRUE(hf.is_camera_running());  // a handle, but the sandbox's launcher ran nothing
  hf.sync_camera(false, [&] { ++repaints; });
  EXPECT_FALSE(hf.is_camera_running());
}

TEST_F(AppAudio, GestureSettingsAreSavedAndReachTheHub) {
  auto& hub = app->audio.hands_free.hub();
  auto threshold = [&] {
    hub.feed({0.1f, 0.1f, 0.1f, 0.1f, 0.0f}, std::chrono::steady_clock::now());
    return hub.levels().blink_threshold;
  };
  const float before = threshold();
  gs::GestureConfig config;
  config.sensitivity.long_blink = gs::GestureSensitivity::Maximum;
  config.mapping.scroll_percent = 0.5f;
  client::hands_free::set_hands_free_config(*app, config);
  EXPECT_EQ(app->history().config.hands_free.config, config);
  EXPECT_NE(threshold(), before);
  app->history().flush();
  auto reread = client::history::HistoryManager::at(app->history().path());
  EXPECT_EQ(reread.config.hands_free.config, config);
  EXPECT_FALSE(reread.config.hands_free.enabled);
}

}  // namespace
