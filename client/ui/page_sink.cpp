#include "client/ui/page_sink.h"

#include "client/app/documents.h"
#include "client/ui/pending_phases.h"

namespace client::ui {

pdf::TextureId GuiPageSink::upload_texture(const std::string& name, pdf::RgbaImage image) {
  return textures_.upload(name, image.width, image.height,
                          std::span<const uint8_t>(image.pixels.data(), image.pixels.size()));
}

void GuiPageSink::release_texture(pdf::TextureId id) { textures_.release(id); }

void GuiPageSink::set_toast(const std::string& text, std::chrono::steady_clock::time_point) {
  app::toast(app_, text);
}

void GuiPageSink::report_crash(const std::string& text) { pending::report_crash(app_, text); }

}  // namespace client::ui
