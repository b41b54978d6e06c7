#include <gtest/gtest.h>

#include <map>

#include "client/pdf/consumer.h"
#include "client/ui/page_budget.h"
#include "client/ui/page_sink.h"
#include "shared/channel.h"
#include "shared/sys/clock.h"

namespace {

using client::pdf::PdfLoadMessage;
using client::pdf::RgbaImage;
using client::ui::GuiPageSink;
using client::pdf::nearness_rank;

TEST(PageBudget, NearnessFollowsTheStreamOrder) {
  // With current page 3 of 8 the stream renders 3, 2, 4, 1, 5, 0, 6, 7.
  const size_t order[] = {3, 2, 4, 1, 5, 0, 6, 7};
  for (size_t r = 0; r < 8; ++r) EXPECT_EQ(nearness_rank(order[r], 3, 8), r) << order[r];
  EXPECT_EQ(nearness_rank(0, 0, 1), 0u);
  EXPECT_EQ(nearness_rank(9, 0, 10), 9u);
}

TEST(PageBudget, ReductionAveragesBlocks) {
  RgbaImage img;
  img.width = 3;
  img.height = 2;
  img.pixels = {0, 0, 0, 255, 200, 0, 0, 255, 9, 9, 9, 255,  //
                100, 0, 0, 255, 100, 0, 0, 255, 9, 9, 9, 255};
  const RgbaImage half = client::pdf::reduce_image(img, 2);
  EXPECT_EQ(half.reduced_by, 2u);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 1u);
  EXPECT_EQ(half.pixels[0], 100);  // (0 + 200 + 100 + 100) / 4
  EXPECT_EQ(half.pixels[4], 9);    // the right column alone
  EXPECT_EQ(half.pixels[7], 255);
}

// Textures that record what went up and fail above a size.
class Recording final : public platform::gui::Textures {
 public:
  struct Up {
    std::string name;
    uint32_t w, h;
    const uint8_t* data;
  };
  uint32_t fail_above = UINT32_MAX;
  std::vector<Up> ups;
  std::map<platform::gui::TextureId, uint64_t> live;
  platform::gui::TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> px) override {
    if (w > fail_above) return 0;
    ups.push_back({name, w, h, px.data()});
    live[next_] = uint64_t(w) * h * 4;
    return next_++;
  }
  void release(platform::gui::TextureId id) override { live.erase(id); }
  uint64_t live_bytes() const {
    uint64_t s = 0;
    for (auto& [id, b] : live) s += b;
    return s;
  }

 private:
  platform::gui::TextureId next_ = 1;
};

RgbaImage page_image(uint32_t w, uint32_t h) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.pixels.resize(size_t(w) * h * 4);
  std::fill(img.pixels.begin(), img.pixels.end(), uint8_t(255));
  return img;
}

