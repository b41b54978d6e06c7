// The page window against the board's real frames: the pages the reader sees are the ones the
// window keeps at full resolution and renders first, on long scores at any zoom; a view changed
// without input and a zoom set by following are rendered without another repaint.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <set>
#include <thread>

#include "client/actions/documents.h"
#include "client/pdf/page_demand.h"
#include "client/pdf/page_window.h"
#include "client/ui/app_shell.h"
#include "tests/board/fed_slot.h"
#include "bench/common/window_bench.h"
#include "platform/gui/tiled_textures.h"
#include "tests/harness/draw_sharpness.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/big_score.h"
#include "tests/pdf/fixtures.h"

namespace {

using namespace std::chrono_literals;
using client::pdf::PageLevel;
using harness::FrameHarness;

// The tiles written, in order: the texture, the tile, and whether from a part of the image.
struct TileLog final : bench::ForwardingTextures {
  using ForwardingTextures::ForwardingTextures;
  struct Write {
    platform::gui::TextureId id;
    size_t k;
    bool part;
  };
  std::vector<Write> writes;
  bool write_tile(platform::gui::TextureId id, size_t k, std::span<const uint8_t> px) override {
    writes.push_back({id, k, false});
    return inner_.write_tile(id, k, px);
  }
  bool write_tile_part(platform::gui::TextureId id, size_t k, const uint8_t* px, uint32_t x, uint32_t y, uint32_t w,
                       uint32_t h) override {
    writes.push_back({id, k, true});
    return inner_.write_tile_part(id, k, px, x, y, w, h);
  }
};

struct Rig {
  FrameHarness h{800, 600};
  platform::gui::TiledTextures tiled{h.textures()};
  TileLog log{tiled};
  std::unique_ptr<client::ui::AppShell> shell;
  // tiles: large page images are held as tiles, as the window holds them.
  explicit Rig(bool tiles = false) {
    if (tiles) h.ctx().use_textures(&log);
    shell = harness::sandboxed_shell(h);
    app().mode.value = client::app::AppMode::LocalDocument{};
  }
  // The context's own handles go before this rig's store.
  ~Rig() { h.ctx().use_textures(&h.textures()); }
  client::app::PdfViewerApp& app() { return shell->app(); }
  client::pdf::PageStreams& pages() { return app().document.pages; }
  void frame(std::chrono::milliseconds step = 16ms) { h.frame(*shell, step); }
  ImRect view() {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) return w->InnerClipRect;
    ADD_FAILURE() << "no board scroll area";
    return {};
  }
  // Pages whose rectangle meets the board's visible rectangle in the last frame.
  std::vector<size_t> on_screen() {
    const ImRect v = view();
    std::vector<size_t> out;
    const auto& rects = app().document.page_rects;
    for (size_t i = 0; i < rects.size(); ++i)
      if (rects[i][3] > v.Min.y && rects[i][1] < v.Max.y) out.push_back(i);
    return out;
  }
  // Whether the texture of `page` is its own image at the resolution of the zoom.
  bool sharp(size_t page) {
    const auto& live = h.textures().live();
    auto it = live.find(pages().page_textures.at(page));
    if (it == live.end() || it->second.name != "pdf_page_" + std::to_string(page)) return false;
    const auto [w, hp] = pages().page_sizes.at(page);
    return it->second.width >= uint32_t(client::pdf::target_width(w, hp, app().zoom * 2.f));
  }
  // Whether the board's last frame drew every part of the pages on screen at the zoom's
  // resolution, whatever textures it drew them with.
  bool drawn_sharp() {
    const ImGuiWindow* board = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) board = w;
    if (!board) return false;
    const auto& live = h.textures().live();
    const auto quads = harness::drawn_quads(*board->DrawList, [&](ImTextureID t) {
      auto it = live.find(platform::gui::TextureId(uintptr_t(t)));
      return it == live.end() ? std::nullopt : std::optional(std::pair{it->second.width, it->second.height});
    });
    const ImRect v = view();
    const auto& rects = app().document.page_rects;
    for (size_t p : on_screen()) {
      const auto [w, hp] = pages().page_sizes.at(p);
      const float zoom = app().zoom;
      const int tw = client::pdf::target_width(w, hp, zoom * 2.f);
      const ImVec2 a(std::max(rects[p][0], v.Min.x), std::max(rects[p][1], v.Min.y));
      const ImVec2 b(std::min(rects[p][2], v.Max.x), std::min(rects[p][3], v.Max.y));
      if (!harness::area_sharp(quads, a, b, float(tw) / (w * zoom),
                               float(client::pdf::render_height(w, hp, tw)) / (hp * zoom), 16))
        return false;
    }
    return !on_screen().empty();
  }
  bool all_on_screen_sharp() {
    const auto v = on_screen();
    return !v.empty() && std::all_of(v.begin(), v.end(), [&](size_t p) { return sharp(p); });
  }
  // One frame as the window loop runs it: only once one is asked for, the fake clock moved on to
  // its deadline. With none asked for, waits for the stream's thread to ask (real time); false
  // when nothing asks within `wait`.
  bool frame_when_asked(std::chrono::milliseconds wait = 3000ms) {
    auto& repaint = *h.ctx().repaint;
    const auto give_up = std::chrono::steady_clock::now() + wait;
    while (!repaint.deadline()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(2ms);
    }
    const auto now = h.clock().steady_now();
    if (*repaint.deadline() > now) h.clock().advance(std::chrono::ceil<std::chrono::milliseconds>(*repaint.deadline() - now));
    repaint.take_due(h.clock().steady_now());
    frame(0ms);
    return true;
  }
  // Frames when asked until `done` holds; false when the frames stop first.
  template <class F>
  bool frames_until(F done, int most = 400) {
    for (int i = 0; i < most; ++i) {
      if (!frame_when_asked()) return false;
      if (done()) return true;
    }
    return false;
  }
};

