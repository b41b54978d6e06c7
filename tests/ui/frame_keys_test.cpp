#include <gtest/gtest.h>

#include "client/actions/documents.h"
#include "client/ui/app_shell.h"
#include "client/ui/frame.h"
#include "client/ui/panels.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace {

using namespace std::chrono_literals;
using harness::FrameHarness;
using platform::gui::Key;
using platform::gui::Mods;

struct Rig {
  FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell;
  Rig() {
    shell = harness::sandboxed_shell(h);
  }
  client::app::PdfViewerApp& app() { return shell->app(); }
  void document() { app().mode.value = client::app::AppMode::LocalDocument{}; }
  void frame() { h.frame(*shell); }
};

// Tool letters: P arms and disarms, Shift+P and Ctrl+P do nothing, nothing while input is blocked
// or in a read-only room.
TEST(FrameKeys, ToolLetters) {
  Rig r;
  r.document();
  using T = client::tools::ToolType;
  auto& armed = r.app().current_tool;
  armed = T::None;
  r.h.tap(Key::P);
  r.frame();
  EXPECT_EQ(armed, T::Pencil);
  r.h.tap(Key::P);
  r.frame();
  EXPECT_EQ(armed, T::None);
  r.h.tap(Key::P, {.shift = true});
  r.frame();
  EXPECT_EQ(armed, T::None);
  r.h.tap(Key::G);
  r.frame();
  EXPECT_EQ(armed, T::Fretboard);
  r.app().status.windows.preferences_open = true;  // input blocked
  r.h.tap(Key::V);
  r.frame();
  EXPECT_EQ(armed, T::Fretboard);
  r.app().status.windows.preferences_open = false;
  r.app().read_only = true;
  r.h.tap(Key::V);
  r.frame();
  EXPECT_EQ(armed, T::Fretboard);
}

// F11 with Shift or Alt toggles full screen and asks the shell; Ctrl+F11 does not. Escape leaves it.
TEST(FrameKeys, FullScreenAndEscape) {
  Rig r;
  r.document();
  struct Case {
    Mods mods;
    bool toggles;
  };
  for (const Case c : {Case{{}, true}, Case{{.shift = true}, true}, Case{{.alt = true}, true}, Case{{.ctrl = true}, false}}) {
    const bool before = r.app().status.windows.full_screen;
    r.h.ctx().requests.fullscreen.reset();
    r.h.tap(Key::F11, c.mods);
    r.frame();
    EXPECT_EQ(r.app().status.windows.full_screen != before, c.toggles);
    EXPECT_EQ(r.h.ctx().requests.fullscreen.has_value(), c.toggles);
  }
  r.app().status.windows.full_screen = true;
  r.app().share.room_window_open = true;
  r.h.tap(Key::Escape);
  r.frame();
  EXPECT_FALSE(r.app().share.room_window_open);
  EXPECT_TRUE(r.app().status.windows.full_screen);
  r.h.ctx().requests.fullscreen.reset();
  r.h.tap(Key::Escape);
  r.frame();
  EXPECT_FALSE(r.app().status.windows.full_screen);
  EXPECT_EQ(r.h.ctx().requests.fullscreen, std::optional<bool>(false));
}

// Zoom keys and Ctrl-scroll: 0.05 points does nothing, 0.2 zooms; clamps; Ctrl+0 gives 1; the
// keys work while input is blocked.
TEST(FrameKeys, Zoom) {
  Rig r;
  r.document();
  auto& z = r.app().zoom;
  z = 1.0f;
  r.h.scroll(0.05f, {.ctrl = true});
  r.frame();
  EXPECT_FLOAT_EQ(z, 1.0f);
  r.h.scroll(0.2f, {.ctrl = true});
  r.frame();
  EXPECT_FLOAT_EQ(z, 1.1f);
  r.h.scroll(-0.2f, {.ctrl = true});
  r.frame();
  EXPECT_FLOAT_EQ(z, 1.1f * 0.9f);
  r.app().status.windows.preferences_open = true;
  z = 4.5f;
  r.h.tap(Key::Equal, {.ctrl = true});
  r.frame();
  EXPECT_FLOAT_EQ(z, 5.0f);
  z = 0.3f;
  r.h.tap(Key::Minus, {.ctrl = true});
  r.frame();
  EXPECT_FLOAT_EQ(z, 0.25f);
  r.h.tap(Key::Num0, {.ctrl = true});
  r.frame();
  EXPECT_FLOAT_EQ(z, 1.0f);
}

// Ctrl+Q asks the shell to close; Ctrl+M flips the comments panel even while input is blocked.
TEST(FrameKeys, QuitAndCommentsPanel) {
  Rig r;
  r.app().status.windows.preferences_open = true;
  r.h.tap(Key::M, {.ctrl = true});
  r.frame();
  EXPECT_TRUE(r.app().status.comments.show_comments_panel);
  r.h.tap(Key::Q, {.ctrl = true});
  r.frame();
  EXPECT_TRUE(r.h.ctx().requests.close);
}

// The home screen is the panel fill #201C18; a document's board is (20, 18, 16); a status message
// paints its frame with its top-left corner at (cx, cy − 100) and white text.
TEST(FrameKeys, HomeBoardAndToast) {
  Rig r;
  r.frame();
  EXPECT_EQ(r.h.color_at(ImVec2(20, 20)), client::theme::PANEL_FILL.packed());
  client::app::toast(r.app(), "Hello");
  r.frame();
  auto t = r.h.texts("Hello");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->color, client::theme::WHITE);
  EXPECT_EQ(t[0]->size, 16);
  EXPECT_FLOAT_EQ(t[0]->center.x, 640 + 6);
  EXPECT_FLOAT_EQ(t[0]->center.y, 400 - 100 + 6);
  r.h.clock().advance(3000ms);
  r.frame();
  EXPECT_TRUE(r.h.texts("Hello").empty());
  r.document();
  r.frame();
  EXPECT_EQ(r.h.color_at(ImVec2(20, 400)), client::theme::BOARD_FILL.packed());  // between the bars
}

// The room's connection notice shows while the handle says not connected, under the bars, asks
// for a frame in 500 ms, and goes once the connection is back.
TEST(FrameKeys, DisconnectedRoomBanner) {
  Rig r;
  r.app().mode.value = client::app::AppMode::Room{"AB12", std::nullopt};
  r.frame();
  EXPECT_TRUE(r.h.texts(client::ui::kDisconnectedNotice).empty());  // no handle: not a connection yet
  r.app().room_sync.handle = client::sync::NetHandle{};
  r.frame();
  auto t = r.h.texts(client::ui::kDisconnectedNotice);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->size, 14);
  EXPECT_EQ(t[0]->color, client::theme::rgb(0xFFDCDC));
  EXPECT_FLOAT_EQ(t[0]->center.x, 640 - 130 + 6);
  const float top = r.app().toolbars.top_bars_height + 8;
  EXPECT_FLOAT_EQ(t[0]->center.y, top + 6);
  EXPECT_EQ(r.h.color_at(ImVec2(640 - 130 + 3, top + 12)), client::theme::rgb(0x5A2828).packed());
  EXPECT_TRUE(r.h.repaint_requested());
  r.app().room_sync.handle->connected_flag().store(true);
  r.frame();
  EXPECT_TRUE(r.h.texts(client::ui::kDisconnectedNotice).empty());
}

}  // namespace
