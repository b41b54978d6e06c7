// Page images held as tiles: the tiles cover the image with borders that make linear filtering
// read across tile edges as one texture would, released tiles serve later images of any size, and
// through whole application frames a large page goes up tile by tile within the frame's share.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "client/pdf/page_window.h"
#include "client/ui/app_shell.h"
#include "client/ui/page_sink.h"
#include "platform/gui/tiled_textures.h"
#include "tests/board/fed_slot.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace {

using namespace std::chrono_literals;
using client::pdf::PdfLoadMessage;
using platform::gui::kTileSize;
using platform::gui::kTileStep;
using platform::gui::TextureId;
using platform::gui::TiledTextures;

// A store that keeps every texture's pixels, and charges fake time for making a texture.
class PixelStore final : public platform::gui::Textures {
 public:
  shared::sys::FakeClock* clock = nullptr;
  std::chrono::milliseconds make_cost{1};
  std::chrono::nanoseconds spent{0};
  size_t tiles_made = 0;  // textures of a tile's size
  struct Tex {
    std::string name;
    uint32_t w, h;
    std::vector<uint8_t> px;
  };
  std::map<TextureId, Tex> live;

  TextureId create(const std::string& name, uint32_t w, uint32_t h) override {
    tiles_made += w == kTileSize && h == kTileSize;
    if (clock && w * h > 1) {
      clock->advance(make_cost);
      spent += make_cost;
    }
    live[next_] = Tex{name, w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
    return next_++;
  }
  TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> px) override {
    const TextureId id = create(name, w, h);
    std::copy_n(px.begin(), std::min(px.size(), live[id].px.size()), live[id].px.begin());
    return id;
  }
  std::chrono::milliseconds release_cost{0};  // with a clock: what each delete takes
  void release(TextureId id) override {
    if (clock && live.count(id)) clock->advance(release_cost);
    live.erase(id);
  }
  bool write_rect(TextureId id, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* px,
                  uint32_t row_pixels) override {
    auto it = live.find(id);
    if (it == live.end() || x + w > it->second.w || y + h > it->second.h) return false;
    for (uint32_t r = 0; r < h; ++r)
      std::copy_n(px + size_t(r) * row_pixels * 4, size_t(w) * 4,
                  it->second.px.begin() + (size_t(y + r) * it->second.w + x) * 4);
    return true;
  }
  const uint8_t* pixel(TextureId id, uint32_t x, uint32_t y) const {
    const Tex& t = live.at(id);
    return t.px.data() + (size_t(y) * t.w + x) * 4;
  }

 private:
  TextureId next_ = 1;
};

// Every pixel tells where it is.
std::vector<uint8_t> numbered(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x), p[1] = uint8_t(x >> 8), p[2] = uint8_t(y), p[3] = uint8_t(y >> 8);
    }
  return px;
}

