// The page consumer's sink in the GUI: page images become named GL (or harness) textures counted
// in the page-texture budget, toasts go to the status message, crash reports to the crash-report path.
#pragma once
#include <functional>
#include <optional>

#include "client/app/pdf_viewer_app.h"
#include "client/pdf/consumer.h"
#include "client/ui/page_budget.h"
#include "platform/gui/textures.h"
#include "platform/gui/tiled_textures.h"

namespace client::ui {

class GuiPageSink final : public pdf::PageSink {
 public:
  GuiPageSink(app::PdfViewerApp& app, platform::gui::Textures& textures) : app_(app), textures_(textures) {
    // Held as tiles: the budget counts the tiles' bytes.
    if (textures.tile_count(4096, 4096) > 0) app.document.pages.texture_bytes = platform::gui::tiled_texture_bytes;
  }
  // Releases the placeholder.
  ~GuiPageSink() override;
  GuiPageSink(const GuiPageSink&) = delete;
  GuiPageSink& operator=(const GuiPageSink&) = delete;
  // Uploads straight from the image's buffer (pixels are never touched here). A page image
  // ("pdf_page_{i}") that cannot be made answers 0 and the page keeps its texture.
  pdf::TextureId upload_texture(const std::string& name, pdf::RgbaImage image) override;
  void release_texture(pdf::TextureId id) override;
  void set_toast(const std::string& text, std::chrono::steady_clock::time_point at) override;
  void report_crash(const std::string& text) override;
  void request_frame() override;
  pdf::TextureId begin_texture(const std::string& name, const pdf::RgbaImage& image) override;
  bool write_rows(pdf::TextureId id, const pdf::RgbaImage& image, uint32_t y, uint32_t rows) override;
  size_t tile_count(const pdf::RgbaImage& image) override;
  bool write_tile(pdf::TextureId id, const pdf::RgbaImage& image, size_t k) override;
  bool write_tile_part(pdf::TextureId id, const pdf::RgbaImage& part, uint32_t x, uint32_t y, size_t k) override;

  // Whether the page's texture now is a reduced copy.
  bool is_reduced_page(size_t page) const;
  const PageTextureBudget& budget() const { return budget_; }
  // The most the window of page images can take for the board's view: the budget, and the cap of
  // the tile pool (tiles in use and spare).
  void set_budget(uint64_t bytes);

 private:
  // A page texture counted in the budget, made by `make` (an upload or an empty texture).
  pdf::TextureId make_texture(const std::string& name, const pdf::RgbaImage& image,
                              const std::function<pdf::TextureId()>& make);

  app::PdfViewerApp& app_;
  platform::gui::Textures& textures_;
  PageTextureBudget budget_;
  pdf::TextureId placeholder_ = 0;  // the 1 × 1 white texture every placeholder shows
};

// The page index of a page texture name: "pdf_page_{i}" (placeholder: "pdf_page_{i}_ph").
std::optional<size_t> page_of_texture_name(const std::string& name, bool* placeholder = nullptr);

}  // namespace client::ui