// 1,000 A4 and Letter pages at zooms where page height × zoom is not whole: after a jump to pages
// far down the score, every page on screen is in the window at full resolution, and the window's
// first jobs are those pages.
TEST(PageWindowView, PagesOnScreenAreFullAndFirstOnLongScores) {
  const client::pdf::PageSize sizes[] = {{595, 842}, {612, 792}};
  for (const auto size : sizes) {
    Rig r;
    auto& pages = r.pages();
    for (size_t i = 0; i < 1000; ++i) {
      pages.page_sizes.push_back(size);
      pages.page_textures.push_back(r.h.textures().upload("pdf_page_" + std::to_string(i) + "_ph", 1, 1, {}));
    }
    pages.page_levels.assign(1000, PageLevel::None);
    pages.page_streams.assign(1000, 0);
    shared::Sender<client::pdf::PdfLoadMessage> tx;
    std::shared_ptr<client::pdf::StreamWatch> watch;
    board_test::open_fed_slot(r.app(), r.h.clock(), tx, watch);
    pages.load_started.reset();
    r.frame();
    for (const float zoom : {0.27f, 0.37f, 0.6f, 1.0f, 1.33f}) {
      for (const size_t page : {0u, 499u, 899u, 994u}) {
        SCOPED_TRACE(testing::Message() << size[0] << "×" << size[1] << " at " << zoom << ", page " << page + 1);
        auto demand = std::make_shared<client::pdf::PageDemand>();
        pages.pdf_rx->demand = demand;
        r.app().zoom = zoom;
        r.app().board.pending_page_scroll = page;
        for (int i = 0; i < 20 && r.app().board.pending_page_scroll; ++i) r.frame();
        ASSERT_FALSE(r.app().board.pending_page_scroll);
        r.frame();
        r.frame();  // the window of the settled view
        const auto seen = r.on_screen();
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::find(seen.begin(), seen.end(), page) != seen.end());
        for (size_t p : seen) EXPECT_EQ(pages.window.level(p), PageLevel::Full) << "page " << p + 1;
        // (A page's part on screen may go ahead of it: that too is a page on screen.)
        std::vector<size_t> first;
        for (size_t k = 0; k < 2 * seen.size() && first.size() < seen.size(); ++k)
          if (auto job = demand->next(0ms)) {
            if (job->part)
              EXPECT_TRUE(std::find(seen.begin(), seen.end(), job->page) != seen.end()) << "a part of page " << job->page;
            else
              first.push_back(job->page);
            demand->done(*job, true);
          }
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first, seen) << "the pages on screen are rendered first";
      }
    }
  }
}

