// A follower joining a presenting room, end to end: two application shells on harness frames of
// their own, in one room on the Node relay. The presenter stands zoomed on page 300; the follower's
// first frame that shows pages is at the presenter's page and zoom, with no place sent its pages
// wait a second at most, and the page goes from its first image to sharp with no blank between.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "client/actions/documents.h"
#include "client/actions/presenter_role.h"
#include "client/pdf/stream.h"
#include "client/sync/room_sync.h"
#include "client/ui/app_shell.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"
#include "tests/net/relay_peer.h"
#include "tests/pdf/fixtures.h"

namespace {

using namespace std::chrono_literals;
using harness::FrameHarness;
using net_test::RelayPeer;

constexpr float kZoom = 2.99f;
constexpr size_t kPage = 299;

struct Member {
  FrameHarness h{800, 600};
  std::unique_ptr<client::ui::AppShell> shell;
  Member(const std::string& name, const RelayPeer& relay) {
    shell = harness::sandboxed_shell(h, name);
    app().room_sync.relay_url = relay.url();
    app().mode.value = client::app::AppMode::LocalDocument{};
  }
  client::app::PdfViewerApp& app() { return shell->app(); }
  void frame(std::chrono::milliseconds step) { h.frame(*shell, step); }
  ImGuiWindow* column() const {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) return w;
    return nullptr;
  }
  // Whether the last frame drew the board's column of pages.
  bool shows_pages() const {
    const ImGuiWindow* w = column();
    const ImDrawData* dd = h.draw_data();
    if (!w || !dd || app_pages() == 0) return false;
    for (int i = 0; i < dd->CmdListsCount; ++i)
      if (dd->CmdLists[i] == w->DrawList && !w->DrawList->VtxBuffer.empty()) return true;
    return false;
  }
  size_t app_pages() const { return shell->app().document.page_rects.size(); }
  // The page at the middle of the board's view in the last frame, and the point there as page
  // fractions.
  std::optional<std::pair<size_t, ImVec2>> place() const {
    const ImGuiWindow* w = column();
    if (!w) return std::nullopt;
    const ImVec2 c = w->InnerClipRect.GetCenter();
    const auto& rects = shell->app().document.page_rects;
    for (size_t i = 0; i < rects.size(); ++i)
      if (rects[i][1] <= c.y && c.y < rects[i][3])
        return std::pair{i, ImVec2((c.x - rects[i][0]) / (rects[i][2] - rects[i][0]),
                                   (c.y - rects[i][1]) / (rects[i][3] - rects[i][1]))};
    return std::nullopt;
  }
};

struct Room {
  RelayPeer relay;
  Member anna{"anna", relay};
  Member ben{"ben", relay};
  std::vector<uint8_t> score = fixtures::pages_pdf(400);
  Room() {
    for (const char* n : {"anna", "ben"}) relay.cmd({{"cmd", "token"}, {"token", std::string(n) + "-token"}, {"name", n}});
  }
  // The relay's events read, so that its output never fills.
  void read_relay() { relay.wait([](const net_test::Json&) { return false; }, 1ms); }
  std::chrono::milliseconds anna_step = 16ms;  // how far anna's clock moves in each of her frames
  // Frames of `m` (and of anna, whose board answers the room) until `done`, within 30 s.
  template <class F>
  bool frames_until(Member& m, std::chrono::milliseconds step, F done) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      if (&m != &anna) anna.frame(anna_step);
      m.frame(step);
      if (done()) return true;
      read_relay();
    }
    return false;
  }
  // A score opened at `zoom` on page `page`, its pages in.
  void open(Member& m, float zoom, size_t page) {
    m.app().zoom = zoom;
    client::app::load_pdf(m.app(), score);
    ASSERT_TRUE(frames_until(m, 16ms, [&] { return m.app_pages() == 400; }));
    m.app().board.pending_page_scroll = page;
    ASSERT_TRUE(frames_until(m, 16ms, [&] { return !m.app().board.pending_page_scroll; }));
    for (int i = 0; i < 3; ++i) m.frame(16ms);
  }
  // anna shares the score zoomed in on page 300 and presents it.
  void present(bool muted = false) {
    open(anna, kZoom, kPage);
    client::sync::share_room_with_code(anna.app(), "JOIN1", "Etude", "anna-token");
    client::app::trigger_start_presenting(anna.app());
    anna.app().presence.viewport_broadcast_muted = muted;
    ASSERT_TRUE(relay.wait_recv("InitRoom"));
    ASSERT_TRUE(relay.wait_recv("SyncUpdate"));
  }
  void join() {
    client::sync::begin_room(ben.app(), "JOIN1", "ben-token");
  }
};

