/*
 * Splits an image too large to hold whole into a grid of equal tiles kept in the inner store, and
 * passes smaller images through to that store. create only lays out the grid; a cell gets its
 * texture when write_tile_part first fills it, from the spare or doomed lists if they have one.
 * Released tiles return to those lists, and end_frame deletes the doomed ones a few at a time. Ids
 * found in tiled_ belong to this class; release, tiles, write_rows and write_rect hand other ids
 * to the inner store.
 */
#include "platform/gui/tiled_textures.h"

#include <algorithm>
#include <cstring>

#include "shared/sys/heap.h"

namespace platform::gui {

namespace {

// Rounds up so that a partial last tile counts: 254 pixels take 1, 255 take 2.
uint32_t tiles_across(uint32_t pixels) { return (pixels + kTileStep - 1) / kTileStep; }

// 0 means held whole, or empty. 512 × 512 is exactly the limit and stays whole; 1000 × 600 takes 4
// × 3 = 12 tiles.
size_t tiles_for(uint32_t w, uint32_t h) {
  if (w == 0 || h == 0 || uint64_t(w) * h * 4 <= kWholeTextureBytes) return 0;
  return size_t(tiles_across(w)) * tiles_across(h);
}

}  // namespace

uint64_t tiled_texture_bytes(uint32_t w, uint32_t h) {
  // Partly filled tiles count in full: 1000 × 600 comes to 12 × 262144 = 3145728 bytes, against
  // 2400000 of pixels.
  if (const size_t n = tiles_for(w, h)) return uint64_t(n) * kTileSize * kTileSize * 4;
  return uint64_t(w) * h * 4;
}

size_t TiledTextures::tile_count(uint32_t w, uint32_t h) const { return tiles_for(w, h); }

uint64_t TiledTextures::texture_bytes(uint32_t w, uint32_t h) const {
  if (tiles_for(w, h)) return tiled_texture_bytes(w, h);
  return inner_.texture_bytes(w, h);
}

TextureId TiledTextures::create(const std::string& name, uint32_t w, uint32_t h) {
  if (!tile_count(w, h)) return inner_.create(name, w, h);
  Tiled t;
  t.width = w;
  t.height = h;
  t.cols = tiles_across(w);
  const uint32_t rows = tiles_across(h);
  t.tiles.reserve(size_t(t.cols) * rows);
  for (uint32_t ty = 0; ty < rows; ++ty) {
    for (uint32_t tx = 0; tx < t.cols; ++tx) {
      const uint32_t x0 = tx * kTileStep, y0 = ty * kTileStep;
      // The last column and row may own fewer pixels: at width 1000 the fourth column starts at
      // 762 and owns 238.
      const uint32_t ow = std::min(kTileStep, w - x0), oh = std::min(kTileStep, h - y0);
      Tile tile;
      // Neighbours compute their shared edge from the same numbers: the same float.
      tile.x0 = float(double(x0) / w);
      tile.x1 = float(double(x0 + ow) / w);
      tile.y0 = float(double(y0) / h);
      tile.y1 = float(double(y0 + oh) / h);
      // Texture coordinates leave out the border: a full tile spans 1/256 to 255/256, one owning
      // 238 pixels ends at 239/256.
      tile.u0 = tile.v0 = 1.0f / kTileSize;
      tile.u1 = float(1 + ow) / kTileSize;
      tile.v1 = float(1 + oh) / kTileSize;
      t.tiles.push_back(tile);
    }
  }
  const TextureId id = next_++;
  tiled_.emplace(id, std::move(t));
  return id;
}

TextureId TiledTextures::upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> pixels) {
  if (!tile_count(w, h)) return inner_.upload(name, w, h, pixels);
  if (pixels.size() < size_t(w) * h * 4) return 0;
  const TextureId id = create(name, w, h);
  const size_t n = tiled_.at(id).tiles.size();
  for (size_t k = 0; k < n; ++k) {
    // One failed tile undoes the whole upload, so the caller gets a complete texture or 0.
    if (!write_tile(id, k, pixels)) {
      release(id);
      return 0;
    }
  }
  return id;
}