struct Stream {
  std::unique_ptr<client::app::PdfViewerApp> app = client::app::PdfViewerApp::new_sandboxed();
  Recording textures;
  std::unique_ptr<GuiPageSink> sink;
  shared::Sender<PdfLoadMessage> tx;
  shared::sys::FakeClock clock;
  explicit Stream(uint64_t budget) {
    sink = std::make_unique<GuiPageSink>(*app, textures, budget);
    auto [t, rx] = shared::channel<PdfLoadMessage>();
    tx = std::move(t);
    app->document.pages.pdf_rx = client::pdf::StreamSlot{std::move(rx), nullptr};
  }
  void sizes(size_t n) {
    tx.send({PdfLoadMessage::Sizes{std::vector<client::pdf::PageSize>(n, {100, 100})}});
    pump();
  }
  // As the stream sends it: fitted to the budget around the current page on its own thread.
  void page(size_t i, uint32_t side) {
    RgbaImage img = client::pdf::fit_page_image(page_image(side, side), i, app->document.pages.page_sizes.size(),
                                                app->board.current_page, sink->budget().budget());
    const uint8_t* data = img.pixels.data();
    const size_t before = textures.ups.size();
    tx.send({PdfLoadMessage::Page{i, std::move(img)}});
    pump();
    if (textures.ups.size() > before) {
      EXPECT_EQ(textures.ups.back().data, data) << "uploaded from the message's buffer";
    }
  }
  void pump() { client::pdf::pump_rasterised_pages(app->document.pages, *sink, clock); }
  const Recording::Up* last(size_t page) {
    const std::string name = "pdf_page_" + std::to_string(page);
    for (auto it = textures.ups.rbegin(); it != textures.ups.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
};

// 20 pages of 100 × 100 px (40 000 bytes) under a 400 000-byte budget: the whole document would
// take 800 000, so the 5 nearest pages go up at full size and the rest reduced, and the live
// textures never pass the budget, also when the current page moves and the pages come again.
TEST(PageBudget, NearestPagesFullTheRestReducedNeverOverBudget) {
  Stream s(400000);
  EXPECT_EQ(s.app->document.pages.texture_budget, 400000u) << "the streams fit their images to the sink's budget";
  s.sizes(20);
  auto check = [&](const char* when) {
    EXPECT_LE(s.textures.live_bytes(), 400000u) << when;
    EXPECT_EQ(s.sink->budget().used(), s.textures.live_bytes()) << when;
  };
  s.app->board.current_page = 0;
  for (size_t i = 0; i < 20; ++i) {
    s.page(i, 100);
    check("first pass");
  }
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.last(i)->w, 100u) << i;
    EXPECT_FALSE(s.sink->is_reduced_page(i));
  }
  for (size_t i = 5; i < 20; ++i) {
    EXPECT_LT(s.last(i)->w, 100u) << i;
    EXPECT_TRUE(s.sink->is_reduced_page(i));
  }
  // A full page goes up straight from the message's buffer.
  // Moving to page 15 and streaming again nearest first: 15 and its neighbours become full.
  s.app->board.current_page = 15;
  for (size_t i : {15, 14, 16, 13, 17, 12, 18, 11, 19, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) {
    s.page(i, 100);
    check("second pass");
  }
  for (size_t i : {13, 14, 15, 16, 17}) EXPECT_FALSE(s.sink->is_reduced_page(i)) << i;
  for (size_t i : {0, 4, 10}) EXPECT_TRUE(s.sink->is_reduced_page(i)) << i;
}

// Everything fits: every page full. A texture that cannot be made keeps the placeholder.
TEST(PageBudget, AllFullWhenTheDocumentFitsAndFailedUploadsKeepThePlaceholder) {
  Stream s(client::ui::kPageTextureBudget);
  s.sizes(3);
  const auto placeholder = s.app->document.pages.page_textures[2];
  s.textures.fail_above = 150;
  s.page(0, 100);
  s.page(1, 100);
  s.page(2, 200);  // cannot be made
  EXPECT_FALSE(s.sink->is_reduced_page(0));
  EXPECT_EQ(s.app->document.pages.page_textures[2], placeholder);
  EXPECT_EQ(s.textures.live.count(placeholder), 1u);
}

// The upload reads the message's own buffer: no pixel is copied before it goes up.
TEST(PageBudget, FullUploadReadsTheMessageBuffer) {
  Recording tex;
  auto app = client::app::PdfViewerApp::new_sandboxed();
  app->document.pages.page_sizes.assign(1, {100, 100});
  GuiPageSink sink(*app, tex);
  RgbaImage img = page_image(64, 64);
  const uint8_t* data = img.pixels.data();
  ASSERT_NE(sink.upload_texture("pdf_page_0", std::move(img)), 0u);
  EXPECT_EQ(tex.ups.back().data, data);
}

TEST(PageBudget, TextureNames) {
  bool ph = false;
  EXPECT_EQ(client::ui::page_of_texture_name("pdf_page_12", &ph), 12u);
  EXPECT_FALSE(ph);
  EXPECT_EQ(client::ui::page_of_texture_name("pdf_page_3_ph", &ph), 3u);
  EXPECT_TRUE(ph);
  for (const char* n : {"merge_preview_1", "pdf_page_", "pdf_page_1x", "pdf_page_-1"})
    EXPECT_FALSE(client::ui::page_of_texture_name(n)) << n;
}

}  // namespace
