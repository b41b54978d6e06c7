// Textures in the window's OpenGL context.
#pragma once
#include "platform/gui/textures.h"

namespace platform::gui {

class GlTextures final : public Textures {
 public:
  TextureId upload(const std::string& name, uint32_t width, uint32_t height, std::span<const uint8_t> pixels) override;
  void release(TextureId id) override;
  TextureId create(const std::string& name, uint32_t width, uint32_t height) override;
  bool write_rows(TextureId id, uint32_t y, uint32_t width, uint32_t rows, std::span<const uint8_t> pixels) override;
  size_t live() const { return live_; }

 private:
  size_t live_ = 0;
};

}  // namespace platform::gui
