// Pages arriving and keys pressed through whole application frames on the fake clock: uploads
// spread over frames within the frame's share, a late frame that keeps its document, and every
// key press of a slow frame acted on.
#include <gtest/gtest.h>

#include "client/pdf/page_window.h"
#include "client/ui/app_shell.h"
#include "tests/board/fed_slot.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace {

using namespace std::chrono_literals;
using client::pdf::PdfLoadMessage;
using harness::FrameHarness;
using platform::gui::Key;
using platform::gui::Mods;

// Textures whose uploads take fake time: `cost` for a page image, nothing for a placeholder.
class TimedTextures final : public platform::gui::Textures {
 public:
  explicit TimedTextures(shared::sys::FakeClock& c) : clock_(c) {}
  std::chrono::milliseconds cost{1};  // the fake clock counts whole milliseconds
  std::chrono::nanoseconds spent{0};  // upload time since the last reset
  std::map<platform::gui::TextureId, std::string> live;
  platform::gui::TextureId upload(const std::string& name, uint32_t w, uint32_t, std::span<const uint8_t>) override {
    if (w > 1) {
      clock_.advance(cost);
      spent += cost;
    }
    live[next_] = name;
    return next_++;
  }
  void release(platform::gui::TextureId id) override { live.erase(id); }

 private:
  shared::sys::FakeClock& clock_;
  platform::gui::TextureId next_ = 1;
};

struct Rig {
  FrameHarness h;
  TimedTextures textures{h.clock()};
  std::unique_ptr<client::ui::AppShell> shell;
  shared::Sender<PdfLoadMessage> tx;
  std::shared_ptr<client::pdf::StreamWatch> watch;
  Rig() {
    h.ctx().use_textures(&textures);
    shell = harness::sandboxed_shell(h);
    shell->app().mode.value = client::app::AppMode::LocalDocument{};
  }
  // The context's own handles go before this rig's store.
  ~Rig() { h.ctx().use_textures(&h.textures()); }
  client::app::PdfViewerApp& app() { return shell->app(); }
  // A document slot fed by the test, as a stream that holds the library would feed it.
  void open_stream() {
    board_test::open_fed_slot(app(), h.clock(), tx, watch);
  }
  void send_page(size_t i) {
    client::pdf::RgbaImage img;
    img.width = img.height = 8;
    img.pixels.assign(8 * 8 * 4, 255);
    watch->note_sent(img.pixels.size());
    tx.send({PdfLoadMessage::Page{i, std::move(img)}});
  }
  void frame(std::chrono::milliseconds step = 16ms) { h.frame(*shell, step); }
  std::string texture_name(size_t page) { return textures.live.at(app().document.pages.page_textures.at(page)); }
};

TEST(PageFlow, FiveHundredWaitingPagesGoUpOverFramesWithinTheBudget) {
  Rig r;
  r.open_stream();
  r.tx.send({PdfLoadMessage::Sizes{std::vector<client::pdf::PageSize>(500, {612, 792})}});
  for (size_t i = 0; i < 500; ++i) r.send_page(i);
  r.tx.send({PdfLoadMessage::Finished{}});
  int frames = 0;
  for (; frames < 400; ++frames) {
    r.textures.spent = {};
    r.frame();
    EXPECT_LE(r.textures.spent, client::pdf::kFrameUploadBudget) << "frame " << frames;
    if (frames == 0) {
      EXPECT_EQ(r.app().document.pages.page_sizes.size(), 500u) << "sizes are not held behind images";
      EXPECT_EQ(r.app().document.pages.page_textures.size(), 500u);
      EXPECT_LT(r.textures.live.size(), 10u) << "the placeholders share one texture";
      EXPECT_FALSE(r.app().document.pages.pdf_rx) << "the end is read at once";
      EXPECT_TRUE(r.h.repaint_requested()) << "the next frame goes on with the images";
    }
    if (!client::pdf::document_pages_arriving(r.app().document.pages)) break;
  }
  EXPECT_GE(frames, 100);  // 4 uploads of 1 ms per frame
  EXPECT_LT(frames, 400);
  for (size_t i = 0; i < 500; ++i) ASSERT_EQ(r.texture_name(i), "pdf_page_" + std::to_string(i));
  EXPECT_EQ(r.textures.live.size(), 501u) << "the pages and the one shared placeholder";
}

