// Every way a document ends gives its page textures back: Close, opening another score, a load
// that fails, the room's way home and Quit, through whole application frames.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "client/actions/documents.h"
#include "client/actions/toolbar_ops.h"
#include "client/ui/app_shell.h"
#include "tests/app/fixture.h"
#include "tests/harness/shell_rig.h"
#include "platform/gui/tiled_textures.h"
#include "tests/pdf/big_score.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Rig {
  harness::FrameHarness h{800, 600};
  platform::gui::TiledTextures tiled{h.textures()};
  std::unique_ptr<client::ui::AppShell> shell;
  std::filesystem::path a, b;

  // tiles: large page images are held as tiles, as the window holds them.
  explicit Rig(bool tiles = false) {
    if (tiles) h.ctx().use_textures(&tiled);
    shell = harness::sandboxed_shell(h);
    a = app().session_folder() / "a.pdf", b = app().session_folder() / "b.pdf";
    app_test::write_file(a, fixtures::big_score_pdf(6));
    app_test::write_file(b, fixtures::big_score_pdf(4));
    // Once through, so the look's own textures (icons, the pages' shared placeholder) are made.
    open(a, 6);
    close();
  }
  // The context's own handles go before this rig's store.
  ~Rig() { h.ctx().use_textures(&h.textures()); }
  client::app::PdfViewerApp& app() { return shell->app(); }
  size_t live() { return h.textures().live().size(); }
  size_t page_images() {
    size_t n = 0;
    for (const auto& [id, t] : h.textures().live()) n += t.name.starts_with("pdf_page_") && t.width > 1;
    return n;
  }
  void frame() {
    h.frame(*shell);
    std::this_thread::sleep_for(2ms);
  }
  // Opens the score and runs frames until its pages are laid out and an image of it is up.
  void open(const std::filesystem::path& p, size_t pages) {
    client::app::open_file_path(app(), p);
    const auto deadline = Clock::now() + 20s;
    auto in = [&] {
      return app().document.pages.page_textures.size() == pages && (page_images() > 0 || tiled.tiles_in_use() > 0);
    };
    while (!in() && Clock::now() < deadline) frame();
    ASSERT_TRUE(in());
  }
  void close() {
    ASSERT_TRUE(client::app::close_from_toolbox(app()));
    frame();
  }
};

TEST(DocumentEnd, EveryWayOutReleasesThePageTextures) {
  struct Way {
    const char* name;
    std::function<void(Rig&)> end;
  } ways[] = {
      {"Close", [](Rig& r) { r.close(); }},
      {"another score, then Close",
       [](Rig& r) {
         r.open(r.b, 4);
         r.close();
       }},
      {"a load that fails, the score before it gone",
       [](Rig& r) {
         const auto bad = r.app().session_folder() / "bad.pdf";
         app_test::write_file(bad, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
         std::filesystem::remove(r.a);  // nothing to go back to
         client::app::open_file_path(r.app(), bad);
         const auto deadline = Clock::now() + 20s;
         while (!r.app().mode.is_home() && Clock::now() < deadline) r.frame();
         ASSERT_TRUE(r.app().mode.is_home());
         r.frame();
       }},
      {"the room's way home",
       [](Rig& r) {
         r.app().mode.value = client::app::AppMode::Home{};
         r.app().room_sync.hooks.show_home();
         r.frame();
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    Rig r;
    const size_t before = r.live();
    r.open(r.a, 6);
    w.end(r);
    EXPECT_EQ(r.live(), before);
    EXPECT_EQ(r.page_images(), 0u);
  }
  {
    SCOPED_TRACE("Quit");
    Rig r;
    r.shell.reset();  // the look's textures stay with the harness
    const size_t before = r.live();
    r.shell = harness::sandboxed_shell(r.h);
    r.a = r.app().session_folder() / "a.pdf";
    app_test::write_file(r.a, fixtures::big_score_pdf(6));
    r.open(r.a, 6);
    EXPECT_TRUE(r.shell->close_requested());
    r.shell.reset();
    EXPECT_EQ(r.live(), before);
  }
}

// The tiles a closed score's images leave are not kept for the next score: they go with it, at
// most kTileDeletesPerFrame in a frame (as the window ends each frame), so no frame stalls.
TEST(DocumentEnd, TheTilesOfItsImagesGoWithIt) {
  Rig r(true);
  const auto tiles = [&] {
    size_t n = 0;
    for (const auto& [id, t] : r.h.textures().live()) n += t.name == "tile";
    return n;
  };
  r.open(r.a, 6);
  client::app::set_zoom_percent(r.app(), 300);  // page images large enough to be held as tiles
  const auto deadline = Clock::now() + 20s;
  while (r.tiled.tiles_in_use() < 2 * platform::gui::kTileDeletesPerFrame && Clock::now() < deadline) {
    r.frame();
    r.tiled.end_frame();
  }
  ASSERT_GT(r.tiled.tiles_in_use(), 2 * platform::gui::kTileDeletesPerFrame) << "its pages are held as tiles";
  ASSERT_TRUE(client::app::close_from_toolbox(r.app()));
  size_t frames = 0, before = tiles();
  for (; frames < 1000 && (frames < 2 || r.tiled.deletes_pending()); ++frames) {
    r.frame();
    r.tiled.end_frame();
    EXPECT_LE(before - std::min(before, tiles()), platform::gui::kTileDeletesPerFrame) << "frame " << frames;
    before = tiles();
  }
  EXPECT_GT(frames, 2u) << "deleted at once";
  EXPECT_EQ(r.tiled.tiles_in_use(), 0u);
  EXPECT_EQ(r.tiled.spare_tiles(), 0u);
  EXPECT_FALSE(r.tiled.deletes_pending());
  EXPECT_EQ(tiles(), 0u);
}

}  // namespace
