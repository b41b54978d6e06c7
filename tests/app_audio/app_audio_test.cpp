// Voice clips and hands-free through a sandboxed application object: a recorded take lands in
// "audios_map" and plays for as long as it was recorded; the camera switch starts no thread; the
// gesture settings are saved and reach the hub.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "client/app/hands_free_frame.h"
#include "client/app/markup_ops.h"
#include "client/app/pdf_viewer_app.h"
#include "client/audio/player.h"
#include "client/audio/recorder.h"
#include "client/actions/hands_free_settings.h"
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

// The frame keeps the camera running exactly while hands-free is on and page images show.
TEST_F(AppAudio, HandsFreeFrameFollowsTheSwitchPagesAndWorkspace) {
  auto& hf = app->audio.hands_free;
  auto& pages = app->document.pages.page_textures;
  struct Case {
    bool enabled, has_pages, workspace, running;
  };
  for (auto c : {Case{true, true, true, true}, Case{false, true, true, false}, Case{true, false, true, false},
                 Case{true, true, false, false}, Case{true, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.enabled << c.has_pages << c.workspace);
    app->history().config.hands_free.enabled = c.enabled;
    pages.assign(c.has_pages ? 1 : 0, 7);
    app->status.windows.preferences_open = true;
    ca::hands_free_frame(*app, c.workspace, 1.0);
    EXPECT_EQ(hf.is_camera_running(), c.running);
    EXPECT_EQ(app->status.windows.preferences_open, c.workspace);  // closed with the workspace
  }
}

TEST_F(AppAudio, ACameraErrorTurnsHandsFreeOffAndNoticesFade) {
  auto& hf = app->audio.hands_free;
  std::vector<std::chrono::milliseconds> repaints;
  app->services().repaint_after = [&](std::chrono::milliseconds d) { repaints.push_back(d); };
  app->history().config.hands_free.enabled = true;
  app->document.pages.page_textures.assign(1, 7);
  ca::hands_free_frame(*app, true, 1.0);
  ASSERT_TRUE(hf.is_camera_running());

  // The live preview of the preferences window repaints every 100 ms while the camera runs.
  app->status.windows.preferences_open = true;
  repaints.clear();
  ca::hands_free_frame(*app, true, 1.0);
  EXPECT_EQ(repaints, std::vector<std::chrono::milliseconds>{100ms});
  app->status.windows.preferences_open = false;

  hf.hub().fail("The camera stopped: gone");
  ca::hands_free_frame(*app, true, 2.0);
  EXPECT_FALSE(hf.is_camera_running());
  EXPECT_FALSE(app->history().config.hands_free.enabled);
  ASSERT_TRUE(app->status.status);
  EXPECT_EQ(app->status.status->text, "Hands-free page turning is off. The camera stopped: gone");
  ca::hands_free_frame(*app, true, 2.1);
  EXPECT_FALSE(hf.is_camera_running());  // stays off

  // Off: the shortcut's notice says so, repaints while at most 0.5 s old, then goes.
  repaints.clear();
  ca::toggle_hands_free_pause(*app, 3.0);
  ASSERT_TRUE(hf.notice());
  EXPECT_STREQ(hf.notice()->text, client::hands_free::kNoticeOff);
  repaints.clear();
  ca::hands_free_frame(*app, true, 3.5);
  EXPECT_EQ(repaints.size(), 1u);
  EXPECT_TRUE(hf.notice());
  repaints.clear();
  ca::hands_free_frame(*app, true, 3.51);
  EXPECT_TRUE(repaints.empty());
  EXPECT_FALSE(hf.notice());
  // A clock that went back counts as age 0.
  app->history().config.hands_free.enabled = true;
  ca::toggle_hands_free_pause(*app, 5.0);
  EXPECT_STREQ(hf.notice()->text, client::hands_free::kNoticePaused);
  ca::hands_free_frame(*app, true, 4.0);
  EXPECT_TRUE(hf.notice());
}

}  // namespace