size_t TiledTextures::spares_allowed() const {
  if (!pool_bytes_) return kSpareTiles;
  const uint64_t pool = pool_bytes_ / (uint64_t(kTileSize) * kTileSize * 4);
  // Comparing first keeps the unsigned subtraction from wrapping. A 64 MiB pool is 256 tiles; with
  // 200 in use, 56 spares may stay.
  return pool > in_use_ ? size_t(std::min<uint64_t>(kSpareTiles, pool - in_use_)) : 0;
}

// Takes effect on spares at the next end_frame. take_tile does not consult it, so tiles in use can
// exceed the cap.
void TiledTextures::set_pool_bytes(uint64_t bytes) { pool_bytes_ = bytes; }

TextureId TiledTextures::take_tile() {
  TextureId t = 0;
  // Doomed tiles still exist until end_frame deletes them, so they too are reused before a new one
  // is made.
  for (auto* list : {&spare_, &doomed_}) {
    if (list->empty()) continue;
    t = list->back();
    list->pop_back();
    break;
  }
  if (!t) {
    t = inner_.create("tile", kTileSize, kTileSize);
    if (t) ++made_;
  }
  if (t) ++in_use_;
  return t;
}

// The caller must forget the id, as the tile may go to another image next. in_use_ drops before
// spares_allowed reads it, so the freed tile counts as room for itself.
void TiledTextures::drop_tile(TextureId tile) {
  if (!tile) return;
  if (in_use_) --in_use_;
  (spare_.size() < spares_allowed() ? spare_ : doomed_).push_back(tile);
}

bool TiledTextures::write_tile(TextureId id, size_t k, std::span<const uint8_t> pixels) {
  auto it = tiled_.find(id);
  if (it == tiled_.end()) return false;
  const uint32_t w = it->second.width, h = it->second.height;
  if (pixels.size() < size_t(w) * h * 4) return false;
  return write_tile_part(id, k, pixels.data(), 0, 0, w, h);
}

bool TiledTextures::write_tile_part(TextureId id, size_t k, const uint8_t* pixels, uint32_t px, uint32_t py,
                                    uint32_t pw, uint32_t ph) {
  auto it = tiled_.find(id);
  if (it == tiled_.end() || !pixels) return false;
  const Tiled& t = it->second;
  const uint32_t w = t.width, h = t.height;
  if (k >= t.tiles.size()) return false;
  // Tiles run row by row: with 4 columns, k = 6 is column 2 of row 1 and starts at pixel (508,
  // 254).
  const uint32_t x0 = uint32_t(k % t.cols) * kTileStep, y0 = uint32_t(k / t.cols) * kTileStep;
  const uint32_t ow = std::min(kTileStep, w - x0), oh = std::min(kTileStep, h - y0);
  // The part with a border from its neighbours; tile pixel (1, 1) is image pixel (x0, y0).
  const uint32_t sx0 = x0 ? x0 - 1 : 0, sy0 = y0 ? y0 - 1 : 0;
  const uint32_t sx1 = std::min(w, x0 + ow + 1), sy1 = std::min(h, y0 + oh + 1);
  // The part must cover the border as well; the sums are 64-bit so that px + pw cannot wrap.
  if (sx0 < px || sy0 < py || uint64_t(sx1) > uint64_t(px) + pw || uint64_t(sy1) > uint64_t(py) + ph) return false;
  auto at = [&](uint32_t x, uint32_t y) { return pixels + (size_t(y - py) * pw + (x - px)) * 4; };
  Tile& tile = it->second.tiles[k];
  if (!tile.id) tile.id = take_tile();
  if (!tile.id) return false;
  // 1 at the image's left or top edge, where no neighbour fills the border, otherwise 0.
  const uint32_t dx = sx0 + 1 - x0, dy = sy0 + 1 - y0;
  bool ok = inner_.write_rect(tile.id, dx, dy, sx1 - sx0, sy1 - sy0, at(sx0, sy0), pw);
  // At the image's edges the border repeats the edge pixels, as clamping a whole texture would.
  if (ok && x0 == 0) ok = inner_.write_rect(tile.id, 0, dy, 1, sy1 - sy0, at(0, sy0), pw);
  if (ok && x0 + ow == w) ok = inner_.write_rect(tile.id, ow + 1, dy, 1, sy1 - sy0, at(w - 1, sy0), pw);
  // Writes a border row with its corners. Clamping is signed because x0 - 1 is -1 in the first
  // column, which then reads pixel 0.
  auto edge_row = [&](uint32_t src_y, uint32_t dst_y) {
    uint8_t row[kTileSize * 4];
    for (uint32_t i = 0; i < ow + 2; ++i) {
      const int64_t x = std::clamp<int64_t>(int64_t(x0) - 1 + i, 0, int64_t(w) - 1);
      std::memcpy(row + i * 4, at(uint32_t(x), src_y), 4);
    }
    return inner_.write_rect(tile.id, 0, dst_y, ow + 2, 1, row, ow + 2);
  };
  if (ok && y0 == 0) ok = edge_row(0, 0);
  if (ok && y0 + oh == h) ok = edge_row(h - 1, oh + 1);
  // A half-written tile is given up, and id 0 marks the cell as unwritten again; a failed rewrite
  // loses the earlier contents too.
  if (!ok) {
    drop_tile(tile.id);
    tile.id = 0;
  }
  return ok;
}

