// Named RGBA textures (straight alpha, linear filtering, edges clamped). Handles are shared:
// the last holder of a handle frees the texture.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

namespace platform::gui {

using TextureId = uint64_t;  // what ImGui draws with (ImTextureID); 0 is none

// One piece of a texture held as tiles: the part of the whole it shows (fractions of its width
// and height) and where that part lies in the tile's own texture.
struct Tile {
  TextureId id = 0;  // 0: not written yet
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

class Textures {
 public:
  virtual ~Textures() = default;
  // `pixels` holds width × height × 4 bytes, rows from the top.
  virtual TextureId upload(const std::string& name, uint32_t width, uint32_t height, std::span<const uint8_t> pixels) = 0;
  virtual void release(TextureId id) = 0;
  // A texture filled over several calls: made with undefined contents, then `rows` rows from
  // `y` down written from `pixels` (rows × width × 4 bytes). 0 / false: not possible.
  virtual TextureId create(const std::string& name, uint32_t width, uint32_t height) {
    (void)name, (void)width, (void)height;
    return 0;
  }
  virtual bool write_rows(TextureId id, uint32_t y, uint32_t width, uint32_t rows, std::span<const uint8_t> pixels) {
    (void)id, (void)y, (void)width, (void)rows, (void)pixels;
    return false;
  }
  // Writes a w × h rectangle at (x, y) from `pixels`, whose rows are `row_pixels` pixels apart.
  virtual bool write_rect(TextureId id, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* pixels,
                          uint32_t row_pixels) {
    (void)id, (void)x, (void)y, (void)w, (void)h, (void)pixels, (void)row_pixels;
    return false;
  }
  // Textures held as tiles. `tile_count` of a size: how many tiles it takes (0: held whole).
  // A texture from `create` gets its tiles one by one: `write_tile` makes tile k and fills it
  // from the whole image's pixels (width × height × 4 bytes). `tiles` lists them for drawing;
  // empty for a texture held whole.
  virtual size_t tile_count(uint32_t width, uint32_t height) const {
    (void)width, (void)height;
    return 0;
  }
  virtual bool write_tile(TextureId id, size_t k, std::span<const uint8_t> pixels) {
    (void)id, (void)k, (void)pixels;
    return false;
  }
  // Tile k as `write_tile` makes it, from a w × h part of the whole image whose top left pixel is
  // (x, y) of the image; false when the part lacks the tile's pixels or its border.
  virtual bool write_tile_part(TextureId id, size_t k, const uint8_t* pixels, uint32_t x, uint32_t y, uint32_t w,
                               uint32_t h) {
    (void)id, (void)k, (void)pixels, (void)x, (void)y, (void)w, (void)h;
    return false;
  }
  virtual std::span<const Tile> tiles(TextureId id) const {
    (void)id;
    return {};
  }
  // The memory a texture of this size takes.
  virtual uint64_t texture_bytes(uint32_t width, uint32_t height) const { return uint64_t(width) * height * 4; }
  // The most a store's pool of reusable memory (tiles in use and spare) may hold; 0: its own limit.
  virtual void set_pool_bytes(uint64_t bytes) { (void)bytes; }
  // Deletes what is kept for later textures (released tiles, textures kept for reuse), and then
  // gives the heap's free pages back (a store with nothing of its own does nothing).
  virtual void release_spares() {}
};

// A shared texture handle: frees the texture when the last copy goes.
class TextureHandle {
 public:
  TextureHandle() = default;
  TextureHandle(Textures* store, TextureId id, uint32_t w, uint32_t h)
      : state_(std::make_shared<State>(store, id, w, h)) {}  // no temporary State: its end would free the texture
  TextureId id() const { return state_ ? state_->id : 0; }
  uint32_t width() const { return state_ ? state_->w : 0; }
  uint32_t height() const { return state_ ? state_->h : 0; }
  explicit operator bool() const { return id() != 0; }

 private:
  struct State {
    Textures* store;
    TextureId id;
    uint32_t w, h;
    ~State() {
      if (store && id) store->release(id);
    }
  };
  std::shared_ptr<State> state_;
};

// Textures without a GPU (the headless harness): ids and sizes only.
class MemoryTextures final : public Textures {
 public:
  struct Entry {
    std::string name;
    uint32_t width, height;
  };
  TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t>) override {
    const TextureId id = next_++;
    live_[id] = Entry{name, w, h};
    return id;
  }
  void release(TextureId id) override { live_.erase(id); }
  TextureId create(const std::string& name, uint32_t w, uint32_t h) override { return upload(name, w, h, {}); }
  bool write_rows(TextureId id, uint32_t, uint32_t, uint32_t, std::span<const uint8_t>) override {
    return live_.contains(id);
  }
  bool write_rect(TextureId id, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t) override {
    return live_.contains(id);
  }
  const std::unordered_map<TextureId, Entry>& live() const { return live_; }

 private:
  TextureId next_ = 1000;
  std::unordered_map<TextureId, Entry> live_;
};

}  // namespace platform::gui