// A score (60 pages unless told) loaded by a real stream; frames run only when asked for.
struct StreamRig : Rig {
  explicit StreamRig(float w = 612, float h_pt = 792, int count = 60) {
    app().zoom = 1.0f;
    client::app::load_pdf(app(), fixtures::pages_pdf(count, w, h_pt));
    h.ctx().repaint->request();
    EXPECT_TRUE(frames_until([&] { return !pages().page_textures.empty() && all_on_screen_sharp(); }))
        << "the first pages are never shown";
    // The stream renders the rest of its window; the board comes to rest.
    int frames = 0;
    while (frames < 300 && frame_when_asked(500ms)) ++frames;
    EXPECT_LT(frames, 300) << "the board never comes to rest";
  }
};

// A jump asked for without input (a room's page jump) to page 50: within a few frames and 100 ms
// of fake time the page is on screen and sharp.
TEST(PageWindowView, AJumpWithoutInputIsRenderedWithoutAnotherRepaint) {
  StreamRig r;
  const auto t0 = r.h.clock().steady_now();
  r.app().room_sync.scroll_to_page = 49;
  r.h.ctx().repaint->request();  // the frame the room's message brings
  int frames = 0;
  const bool shown = r.frames_until([&] {
    ++frames;
    const auto seen = r.on_screen();
    return std::find(seen.begin(), seen.end(), 49u) != seen.end() && r.sharp(49);
  });
  EXPECT_TRUE(shown) << "page 50 stays a placeholder: no frame is asked for";
  EXPECT_LE(frames, 10);
  EXPECT_LE(r.h.clock().steady_now() - t0, 100ms);
}

// A follower whose zoom the presenter's span moves from 1 to 3: within the zoom's pause its pages
// in view are rendered at the new zoom.
TEST(PageWindowView, AFollowedZoomIsRenderedAtTheNewZoom) {
  StreamRig r(300, 400);
  ASSERT_FLOAT_EQ(r.app().zoom, 1.0f);
  const float visible_w = r.app().board.viewport_size->first;
  const auto t0 = r.h.clock().steady_now();
  r.app().presence.follow_presenter = true;
  r.app().presence.pending_follow =
      client::app::RemoteViewport{0, {0.5f, 0.5f}, std::pair{visible_w / (3.0f * 300), 0.5f}};
  r.h.ctx().repaint->request();  // the frame the presenter's message brings
  const bool rendered = r.frames_until([&] { return std::abs(r.app().zoom - 3.0f) < 1e-3f && r.all_on_screen_sharp(); });
  EXPECT_TRUE(rendered) << "the pages stay rendered for zoom 1";
  EXPECT_NEAR(r.app().zoom, 3.0f, 1e-3f);
  EXPECT_LE(r.h.clock().steady_now() - t0, 600ms);
}

// A follower joining a presenter at 299 % on page 300 of a 1,000-page score: the first frame in
// which its scroll has come to rest shows the presenter's place at the presenter's zoom, and that
// page is sharp within 1 s.
TEST(PageWindowView, FollowingThatStartsWithAZoomLandsAtThePresentersPlace) {
  StreamRig r(612, 792, 1000);
  ASSERT_FLOAT_EQ(r.app().zoom, 1.0f);
  const float visible_w = r.app().board.viewport_size->first;
  const auto t0 = r.h.clock().steady_now();
  const float zoom = 2.99f;
  const ImVec2 centre(0.5f, 0.3f);
  auto& p = r.app().presence;
  p.follow_presenter = true;
  p.pending_follow = client::app::RemoteViewport{299, {centre.x, centre.y}, std::pair{visible_w / (zoom * 612), 0.4f}};
  r.h.ctx().repaint->request();  // the frame the presenter's message brings
  const auto column = [&]() -> ImGuiWindow* {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) return w;
    return nullptr;
  };
  // Frames until one draws what the one before drew: the scroll at rest, nothing pending.
  std::optional<ImVec2> last;
  bool settled = false;
  for (int i = 0; i < 60 && !settled; ++i) {
    ASSERT_TRUE(r.frame_when_asked(500ms) || last) << "no frame asked for";
    ImGuiWindow* w = column();
    ASSERT_TRUE(w);
    settled = last && w->Scroll.x == last->x && w->Scroll.y == last->y && !p.pending_follow &&
              w->ScrollTarget.x == FLT_MAX && w->ScrollTarget.y == FLT_MAX;
    last = w->Scroll;
  }
  ASSERT_TRUE(settled);
  EXPECT_NEAR(r.app().zoom, zoom, 0.01f);
  const ImRect v = r.view();
  const auto& rect = r.app().document.page_rects.at(299);
  const float fx = rect[0] + (rect[2] - rect[0]) * centre.x, fy = rect[1] + (rect[3] - rect[1]) * centre.y;
  EXPECT_NEAR(fx, v.GetCenter().x, 2.0f) << "page 300's place is off the middle of the board";
  EXPECT_NEAR(fy, v.GetCenter().y, 2.0f) << "page 300's place is off the middle of the board";
  EXPECT_TRUE(r.frames_until([&] { return r.sharp(299); }));
  EXPECT_LE(r.h.clock().steady_now() - t0, 1000ms);
}