// The span points into the stored entry, so it is valid only until that id is released.
std::span<const Tile> TiledTextures::tiles(TextureId id) const {
  auto it = tiled_.find(id);
  if (it == tiled_.end()) return inner_.tiles(id);
  return it->second.tiles;
}

void TiledTextures::release(TextureId id) {
  auto it = tiled_.find(id);
  if (it == tiled_.end()) {
    inner_.release(id);
    return;
  }
  for (const Tile& tile : it->second.tiles) drop_tile(tile.id);
  tiled_.erase(it);
}

bool TiledTextures::write_rows(TextureId id, uint32_t y, uint32_t w, uint32_t rows, std::span<const uint8_t> pixels) {
  if (tiled_.contains(id)) return false;  // filled by tiles
  return inner_.write_rows(id, y, w, rows, pixels);
}

bool TiledTextures::write_rect(TextureId id, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* pixels,
                               uint32_t row_pixels) {
  if (tiled_.contains(id)) return false;
  return inner_.write_rect(id, x, y, w, h, pixels, row_pixels);
}

void TiledTextures::release_spares() {
  // Deleting hundreds of tiles at once stalls the frame: they go a few a frame (a new image takes
  // them back first), and the inner store's spares and the heap's free pages after the last.
  doomed_.insert(doomed_.end(), spare_.begin(), spare_.end());
  spare_.clear();
  releasing_ = true;
  if (doomed_.empty()) finish_release();
}

void TiledTextures::finish_release() {
  releasing_ = false;
  inner_.release_spares();
  shared::sys::give_back_free_heap_elsewhere();
}

void TiledTextures::set_delete_budget(std::chrono::nanoseconds budget,
                                      std::function<std::chrono::steady_clock::time_point()> now) {
  delete_budget_ = budget;
  now_ = std::move(now);
}

void TiledTextures::end_frame() {
  // Spares beyond what the pool's cap leaves room for go too.
  for (const size_t allowed = releasing_ ? 0 : spares_allowed(); spare_.size() > allowed;) {
    doomed_.push_back(spare_.back());
    spare_.pop_back();
  }
  const bool timed = now_ && delete_budget_.count() > 0;
  const auto started = timed ? now_() : std::chrono::steady_clock::time_point{};
  for (size_t n = 0; n < kTileDeletesPerFrame && !doomed_.empty(); ++n) {
    // The first delete skips the clock, so the queue shrinks even when one delete uses up the
    // budget. Untimed, 100 doomed tiles go as 32, 32, 32 and 4.
    if (n > 0 && timed && now_() - started >= delete_budget_) break;
    inner_.release(doomed_.back());
    doomed_.pop_back();
  }
  // Tiles dropped during a release join the queue and put off this last step.
  if (releasing_ && doomed_.empty()) finish_release();
}

}  // namespace platform::gui
