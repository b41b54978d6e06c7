// Large textures held as grids of tiles of one fixed size over another store. Making a texture
// costs about as much as its memory on a software renderer, and far more than filling one that
// exists: every tile is the same size, so a released tile is filled again for any later image,
// whatever its size, and a large image can go up one cheap tile at a time.
//
// Each tile holds kTileStep × kTileStep pixels of the image inside a one-pixel border copied from
// its neighbours (or repeated at the image's edges), so linear filtering across tile edges reads
// what one whole texture would and shows no seams.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/gui/textures.h"

namespace platform::gui {

inline constexpr uint32_t kTileSize = 256;
inline constexpr uint32_t kTileStep = kTileSize - 2;
// Images up to this many bytes are held whole: one texture is cheap enough to make at once.
inline constexpr uint64_t kWholeTextureBytes = uint64_t(1) << 20;
// Released tiles kept for the next images (fewer when the pool's cap leaves less room beside the
// tiles in use); more go a few per frame.
inline constexpr size_t kSpareTiles = 256;
inline constexpr size_t kTileDeletesPerFrame = 32;
// What the deletes after a frame may take on a window's store (see set_delete_budget).
inline constexpr std::chrono::microseconds kTileDeleteBudget{2000};

// Bytes of a w × h texture as TiledTextures holds it (whole or as tiles); any thread may call it.
uint64_t tiled_texture_bytes(uint32_t width, uint32_t height);

class TiledTextures final : public Textures {
 public:
  explicit TiledTextures(Textures& inner) : inner_(inner) {}
  // Tiles go with the inner store (and its GL context).

  TextureId upload(const std::string& name, uint32_t width, uint32_t height, std::span<const uint8_t> pixels) override;
  void release(TextureId id) override;
  TextureId create(const std::string& name, uint32_t width, uint32_t height) override;
  bool write_rows(TextureId id, uint32_t y, uint32_t width, uint32_t rows, std::span<const uint8_t> pixels) override;
  bool write_rect(TextureId id, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* pixels,
                  uint32_t row_pixels) override;
  size_t tile_count(uint32_t width, uint32_t height) const override;
  bool write_tile(TextureId id, size_t k, std::span<const uint8_t> pixels) override;
  bool write_tile_part(TextureId id, size_t k, const uint8_t* pixels, uint32_t x, uint32_t y, uint32_t w,
                       uint32_t h) override;
  std::span<const Tile> tiles(TextureId id) const override;
  uint64_t texture_bytes(uint32_t width, uint32_t height) const override;
  // Tiles in use and spare together stay within `bytes` (spares go first); 0: kSpareTiles spares.
  void set_pool_bytes(uint64_t bytes) override;
  // Every tile not in use goes, kTileDeletesPerFrame a frame; then the inner store's spares and the
  // heap's free pages.
  void release_spares() override;

  // After each frame has been drawn: deletes a few of the tiles beyond the spares.
  void end_frame();
  // The deletes after a frame also stop once they have taken `budget` by `now` (at least one goes
  // each frame): a software renderer's delete can take milliseconds. Without it, only the count
  // bounds them.
  void set_delete_budget(std::chrono::nanoseconds budget, std::function<std::chrono::steady_clock::time_point()> now);

  size_t spare_tiles() const { return spare_.size(); }
  size_t tiles_made() const { return made_; }
  size_t tiles_in_use() const { return in_use_; }
  // Tiles still waiting to be deleted after the coming frames.
  bool deletes_pending() const { return !doomed_.empty() || spare_.size() > spares_allowed() || releasing_; }

 private:
  struct Tiled {
    uint32_t width = 0, height = 0, cols = 0;
    std::vector<Tile> tiles;
  };
  TextureId take_tile();
  void drop_tile(TextureId tile);
  size_t spares_allowed() const;
  void finish_release();

  Textures& inner_;
  std::unordered_map<TextureId, Tiled> tiled_;
  TextureId next_ = TextureId(1) << 62;  // apart from any id of the inner store
  std::vector<TextureId> spare_, doomed_;
  size_t made_ = 0;
  size_t in_use_ = 0;
  uint64_t pool_bytes_ = 0;
  bool releasing_ = false;  // release_spares asked: no spares are kept until the last tile has gone
  std::chrono::nanoseconds delete_budget_{0};
  std::function<std::chrono::steady_clock::time_point()> now_;
};

}  // namespace platform::gui
