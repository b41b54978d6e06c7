/*
 * Drives the GUI page sink against a fake texture store and checks its byte budget, placeholder
 * handling and texture naming. Stream feeds page messages through a channel, and pump moves them
 * synchronously into the sink, which uploads to Recording. Recording keeps both the history of
 * uploads and the set still live, so the sink's own accounting can be compared with an independent
 * total. Page sizes have to be sent before pages, since the placeholders are looked up after that
 * step.
 */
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

// Textures that record what went up and fail above a size.
class Recording final : public platform::gui::Textures {
 public:
  struct Up {
    std::string name;
    uint32_t w, h;
    // Kept for address comparison only; the pixels may be freed once the upload returns, so do not
    // read through it.
    const uint8_t* data;
  };
  uint32_t fail_above = UINT32_MAX;
  std::vector<Up> ups;
  std::map<platform::gui::TextureId, uint64_t> live;
  platform::gui::TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> px) override {
    // Zero is the failure result, which is why next_ starts at 1. A refused upload leaves no trace
    // in ups or live.
    if (w > fail_above) return 0;
    ups.push_back({name, w, h, px.data()});
    // Widening before the multiplication keeps large textures from overflowing 32 bits; a 100 by
    // 100 page counts as 40000 bytes.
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
  // Declared after app and textures, which it is built on, so it is destroyed before them.
  std::unique_ptr<GuiPageSink> sink;
  shared::Sender<PdfLoadMessage> tx;
  shared::sys::FakeClock clock;
  Stream() {
    sink = std::make_unique<GuiPageSink>(*app, textures);
    auto [t, rx] = shared::channel<PdfLoadMessage>();
    tx = std::move(t);
    app->document.pages.pdf_rx = client::pdf::StreamSlot{std::move(rx), nullptr};
  }
  void sizes(size_t n) {
    tx.send({PdfLoadMessage::Sizes{std::vector<client::pdf::PageSize>(n, {100, 100})}});
    pump();
  }
  void page(size_t i, uint32_t side, uint32_t reduced_by = 1) {
    RgbaImage img = page_image(side, side);
    img.reduced_by = reduced_by;
    // Taken before the move: moving the image hands over its heap buffer, so an upload without a
    // copy shows this same address.
    const uint8_t* data = img.pixels.data();
    const size_t before = textures.ups.size();
    tx.send({PdfLoadMessage::Page{i, std::move(img)}});
    pump();
    // A refused upload adds no entry, and back() would then describe an earlier texture.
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

// The budget counts what the page textures hold, reduced copies marked; a texture that cannot be
// made keeps the placeholder and is not counted.
TEST(PageBudget, CountsWhatIsHeldAndFailedUploadsKeepThePlaceholder) {
  Stream s;
  s.sizes(3);
  const auto placeholder = s.app->document.pages.page_textures[2];
  // Set after the placeholders exist, so of the uploads below only the 200 wide page exceeds the
  // limit.
  s.textures.fail_above = 150;
  s.page(0, 100);
  s.page(1, 50, client::pdf::kReducedBy);
  s.page(2, 200);  // cannot be made
  EXPECT_FALSE(s.sink->is_reduced_page(0));
  EXPECT_TRUE(s.sink->is_reduced_page(1));
  EXPECT_EQ(s.app->document.pages.page_textures[2], placeholder);
  EXPECT_EQ(s.textures.live.count(placeholder), 1u);
  EXPECT_EQ(s.sink->budget().used(), s.textures.live_bytes());
  s.page(0, 100);  // again: the old texture goes
  // Replacing page 0 must leave its share at 40000 bytes, not 80000; an unreleased old texture
  // would raise live_bytes above used().
  EXPECT_EQ(s.sink->budget().used(), s.textures.live_bytes());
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
  // Rejected in turn: another prefix, no digits, a trailing character after the number, and a
  // sign.
  for (const char* n : {"merge_preview_1", "pdf_page_", "pdf_page_1x", "pdf_page_-1"})
    EXPECT_FALSE(client::ui::page_of_texture_name(n)) << n;
}

}  // namespace
