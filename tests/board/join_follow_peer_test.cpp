// A follower joining a presenting room, end to end: two application shells on harness frames of
// their own, in one room on the Node relay. The presenter stands zoomed on page 300; the follower's
// first frame that shows pages is at the presenter's page and zoom, with no place sent its pages
// wait a second at most, and the page drawn goes from its first image to sharp with no blank between.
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
#include "bench/common/window_bench.h"
#include "platform/gui/tiled_textures.h"
#include "tests/harness/draw_sharpness.h"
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

// Tiles that take `cost` of the member's clock each to write, as a software renderer's do: a
// frame's upload time then holds a few of them.
struct SlowTiles final : bench::ForwardingTextures {
  SlowTiles(platform::gui::Textures& inner, shared::sys::FakeClock& clock) : ForwardingTextures(inner), clock_(clock) {}
  std::chrono::milliseconds cost{0};

  bool write_tile(platform::gui::TextureId id, size_t k, std::span<const uint8_t> px) override {
    clock_.advance(cost);
    return inner_.write_tile(id, k, px);
  }
  bool write_tile_part(platform::gui::TextureId id, size_t k, const uint8_t* px, uint32_t x, uint32_t y, uint32_t w,
                       uint32_t h) override {
    clock_.advance(cost);
    return inner_.write_tile_part(id, k, px, x, y, w, h);
  }

 private:
  shared::sys::FakeClock& clock_;
};

struct Member {
  FrameHarness h{800, 600};
  // Large page images held as tiles, as the window's GL store holds them.
  platform::gui::TiledTextures tiled{h.textures()};
  SlowTiles slow{tiled, h.clock()};
  std::unique_ptr<client::ui::AppShell> shell;
  Member(const std::string& name, const RelayPeer& relay) {
    h.ctx().use_textures(&slow);
    shell = harness::sandboxed_shell(h, name);
    app().room_sync.relay_url = relay.url();
    app().mode.value = client::app::AppMode::LocalDocument{};
  }
  ~Member() {
    shell.reset();
    h.ctx().use_textures(&h.textures());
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
  // How the last frame drew page `page` where it shows in the board's view, read point by point
  // from the topmost image drawn there: 0 when some point shows bare paper (no image, or the
  // placeholder), 1 when all show an image and some a soft one (fewer texels than the stream
  // renders for the zoom shown), 2 when all are sharp; and whether some point shows an image.
  std::pair<int, bool> drawn(size_t page) {
    const ImGuiWindow* w = column();
    const auto& rects = shell->app().document.page_rects;
    const auto& sizes = shell->app().document.pages.page_sizes;
    if (!w || page >= rects.size() || page >= sizes.size()) return {0, false};
    const auto& live = h.textures().live();
    const auto quads = harness::drawn_quads(*w->DrawList, [&](ImTextureID t) {
      const auto it = live.find(platform::gui::TextureId(uintptr_t(t)));
      return it == live.end() ? std::nullopt : std::optional(std::pair{it->second.width, it->second.height});
    });
    const ImRect v = w->InnerClipRect;
    const float zoom = shell->app().zoom, pw = sizes[page][0], ph = sizes[page][1];
    const int tw = client::pdf::target_width(pw, ph, zoom * 2.f);
    const float sharp = float(tw) / (pw * zoom) * 0.99f;
    int worst = 2;
    bool any = false;
    const float x0 = std::max(rects[page][0], v.Min.x), x1 = std::min(rects[page][2], v.Max.x);
    const float y0 = std::max(rects[page][1], v.Min.y), y1 = std::min(rects[page][3], v.Max.y);
    for (float y = y0 + 8; y < y1; y += 16)
      for (float x = x0 + 8; x < x1; x += 16) {
        const harness::DrawnQuad* top = nullptr;
        for (auto it = quads.rbegin(); it != quads.rend() && !top; ++it)
          if (x >= it->min.x && x < it->max.x && y >= it->min.y && y < it->max.y) top = &*it;
        // The placeholder's one texel spreads over the whole page.
        const int at = !top || top->texels_x < 0.05f ? 0 : top->texels_x < sharp ? 1 : 2;
        worst = std::min(worst, at);
        any = any || at > 0;
      }
    return {x1 > x0 && y1 > y0 ? worst : 0, any};
  }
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

// The follower's page at the presenter's place as each frame draws it: once some of it shows an
// image no point of it shows bare paper again, and once all of it is sharp (as many texels as the
// stream renders for the zoom shown) none of it goes soft or blank again. Its tiles are held as
// the GL store holds them. With the follower's clock standing still from the join on, the page is
// rendered at the followed zoom without waiting for the zoom's pause; with it running and tiles
// that take time to write, a frame puts up a few of them, and none shows on its own.
TEST(JoinFollow, ThePageDrawnNeverGoesBlankOrSoftAfterItsFirstImage) {
  for (const auto [step, tile_cost] : {std::pair{0ms, 0ms}, std::pair{16ms, 1ms}}) {
    SCOPED_TRACE(step == 0ms ? "clock still" : "clock running, slow tiles");
    Room r;
    r.ben.slow.cost = tile_cost;
    r.present();
    r.join();
    ASSERT_TRUE(r.frames_until(r.ben, step, [&] { return !r.ben.app().room_sync.joining && r.ben.shows_pages(); }));
    int best = -1, sharp_frames = 0;
    bool fell = false;
    std::string seen;  // a frame a letter: 0 bare paper, 1 soft, 2 sharp; '-' before the first image
    const bool ended = r.frames_until(r.ben, step, [&] {
      if (!r.ben.shows_pages()) return false;
      const auto [now, any] = r.ben.drawn(kPage);
      if (best < 0 && !any) {
        if (seen.size() < 400) seen += '-';
        return false;
      }
      if (seen.size() < 400) seen += char('0' + now);
      fell = now < std::max(best, 1);
      best = std::max(best, now);
      if (now == 2) ++sharp_frames;
      return fell || sharp_frames > 250;
    });
    EXPECT_FALSE(fell) << "the page drawn, frame by frame: " << seen;
    EXPECT_TRUE(ended) << "never sharp for long: " << seen;
    EXPECT_NEAR(r.ben.app().zoom, kZoom, 0.01f);
  }
}