TEST(PageTiles, TilesCoverTheImageWithBordersFromTheirNeighbours) {
  PixelStore store;
  TiledTextures tiled(store);
  // Held whole up to a mebibyte.
  EXPECT_EQ(tiled.tile_count(512, 512), 0u);
  const TextureId small = tiled.upload("small", 512, 512, numbered(512, 512));
  EXPECT_TRUE(store.live.contains(small));
  EXPECT_TRUE(tiled.tiles(small).empty());
  EXPECT_EQ(tiled.texture_bytes(512, 512), 512u * 512 * 4);

  for (auto [w, h] : {std::pair{600u, 530u}, {1603u, 2075u}, {kTileStep * 5, kTileStep * 4 + 1}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const uint32_t cols = (w + kTileStep - 1) / kTileStep, rows = (h + kTileStep - 1) / kTileStep;
    ASSERT_EQ(tiled.tile_count(w, h), size_t(cols) * rows);
    EXPECT_EQ(tiled.texture_bytes(w, h), uint64_t(cols) * rows * kTileSize * kTileSize * 4);
    const auto px = numbered(w, h);
    const TextureId id = tiled.upload("pdf_page_0", w, h, px);
    ASSERT_NE(id, 0u);
    const auto tiles = tiled.tiles(id);
    ASSERT_EQ(tiles.size(), size_t(cols) * rows);
    for (uint32_t ty = 0; ty < rows; ++ty) {
      for (uint32_t tx = 0; tx < cols; ++tx) {
        const auto& t = tiles[ty * cols + tx];
        ASSERT_TRUE(store.live.contains(t.id));
        ASSERT_EQ(store.live.at(t.id).w, kTileSize);
        // Neighbours meet at the same fraction; the first and last reach the image's edges.
        if (tx + 1 < cols) EXPECT_EQ(t.x1, tiles[ty * cols + tx + 1].x0);
        if (ty + 1 < rows) EXPECT_EQ(t.y1, tiles[(ty + 1) * cols + tx].y0);
        if (tx == 0) EXPECT_EQ(t.x0, 0.f);
        if (tx + 1 == cols) EXPECT_EQ(t.x1, 1.f);
        if (ty + 1 == rows) EXPECT_EQ(t.y1, 1.f);
        // The shown part maps onto the tile's pixels 1 … used, as it lies in the image.
        const uint32_t x0 = tx * kTileStep, y0 = ty * kTileStep;
        const uint32_t used_w = std::min(kTileStep, w - x0), used_h = std::min(kTileStep, h - y0);
        EXPECT_FLOAT_EQ(t.u0 * kTileSize, 1.f);
        EXPECT_FLOAT_EQ(t.u1 * kTileSize, float(1 + used_w));
        EXPECT_FLOAT_EQ(t.v1 * kTileSize, float(1 + used_h));
        EXPECT_FLOAT_EQ(t.x1 - t.x0, float(used_w) / float(w));
        // The part and its border: the neighbours' pixels, or the edge repeated.
        for (uint32_t j = 0; j < used_h + 2; ++j) {
          for (uint32_t i = 0; i < used_w + 2; ++i) {
            const uint32_t ix = uint32_t(std::clamp<int64_t>(int64_t(x0) + i - 1, 0, w - 1));
            const uint32_t iy = uint32_t(std::clamp<int64_t>(int64_t(y0) + j - 1, 0, h - 1));
            ASSERT_TRUE(std::equal(store.pixel(t.id, i, j), store.pixel(t.id, i, j) + 4, &px[(size_t(iy) * w + ix) * 4]))
                << "tile " << tx << "," << ty << " pixel " << i << "," << j;
          }
        }
      }
    }
    tiled.release(id);
  }
}

TEST(PageTiles, ReleasedTilesServeImagesOfAnySizeAndTheRestGoAFewPerFrame) {
  PixelStore store;
  TiledTextures tiled(store);
  const TextureId a = tiled.upload("a", 1000, 1000, numbered(1000, 1000));  // 4 × 4 tiles
  ASSERT_EQ(tiled.tiles_made(), 16u);
  tiled.release(a);
  EXPECT_EQ(tiled.spare_tiles(), 16u);
  const TextureId b = tiled.upload("b", 900, 700, numbered(900, 700));  // 4 × 3
  EXPECT_EQ(tiled.tiles_made(), 16u) << "every tile reused";
  EXPECT_EQ(tiled.spare_tiles(), 4u);
  tiled.release(b);

  // More released than are kept: the rest are deleted after the frames, a few each.
  std::vector<TextureId> many;
  for (int i = 0; i < 20; ++i) many.push_back(tiled.upload("p", 1000, 1000, numbered(1000, 1000)));
  const size_t tiles = 20 * 16;
  ASSERT_EQ(store.live.size(), tiles);
  for (TextureId id : many) tiled.release(id);
  EXPECT_EQ(store.live.size(), tiles) << "nothing deleted during the frame";
  tiled.end_frame();
  EXPECT_EQ(store.live.size(), tiles - platform::gui::kTileDeletesPerFrame);
  for (int i = 0; i < 10; ++i) tiled.end_frame();
  EXPECT_EQ(store.live.size(), platform::gui::kSpareTiles);
  EXPECT_EQ(tiled.spare_tiles(), platform::gui::kSpareTiles);
}

// Slow deletes stop once the frame's delete budget is spent, yet one goes every frame, so a
// store slower than the budget still empties.
TEST(PageTiles, DeletesAfterAFrameKeepToTheirTime) {
  struct Case {
    std::chrono::milliseconds cost;
    size_t per_frame;
  } cases[] = {{std::chrono::milliseconds(0), platform::gui::kTileDeletesPerFrame},  // the count bounds them
               {std::chrono::milliseconds(1), 2},  // the budget of 2 ms spent after the second
               {std::chrono::milliseconds(5), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cost.count());
    shared::sys::FakeClock clock;
    PixelStore store;
    TiledTextures tiled(store);
    tiled.set_delete_budget(std::chrono::milliseconds(2), [&] { return clock.steady_now(); });
    std::vector<TextureId> many;
    for (int i = 0; i < 20; ++i) many.push_back(tiled.upload("p", 1000, 1000, numbered(1000, 1000)));
    for (TextureId id : many) tiled.release(id);
    store.clock = &clock;
    store.release_cost = c.cost;
    const size_t tiles = store.live.size(), doomed = tiles - platform::gui::kSpareTiles;
    tiled.end_frame();
    EXPECT_EQ(tiles - store.live.size(), c.per_frame);
    for (size_t i = 0; i < doomed && tiled.deletes_pending(); ++i) tiled.end_frame();
    EXPECT_EQ(store.live.size(), platform::gui::kSpareTiles);
    EXPECT_FALSE(tiled.deletes_pending());
  }
}

// The pool of tiles, in use and spare, stays within the page-texture budget: spares beyond what
// the tiles in use leave of it are deleted after the frames, also when the budget shrinks.
TEST(PageTiles, ThePoolIsCappedByTheBudget) {
  PixelStore store;
  TiledTextures tiled(store);
  const uint64_t tile_bytes = uint64_t(kTileSize) * kTileSize * 4;
  tiled.set_pool_bytes(20 * tile_bytes);
  const TextureId a = tiled.upload("a", 1000, 1000, numbered(1000, 1000));  // 16 tiles
  const TextureId b = tiled.upload("b", 1000, 1000, numbered(1000, 1000));
  EXPECT_EQ(tiled.tiles_in_use(), 32u) << "tiles in use are never refused";
  tiled.release(a);
  EXPECT_EQ(tiled.spare_tiles(), 4u) << "16 in use leave room for 4 spares";
  tiled.release(b);
  EXPECT_EQ(tiled.spare_tiles(), 20u);
  for (int i = 0; i < 4; ++i) tiled.end_frame();
  EXPECT_EQ(store.live.size(), 20u);
  EXPECT_FALSE(tiled.deletes_pending());
  tiled.set_pool_bytes(5 * tile_bytes);  // zoomed out
  EXPECT_TRUE(tiled.deletes_pending());
  tiled.end_frame();
  EXPECT_EQ(store.live.size(), 5u);
  EXPECT_EQ(tiled.spare_tiles(), 5u);
  EXPECT_FALSE(tiled.deletes_pending());
}

// The budget counts a window's pages as the tiles they take, and the sink tells the streams' side so.
TEST(PageTiles, TheBudgetCountsTiles) {
  const std::vector<client::pdf::PageSize> sizes(100, {612, 792});
  const client::pdf::PageView v{0, 800, 1, 8, 1};
  const uint64_t whole = client::pdf::window_budget(sizes, v, 2);
  const uint64_t tiled = client::pdf::window_budget(sizes, v, 2, platform::gui::tiled_texture_bytes);
  EXPECT_GT(tiled, whole);
  EXPECT_LT(tiled, whole * 3 / 2);
  auto app = client::app::PdfViewerApp::new_sandboxed();
  platform::gui::MemoryTextures store;
  TiledTextures t(store);
  client::ui::GuiPageSink sink(*app, t);
  EXPECT_EQ(app->document.pages.texture_bytes, &platform::gui::tiled_texture_bytes);
}

// The application over tiled textures whose making costs fake time.
struct Rig {
  harness::FrameHarness h;
  PixelStore store;
  TiledTextures tiled{store};
  std::unique_ptr<client::ui::AppShell> shell;
  shared::Sender<PdfLoadMessage> tx;
  std::shared_ptr<client::pdf::StreamWatch> watch;
  Rig() {
    store.clock = &h.clock();
    h.ctx().use_textures(&tiled);
    shell = harness::sandboxed_shell(h);
    shell->app().mode.value = client::app::AppMode::LocalDocument{};
  }
  // The context's own handles go before this rig's store.
  ~Rig() { h.ctx().use_textures(&h.textures()); }
  client::app::PdfViewerApp& app() { return shell->app(); }
  // A new document slot fed by the test (a zoom stream replaces the slot the same way).
  void open_stream() {
    // As a starter does: the old stream let go, the new one counted.
    client::pdf::drop_document_stream(app().document.pages);
    ++app().document.pages.stream_number;
    board_test::open_fed_slot(app(), h.clock(), tx, watch);
  }
  void send_page(size_t i, uint32_t w, uint32_t h) {
    client::pdf::RgbaImage img;
    img.width = w;
    img.height = h;
    const auto px = numbered(w, h);
    img.pixels.assign(px.begin(), px.end());
    watch->note_sent(img.pixels.size());
    tx.send({PdfLoadMessage::Page{i, std::move(img)}});
  }
  // The part (x, y, w, h) of page i's full image of w × h ahead of it.
  void send_part(size_t i, uint32_t fw, uint32_t fh, client::pdf::PixelRect r) {
    client::pdf::PdfLoadMessage::Part part{i, r.x, r.y, fw, fh, {}};
    part.image.width = r.w;
    part.image.height = r.h;
    const auto px = numbered(fw, fh);
    for (uint32_t y = 0; y < r.h; ++y) {
      const auto row = px.begin() + std::ptrdiff_t((size_t(r.y + y) * fw + r.x) * 4);
      part.image.pixels.insert(part.image.pixels.end(), row, row + std::ptrdiff_t(r.w) * 4);
    }
    watch->note_sent(part.image.pixels.size());
    tx.send({std::move(part)});
  }
  TextureId page_texture(size_t i) { return app().document.pages.page_textures.at(i); }
  TextureId next_texture(size_t i) {
    const auto& n = app().document.pages.page_next;
    return i < n.size() ? n[i].texture : 0;
  }
  // The tiles of `id` that are up, each checked against the numbered image of w × h it shows.
  size_t tiles_up(TextureId id, uint32_t w, uint32_t h) {
    size_t up = 0;
    const auto tiles = tiled.tiles(id);
    const uint32_t cols = (w + kTileStep - 1) / kTileStep;
    for (size_t k = 0; k < tiles.size(); ++k) {
      if (!tiles[k].id) continue;
      ++up;
      const uint32_t x0 = uint32_t(k % cols) * kTileStep, y0 = uint32_t(k / cols) * kTileStep;
      for (uint32_t j = 0; j < std::min(kTileStep, h - y0) + 2; j += 7)
        for (uint32_t i = 0; i < std::min(kTileStep, w - x0) + 2; i += 7) {
          const uint32_t ix = uint32_t(std::clamp<int64_t>(int64_t(x0) + i - 1, 0, w - 1));
          const uint32_t iy = uint32_t(std::clamp<int64_t>(int64_t(y0) + j - 1, 0, h - 1));
          const uint8_t* p = store.pixel(tiles[k].id, i, j);
          EXPECT_TRUE(p[0] == uint8_t(ix) && p[1] == uint8_t(ix >> 8) && p[2] == uint8_t(iy) && p[3] == uint8_t(iy >> 8))
              << "tile " << k << " pixel " << i << "," << j;
        }
    }
    return up;
  }
  // Frames until the document's images are all up; each frame's making time stays in its share.
  int frames_until_up(int limit = 200) {
    int frames = 0;
    for (; frames < limit; ++frames) {
      store.spent = {};
      h.frame(*shell);
      tiled.end_frame();
      EXPECT_LE(store.spent, client::pdf::kFrameUploadBudget) << "frame " << frames;
      if (!client::pdf::document_pages_arriving(app().document.pages)) break;
    }
    return frames;
  }
  // Texture ids the last frame drew with.
  std::set<TextureId> drawn() const {
    std::set<TextureId> ids;
    const ImDrawData* d = h.draw_data();
    for (int l = 0; d && l < d->CmdListsCount; ++l)
      for (const ImDrawCmd& c : d->CmdLists[l]->CmdBuffer) ids.insert(TextureId(uintptr_t(c.TextureId)));
    return ids;
  }
};

TEST(PageTiles, ALargePageGoesUpTileByTileWithinTheFrameShareAndIsDrawnAsItsTiles) {
  Rig r;
  r.open_stream();
  r.tx.send({PdfLoadMessage::Sizes{std::vector<client::pdf::PageSize>(2, {612, 792})}});
  r.send_page(0, 1000, 1300);  // 4 × 6 tiles, 1 ms each to make: at least six frames
  r.tx.send({PdfLoadMessage::Finished{}});
  r.h.frame(*r.shell);
  const TextureId placeholder = r.page_texture(0);
  EXPECT_TRUE(r.tiled.tiles(placeholder).empty());
  int frames = 1;
  for (; frames < 100 && client::pdf::document_pages_arriving(r.app().document.pages); ++frames) {
    EXPECT_EQ(r.page_texture(0), placeholder) << "no half-made page is shown";
    r.store.spent = {};
    r.h.frame(*r.shell);
    EXPECT_LE(r.store.spent, client::pdf::kFrameUploadBudget) << "frame " << frames;
  }
  EXPECT_GE(frames, 6);
  const auto tiles = r.tiled.tiles(r.page_texture(0));
  ASSERT_EQ(tiles.size(), 24u);
  EXPECT_EQ(r.tiled.tiles_made(), 24u);
  r.h.frame(*r.shell);
  const auto drawn = r.drawn();
  size_t shown = 0;
  for (const auto& t : tiles) {
    ASSERT_TRUE(r.store.live.contains(t.id));
    shown += drawn.contains(t.id);
  }
  EXPECT_GT(shown, 0u) << "the page is drawn as its tiles";
  EXPECT_FALSE(drawn.contains(r.page_texture(0))) << "the tiled texture itself is never bound";
}

TEST(PageTiles, AZoomChangeFillsReleasedTilesAgain) {
  Rig r;
  r.open_stream();
  r.tx.send({PdfLoadMessage::Sizes{std::vector<client::pdf::PageSize>(3, {612, 792})}});
  for (size_t i = 0; i < 3; ++i) r.send_page(i, 1000, 1000);  // 16 tiles each
  r.tx.send({PdfLoadMessage::Finished{}});
  r.frames_until_up();
  ASSERT_EQ(r.store.tiles_made, 48u);
  // The zoom stream's images are smaller; each replaced page gives its tiles to the next.
  r.open_stream();
  for (size_t i = 0; i < 3; ++i) r.send_page(i, 900, 900);  // 16 tiles each
  r.tx.send({PdfLoadMessage::Finished{}});
  r.frames_until_up();
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(r.tiled.tiles(r.page_texture(i)).size(), 16u);
  EXPECT_EQ(r.store.tiles_made, 48u + 16u) << "only the first new page, made while the old ones still showed, took new tiles";
  EXPECT_EQ(r.tiled.spare_tiles(), 16u);
}

// A page's part on screen goes up first into the page's next image, drawn over the page's texture
// as its tiles come; the whole image then fills the rest of that same texture, the part's tiles
// not written again, and it becomes the page's. A new stream lets go of a next image half up.
TEST(PageTiles, APartGoesUpFirstOverTheOldImageAndTheWholePageFillsTheRest) {
  Rig r;
  r.open_stream();
  r.tx.send({PdfLoadMessage::Sizes{std::vector<client::pdf::PageSize>(2, {612, 792})}});
  r.send_page(0, 612, 792);  // the old zoom's image, 3 × 4 tiles
  r.tx.send({PdfLoadMessage::Finished{}});
  r.frames_until_up();
  const TextureId old = r.page_texture(0);
  const size_t old_tiles = r.tiled.tiles(old).size();
  ASSERT_EQ(old_tiles, 12u);

  r.open_stream();  // the zoom's stream
  const uint32_t W = 2000, H = 2588;  // 8 × 11 tiles
  const client::pdf::PixelRect part = client::pdf::part_pixels(0.3f, 0.2f, 0.6f, 0.4f, W, H);
  const auto inside = client::pdf::tiles_inside(part, W, H);
  ASSERT_EQ(inside.size(), 3u * 3u) << "cells 2 … 4 across and down";
  r.send_part(0, W, H, part);
  r.h.frame(*r.shell);
  const TextureId next = r.next_texture(0);
  ASSERT_NE(next, 0u);
  EXPECT_EQ(r.page_texture(0), old) << "the old image stays under the part";
  int frames = 1;
  for (; frames < 50 && client::pdf::document_pages_arriving(r.app().document.pages); ++frames) r.h.frame(*r.shell);
  EXPECT_EQ(r.tiles_up(next, W, H), inside.size()) << "the part's tiles, with the whole image's pixels";
  r.h.frame(*r.shell);
  const auto drawn = r.drawn();
  for (size_t k : inside) EXPECT_TRUE(drawn.contains(r.tiled.tiles(next)[k].id)) << "tile " << k << " is drawn";
  EXPECT_TRUE(drawn.contains(r.tiled.tiles(old)[0].id)) << "and the old image beside it";

  // A mark in one of the part's tiles tells whether the whole image writes it again.
  uint8_t* mark = const_cast<uint8_t*>(r.store.pixel(r.tiled.tiles(next)[inside[0]].id, 9, 9));
  const uint8_t was = *mark;
  *mark = uint8_t(~was);
  r.send_page(0, W, H);
  r.frames_until_up();
  EXPECT_EQ(r.page_texture(0), next) << "the next image became the page's";
  EXPECT_EQ(r.next_texture(0), 0u);
  EXPECT_EQ(*mark, uint8_t(~was)) << "the part's tiles are not written again";
  *mark = was;
  EXPECT_EQ(r.tiles_up(next, W, H), size_t(8 * 11));
  EXPECT_EQ(r.tiled.tiles_in_use(), size_t(8 * 11)) << "the old image's tiles went";

  // The part of the next zoom, then another stream before the whole page: nothing is left behind.
  r.open_stream();
  r.send_part(0, 1000, 1294, client::pdf::part_pixels(0, 0, 0.5f, 0.5f, 1000, 1294));
  r.frames_until_up();
  ASSERT_NE(r.next_texture(0), 0u);
  r.open_stream();
  for (int i = 0; i < 3; ++i) r.h.frame(*r.shell);
  EXPECT_EQ(r.next_texture(0), 0u);
  EXPECT_EQ(r.page_texture(0), next);
  EXPECT_EQ(r.tiled.tiles_in_use(), size_t(8 * 11)) << "the let-go part's tiles went";
}

}  // namespace