// Zoomed in on an engraved page, its part on screen turns sharp before the whole page is in: every
// tile of the new image that meets the view is written from the part, before any tile is written
// from the whole image; at the end the page holds one image, drawn sharp, and nothing half made.
TEST(PageWindowView, AfterAZoomThePartOnScreenTurnsSharpBeforeTheWholePage) {
  for (const float zoom : {2.0f, 3.0f, 5.0f}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    Rig r(true);
    r.app().zoom = 1.0f;
    client::app::load_pdf(r.app(), fixtures::big_score_pdf(1));
    r.h.ctx().repaint->request();
    ASSERT_TRUE(r.frames_until([&] { return r.drawn_sharp(); })) << "the page is never sharp at 100 %";
    while (r.frame_when_asked(300ms)) {
    }
    r.app().zoom = zoom;
    r.app().document.last_zoom_change = r.h.clock().steady_now();
    r.h.ctx().repaint->request();
    r.frame_when_asked();
    r.log.writes.clear();
    // Frames until the pause has started the zoom's stream and its pages are in.
    for (int i = 0; i < 400 && (r.app().document.last_zoom_change || client::pdf::document_pages_arriving(r.pages()));
         ++i)
      if (!r.frame_when_asked()) break;
    ASSERT_FALSE(client::pdf::document_pages_arriving(r.pages())) << "the page never comes in";
    EXPECT_TRUE(r.pages().page_next.empty() || r.pages().page_next[0].texture == 0);
    EXPECT_TRUE(r.drawn_sharp());
    const platform::gui::TextureId t = r.pages().page_textures[0];
    const auto tiles = r.tiled.tiles(t);
    EXPECT_EQ(r.tiled.tiles_in_use(), tiles.size()) << "one image's tiles";
    // The tiles on screen (the board's visible box, as it gives it to the page window), and those
    // written from a part before the whole image's first tile.
    const auto& rc = r.app().document.page_rects.at(0);
    ASSERT_TRUE(r.pages().view);
    const ImVec2 vmin = r.view().Min;
    const ImRect view(vmin, ImVec2(vmin.x + r.pages().view->width, vmin.y + r.pages().view->height));
    std::set<size_t> on_screen, from_part;
    for (size_t k = 0; k < tiles.size(); ++k) {
      const float x0 = rc[0] + (rc[2] - rc[0]) * tiles[k].x0, x1 = rc[0] + (rc[2] - rc[0]) * tiles[k].x1;
      const float y0 = rc[1] + (rc[3] - rc[1]) * tiles[k].y0, y1 = rc[1] + (rc[3] - rc[1]) * tiles[k].y1;
      if (x1 > view.Min.x && x0 < view.Max.x && y1 > view.Min.y && y0 < view.Max.y) on_screen.insert(k);
    }
    for (const auto& w : r.log.writes) {
      if (w.id != t) continue;
      if (!w.part) break;
      from_part.insert(w.k);
    }
    ASSERT_FALSE(on_screen.empty());
    EXPECT_TRUE(std::includes(from_part.begin(), from_part.end(), on_screen.begin(), on_screen.end()))
        << on_screen.size() << " tiles on screen, " << from_part.size() << " from the part first";
  }
}

}  // namespace
