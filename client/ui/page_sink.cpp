/*
 * Moves page images into GUI textures and keeps the texture budget in step with them. Whole
 * uploads and textures created first and filled by rows or tiles both go through make_texture,
 * which shares one texture among one-pixel placeholders and books page textures under their page
 * number. release_texture takes the booking back, so a page texture has to be freed through it for
 * the total to stay right. Toasts, crash reports and frame requests are passed on to the app.
 */
#include "client/ui/page_sink.h"

#include <algorithm>
#include <charconv>

#include "client/actions/documents.h"
#include "client/ui/pending_phases.h"

namespace client::ui {

// Accepts the prefix, a decimal number and an optional "_ph", nothing else: "pdf_page_12_ph" gives
// 12 with placeholder true, while "pdf_page_" and "pdf_page_12x" give nothing. `placeholder` may
// be null and is written only on success.
std::optional<size_t> page_of_texture_name(const std::string& name, bool* placeholder) {
  constexpr std::string_view prefix = "pdf_page_";
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const char* b = name.data() + prefix.size();
  const char* e = name.data() + name.size();
  size_t page = 0;
  auto [p, ec] = std::from_chars(b, e, page);
  if (ec != std::errc() || p == b) return std::nullopt;
  const std::string_view rest(p, size_t(e - p));
  if (rest != "" && rest != "_ph") return std::nullopt;
  if (placeholder) *placeholder = rest == "_ph";
  return page;
}

namespace {

pdf::TextureId upload(platform::gui::Textures& t, const std::string& name, const pdf::RgbaImage& img) {
  return t.upload(name, img.width, img.height, std::span<const uint8_t>(img.pixels.data(), img.pixels.size()));
}

}  // namespace

pdf::TextureId GuiPageSink::upload_texture(const std::string& name, pdf::RgbaImage image) {
  // Straight from the message's buffer, which goes back to the page-buffer cache afterwards.
  return make_texture(name, image, [&] { return upload(textures_, name, image); });
}

pdf::TextureId GuiPageSink::begin_texture(const std::string& name, const pdf::RgbaImage& image) {
  return make_texture(name, image, [&] { return textures_.create(name, image.width, image.height); });
}

bool GuiPageSink::write_rows(pdf::TextureId id, const pdf::RgbaImage& image, uint32_t y, uint32_t rows) {
  // Subtracting after the test of y keeps the unsigned arithmetic from wrapping, as y + rows
  // could. With height 100 and y 90, 10 rows pass and 11 are refused.
  if (y >= image.height || rows > image.height - y) return false;
  const size_t row = size_t(image.width) * 4;
  return textures_.write_rows(id, y, image.width, rows,
                              std::span<const uint8_t>(image.pixels.data() + y * row, rows * row));
}

size_t GuiPageSink::tile_count(const pdf::RgbaImage& image) { return textures_.tile_count(image.width, image.height); }

bool GuiPageSink::write_tile(pdf::TextureId id, const pdf::RgbaImage& image, size_t k) {
  return textures_.write_tile(id, k, std::span<const uint8_t>(image.pixels.data(), image.pixels.size()));
}

// A page's part comes cut on the tiles' grid.
static_assert(pdf::kPartGrid == platform::gui::kTileStep);

bool GuiPageSink::write_tile_part(pdf::TextureId id, const pdf::RgbaImage& part, uint32_t x, uint32_t y, size_t k) {
  // The call below passes a bare pointer without a length, so the buffer is checked here for four
  // bytes a pixel.
  if (part.pixels.size() < size_t(part.width) * part.height * 4) return false;
  return textures_.write_tile_part(id, k, part.pixels.data(), x, y, part.width, part.height);
}

// `make` runs only when a new texture is needed; once the shared placeholder exists, its id is
// returned and the name goes unused.
pdf::TextureId GuiPageSink::make_texture(const std::string& name, const pdf::RgbaImage& image,
                                         const std::function<pdf::TextureId()>& make) {
  // Both the size and the suffix must match: a larger "_ph" image gets a texture of its own and is
  // booked like a page.
  const bool white_pixel = image.width == 1 && image.height == 1 && name.ends_with("_ph");
  if (white_pixel) {
    // Every placeholder shows the one white texture: a thousand pages' sizes make no thousand textures.
    if (!placeholder_) {
      placeholder_ = make();
      budget_.add(placeholder_, 0, 4, false);  // counted once
    }
    return placeholder_;
  }
  const auto page = page_of_texture_name(name);
  // Textures whose names are not page names are created but not counted in the budget.
  if (!page) return make();
  const pdf::TextureId id = make();
  budget_.add(id, *page, textures_.texture_bytes(image.width, image.height), image.reduced_by > 1);  // tiles and all
  return id;
}

void GuiPageSink::set_budget(uint64_t bytes) {
  if (bytes == budget_.budget()) return;
  budget_.set_budget(bytes);
  textures_.set_pool_bytes(bytes);
}

GuiPageSink::~GuiPageSink() {
  // release_texture refuses this id, so the shared texture is freed here.
  if (placeholder_) textures_.release(placeholder_);
}

void GuiPageSink::release_texture(pdf::TextureId id) {
  if (id == placeholder_) return;  // shared by every placeholder, kept while the sink lives
  // Does nothing for an id that was never booked, so uncounted textures can be released the same
  // way.
  budget_.remove(id);
  textures_.release(id);
}

bool GuiPageSink::is_reduced_page(size_t page) const {
  const auto& t = app_.document.pages.page_textures;
  // A page beyond the list, or one whose texture is not booked, counts as not reduced.
  return page < t.size() && budget_.is_reduced(t[page]);
}

// The time point is ignored; only the text is passed on.
void GuiPageSink::set_toast(const std::string& text, std::chrono::steady_clock::time_point) {
  app::toast(app_, text);
}

void GuiPageSink::report_crash(const std::string& text) { pending::report_crash(app_, text); }

void GuiPageSink::request_frame() {
  // The request is dropped if the app has no repaint hook set.
  if (auto& f = app_.services().repaint_after) f(std::chrono::milliseconds(0));
}

}  // namespace client::ui
