// What the window benchmarks share: a field of a process's status file, a texture store that hands
// every call to the window's own (for counting stores to override the calls they watch), and the
// application shell started on one score with scripted dialogs.
#pragma once
#include <cstdint>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "client/app/pdf_viewer_app.h"
#include "client/theme/style.h"
#include "client/ui/app_shell.h"
#include "platform/dialogs/file_dialogs.h"
#include "platform/gui/textures.h"

namespace bench {

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline uint64_t status_kib(const std::string& pid, const char* field) {
  std::ifstream f("/proc/" + pid + "/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

class ForwardingTextures : public platform::gui::Textures {
 public:
  explicit ForwardingTextures(platform::gui::Textures& inner) : inner_(inner) {}
  platform::gui::TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> px) override {
    return inner_.upload(name, w, h, px);
  }
  void release(platform::gui::TextureId id) override { inner_.release(id); }
  platform::gui::TextureId create(const std::string& name, uint32_t w, uint32_t h) override {
    return inner_.create(name, w, h);
  }
  bool write_rows(platform::gui::TextureId id, uint32_t y, uint32_t w, uint32_t rows, std::span<const uint8_t> px) override {
    return inner_.write_rows(id, y, w, rows, px);
  }
  bool write_rect(platform::gui::TextureId id, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* px,
                  uint32_t row_pixels) override {
    return inner_.write_rect(id, x, y, w, h, px, row_pixels);
  }
  size_t tile_count(uint32_t w, uint32_t h) const override { return inner_.tile_count(w, h); }
  bool write_tile(platform::gui::TextureId id, size_t k, std::span<const uint8_t> px) override {
    return inner_.write_tile(id, k, px);
  }
  bool write_tile_part(platform::gui::TextureId id, size_t k, const uint8_t* px, uint32_t x, uint32_t y, uint32_t w,
                       uint32_t h) override {
    return inner_.write_tile_part(id, k, px, x, y, w, h);
  }
  std::span<const platform::gui::Tile> tiles(platform::gui::TextureId id) const override { return inner_.tiles(id); }
  uint64_t texture_bytes(uint32_t w, uint32_t h) const override { return inner_.texture_bytes(w, h); }
  void set_pool_bytes(uint64_t bytes) override { inner_.set_pool_bytes(bytes); }
  void release_spares() override { inner_.release_spares(); }

 protected:
  platform::gui::Textures& inner_;
};

// The shell on `pdf`, in the window's look, with scripted file dialogs (kept in `dialogs` when given).
inline std::unique_ptr<client::ui::AppShell> window_shell(
    platform::gui::GuiContext& ctx, std::string pdf,
    std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs = nullptr) {
  client::theme::apply_style();
  client::app::StartArgs start;
  start.files = {std::move(pdf)};
  start.services.dialogs = dialogs ? dialogs : std::make_shared<platform::dialogs::ScriptedDialogs>();
  client::ui::attach_gui_services(start.services, ctx);
  return std::make_unique<client::ui::AppShell>(client::app::PdfViewerApp::create(std::move(start)), ctx);
}

}  // namespace bench