// Joined with no score open, and over the room's score open at its own place (page 2 at 102 %):
// from the frame the room's state arrives, the first frame that shows pages is at the
// presenter's page, point and zoom. Both clocks stand still from the join on, so neither the
// follower's wait nor the presenter's heartbeat can end it: only the place the presenter sends
// when the follower arrives.
TEST(JoinFollow, TheFirstFrameThatShowsPagesIsAtThePresentersPlace) {
  for (const bool own_copy : {false, true}) {
    SCOPED_TRACE(own_copy ? "over its own copy at page 2" : "with no score open");
    Room r;
    r.present();
    const auto at = r.anna.place();
    ASSERT_TRUE(at);
    ASSERT_EQ(at->first, kPage);
    if (own_copy) r.open(r.ben, 1.02f, 1);
    r.anna_step = 0ms;
    r.join();
    ASSERT_TRUE(r.frames_until(r.ben, 0ms, [&] { return !r.ben.app().room_sync.joining && r.ben.shows_pages(); }))
        << "no pages shown in the room";
    EXPECT_NEAR(r.ben.app().zoom, kZoom, 0.01f);
    const auto seen = r.ben.place();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->first + 1, kPage + 1);
    const float w = 612 * kZoom, h = 792 * kZoom;
    EXPECT_NEAR(seen->second.x * w, at->second.x * w, 2.0f);
    EXPECT_NEAR(seen->second.y * h, at->second.y * h, 2.0f);
    EXPECT_EQ(r.ben.app().board.current_page, kPage);
  }
}

// A presenter whose place never comes: the follower's pages, in, wait until a second after the
// room's state arrived and show then.
TEST(JoinFollow, WithNoPlaceSentThePagesWaitASecondAtMost) {
  Room r;
  r.present(true);
  r.join();
  ASSERT_TRUE(r.frames_until(r.ben, 0ms, [&] { return !r.ben.app().room_sync.joining; }));
  const auto until = r.ben.h.clock().steady_now() + 1s;  // the follower's clock stands still
  ASSERT_TRUE(r.frames_until(r.ben, 0ms, [&] { return r.ben.app_pages() == 400; }));
  EXPECT_FALSE(r.ben.shows_pages());
  r.ben.frame(std::chrono::duration_cast<std::chrono::milliseconds>(until - r.ben.h.clock().steady_now()) - 1ms);
  EXPECT_FALSE(r.ben.shows_pages()) << "shown before the second is up";
  r.ben.frame(1ms);
  EXPECT_TRUE(r.ben.shows_pages()) << "held back after the second";
  EXPECT_LE(until - r.ben.h.clock().steady_now(), 0ms);
}

}  // namespace

// The follower's page at the presenter's place, read every frame: once it has an image it never
// goes blank, and once that image is sharp (as wide as the stream renders the page for the zoom
// shown) it never goes blank or soft again. With the follower's clock standing still from the
// join on, the page is rendered at the followed zoom without waiting for the zoom's pause; with it
// running, nothing after that takes the image away.
TEST(JoinFollow, ThePageNeverGoesBlankOrSoftAfterItsFirstSharpImage) {
  using client::pdf::PageLevel;
  for (const auto step : {0ms, 16ms}) {
    SCOPED_TRACE(step == 0ms ? "clock still" : "clock running");
    Room r;
    r.present();
    r.join();
    ASSERT_TRUE(r.frames_until(r.ben, step, [&] { return !r.ben.app().room_sync.joining && r.ben.shows_pages(); }));
    PageLevel best = PageLevel::None;
    int sharp_frames = 0;
    std::string seen;
    const bool ended = r.frames_until(r.ben, step, [&] {
      const auto& pages = r.ben.app().document.pages;
      if (!r.ben.shows_pages() || pages.page_levels.size() <= kPage) return false;
      const PageLevel level = pages.page_levels[kPage];
      // An image rendered for another zoom than the one shown is soft, whatever its level.
      const auto& live = r.ben.h.textures().live();
      const auto it = live.find(pages.page_textures[kPage]);
      const auto& size = pages.page_sizes[kPage];
      const int sharp = client::pdf::target_width(size[0], size[1], r.ben.app().zoom * 2.f);
      const bool wide = it != live.end() && std::abs(int(it->second.width) - sharp) <= 1;
      const PageLevel now = level == PageLevel::Full && !wide ? PageLevel::Reduced : level;
      if (seen.size() < 400) seen += char('0' + int(now));
      EXPECT_GE(now, best) << "the page went from level " << int(best) << " to " << int(now) << ": " << seen;
      best = std::max(best, now);
      if (now == PageLevel::Full) ++sharp_frames;
      return sharp_frames > 250;
    });
    EXPECT_TRUE(ended) << "never sharp for long: " << seen;
    EXPECT_NEAR(r.ben.app().zoom, kZoom, 0.01f);
  }
}
