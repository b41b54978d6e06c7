// The hands-free overlays through the headless frame harness: the notice card's fade and tint,
// and the full-screen compact pill that pauses and resumes.
#include <gtest/gtest.h>

#include "client/actions/hands_free_frame.h"
#include "client/ui/app_shell.h"
#include "client/ui/hands_free/overlays.h"
#include "client/ui/page_sink.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace {

using namespace std::chrono_literals;
using harness::FrameHarness;
namespace ca = client::app;
namespace hf = client::hands_free;
using client::theme::rgb;

// Members are destroyed in reverse order: the sink, which is built from the app and the harness's
// textures, goes first and the harness last.
struct Rig {
  FrameHarness h;
  std::unique_ptr<ca::PdfViewerApp> app_;
  std::unique_ptr<client::ui::GuiPageSink> sink;
  Rig() {
    app_ = harness::sandboxed_app(h);
    app_->account.bootstrapped = true;
    app_->mode.value = ca::AppMode::LocalDocument{};
    sink = std::make_unique<client::ui::GuiPageSink>(*app_, h.textures());
  }
  ca::PdfViewerApp& app() { return *app_; }
  // Each frame moves the clock by step; 0ms draws again at the same instant. The overlays are
  // drawn only when the prologue lets the frame go on.
  void frames(int n = 1, std::chrono::milliseconds step = 16ms) {
    for (int i = 0; i < n; ++i)
      h.frame(
          [&] {
            client::ui::FrameEnv env{h.ctx(), *sink};
            if (client::ui::frame_prologue(*app_, env)) client::ui::hands_free::render_hands_free_overlays(*app_, env);
          },
          step);
  }
  const client::theme::RecordedShape* text(std::string_view s) const {
    // Only a label equal to s counts, whatever else texts returns for it; null when there is none.
    for (auto* t : h.texts(s))
      if (t->text == s) return t;
    return nullptr;
  }
  void ready(bool full_screen, bool enabled, bool pages) {
    app().status.windows.full_screen = full_screen;
    app().history().config.hands_free.enabled = enabled;
    // Cleared first, so that calling ready again leaves one page or none.
    app().document.pages.page_textures.clear();
    if (pages) app().document.pages.page_textures.push_back(h.textures().upload("pdf_page_0", 4, 4, {}));
  }
};

TEST(HandsFreeOverlays, TheNoticeCardFadesFrom02To05Seconds) {
  Rig r;
  r.frames(1);
  const double now = r.h.ctx().time();
  struct Case {
    double age;
    // Full until 0.2 s, then down to nothing at 0.5 s: at 0.35 s half is left, 127.5 of 255, and
    // at 0.6 s the card is gone.
    int alpha;  // -1: no card
  } cases[] = {{0.1, 255}, {0.35, 128}, {0.6, -1}};
  for (const auto& c : cases) {
    // The notice is dated back from a fixed now instead of moving the clock, so with a 0ms frame
    // its age is c.age.
    r.app().audio.hands_free.notice() = hf::Notice{hf::kNoticePaused, now - c.age, false};
    r.frames(1, 0ms);
    const auto* card = r.text(hf::kNoticePaused);
    if (c.alpha < 0) {
      EXPECT_FALSE(card) << c.age;
      continue;
    }
    ASSERT_TRUE(card) << c.age;
    EXPECT_EQ(card->size, 14);
    // The fade changes alpha alone, so alpha is set to full before the colours are compared.
    EXPECT_EQ(client::theme::with_alpha(card->color, 255), rgb(0xE8B665)) << c.age;
    EXPECT_NEAR(card->color.a, c.alpha, 1) << c.age;
    EXPECT_NEAR(card->rect.center().x, 640, 1);
  }
  // A toggle while hands-free is off says so, amber, and leaves the pause alone.
  ca::toggle_hands_free_pause(r.app(), r.h.ctx().time());
  r.frames(1, 0ms);
  EXPECT_FALSE(r.app().audio.hands_free.is_paused());
  const auto* off = r.text(hf::kNoticeOff);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->color, rgb(0xE8B665));
}

TEST(HandsFreeOverlays, TheCompactPillPausesAndResumesInFullScreenOnly) {
  Rig r;
  struct Case {
    // Each row takes away one of the three conditions: full screen, hands-free enabled, a page on
    // show.
    bool full_screen, enabled, pages;
  } absent[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const auto& c : absent) {
    r.ready(c.full_screen, c.enabled, c.pages);
    r.frames(2);
    EXPECT_FALSE(r.text("\U0001F441 ON")) << c.full_screen << c.enabled << c.pages;
  }
  r.ready(true, true, true);
  r.frames(2);
  const auto* on = r.text("\U0001F441 ON");
  ASSERT_TRUE(on);
  EXPECT_EQ(on->color, rgb(0xA7C878));
  EXPECT_NEAR(on->rect.max.x, 1280 - 16, 16);  // the top-right corner
  EXPECT_LT(on->rect.min.y, 40);
  // A copy of the position, so the second click lands on the pill although its label has changed
  // to PAUSED.
  const ImVec2 at = on->rect.center();
  r.h.click(at.x, at.y);
  r.frames(4);
  EXPECT_TRUE(r.app().audio.hands_free.is_paused());
  const auto* paused = r.text("\U0001F441 PAUSED");
  ASSERT_TRUE(paused);
  EXPECT_EQ(paused->color, rgb(0x968E84));
  const auto* card = r.text(hf::kNoticePaused);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->color.r, 0xE8);
  // The same spot now resumes: the pill toggles, and the active notice takes the place of the
  // paused one.
  r.h.click(at.x, at.y);
  r.frames(4);
  EXPECT_FALSE(r.app().audio.hands_free.is_paused());
  EXPECT_TRUE(r.text(hf::kNoticeActive));
  EXPECT_EQ(r.text(hf::kNoticeActive)->color.g, 0xC8);
}

}  // namespace
