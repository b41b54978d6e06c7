// Textures in the window's OpenGL context. Released large textures are kept a while and filled
// again for the next texture of the same size: a software renderer clears and faults in every new
// texture's memory on the interface thread, which costs more than the upload itself.
#pragma once
#include <unordered_map>
#include <vector>

#include "platform/gui/textures.h"

namespace platform::gui {

class GlTextures final : public Textures {
 public:
  TextureId upload(const std::string& name, uint32_t width, uint32_t height, std::span<const uint8_t> pixels) override;
  void release(TextureId id) override;
  TextureId create(const std::string& name, uint32_t width, uint32_t height) override;
  bool write_rows(TextureId id, uint32_t y, uint32_t width, uint32_t rows, std::span<const uint8_t> pixels) override;
  bool write_rect(TextureId id, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* pixels,
                  uint32_t row_pixels) override;
  void release_spares() override;
  size_t live() const { return live_; }
  // Kept textures go with the GL context.

 private:
  struct Size {
    uint32_t w = 0, h = 0;
  };
  // A kept texture of exactly w × h, or 0.
  unsigned take_spare(uint32_t w, uint32_t h);
  size_t live_ = 0;
  std::unordered_map<unsigned, Size> sizes_;  // live textures worth keeping
  std::vector<std::pair<unsigned, Size>> spare_;  // oldest first
  size_t spare_bytes_ = 0;
};

}  // namespace platform::gui