// A frame 15 s after the start (a dialog held the interface thread) finds a page waiting: the
// stream lives, the document stays.
TEST(PageFlow, AFrameAfterAStallWithAWaitingPageKeepsTheDocument) {
  Rig r;
  r.open_stream();
  r.frame();
  r.tx.send({PdfLoadMessage::Sizes{std::vector<client::pdf::PageSize>(3, {612, 792})}});
  r.send_page(1);
  r.frame(15000ms);
  auto& pages = r.app().document.pages;
  EXPECT_TRUE(pages.pdf_rx);
  EXPECT_TRUE(pages.pdf_data);
  EXPECT_FALSE(pages.load_started);
  EXPECT_EQ(r.texture_name(1), "pdf_page_1");
  EXPECT_EQ(r.texture_name(0), "pdf_page_0_ph");
}

// A slow frame, and the frames that follow it at once while presses of it still wait.
void slow_frame(Rig& r) {
  r.frame(2000ms);
  for (int i = 0; i < 64 && r.h.input().has_pending(); ++i) r.frame();
}

// Presses that pile up in a slow frame are each acted on, in order.
TEST(PageFlow, EveryPressOfASlowFrameCounts) {
  const Mods ctrl{.ctrl = true};
  {
    SCOPED_TRACE("ten Ctrl+= in two frames");
    Rig r;
    r.app().zoom = 1.0f;
    r.frame();
    for (int i = 0; i < 5; ++i) r.h.tap(Key::Equal, ctrl);
    slow_frame(r);
    EXPECT_NEAR(r.app().zoom, 2.48832f, 1e-4) << "five steps of 1.2";
    for (int i = 0; i < 5; ++i) r.h.tap(Key::Equal, ctrl);
    slow_frame(r);
    EXPECT_FLOAT_EQ(r.app().zoom, 5.0f);
  }
  {
    SCOPED_TRACE("in and out in the order pressed, and Ctrl-wheel notches");
    Rig r;
    r.app().zoom = 1.0f;
    r.frame();
    r.h.tap(Key::Equal, ctrl);
    r.h.tap(Key::Num0, ctrl);
    r.h.tap(Key::Minus, ctrl);
    slow_frame(r);
    EXPECT_FLOAT_EQ(r.app().zoom, 0.8f);
    r.h.press(Key::LeftControl, ctrl);
    r.frame();
    r.h.scroll(50, ctrl);
    r.h.scroll(50, ctrl);
    slow_frame(r);
    EXPECT_NEAR(r.app().zoom, 0.8f * 1.1f * 1.1f, 1e-5);
  }
  {
    SCOPED_TRACE("page keys");
    Rig r;
    r.app().document.pages.page_sizes.assign(10, {612, 792});
    for (size_t i = 0; i < 10; ++i)
      r.app().document.pages.page_textures.push_back(r.h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
    r.frame();
    for (int i = 0; i < 3; ++i) r.h.tap(Key::Right, ctrl);
    r.h.tap(Key::Left, ctrl);
    slow_frame(r);
    EXPECT_EQ(r.app().board.current_page, 2u);
  }
  {
    SCOPED_TRACE("tool letters");
    struct Case {
      std::vector<Key> keys;
      client::tools::ToolType want;
    } cases[] = {
        {{Key::P, Key::P}, client::tools::ToolType::None},
        {{Key::P, Key::H}, client::tools::ToolType::Highlighter},
        {{Key::H, Key::P}, client::tools::ToolType::Pencil},
    };
    for (const auto& c : cases) {
      Rig r;
      r.frame();
      for (Key k : c.keys) r.h.tap(k);
      slow_frame(r);
      EXPECT_EQ(r.app().current_tool, c.want);
    }
  }
  {
    SCOPED_TRACE("a chord let go within one frame arms no tool");
    Rig r;
    r.frame();
    const Mods cs{.ctrl = true, .shift = true};
    r.h.press(Key::LeftControl, ctrl);
    r.h.press(Key::LeftShift, cs);
    r.h.press(Key::H, cs);
    r.h.release(Key::H, cs);
    r.h.release(Key::LeftShift, ctrl);
    r.h.release(Key::LeftControl, {});
    slow_frame(r);
    EXPECT_EQ(r.app().current_tool, client::tools::ToolType::None);
  }
}

}  // namespace
