// The page-texture budget: page images nearest the current page keep their full resolution, the
// others arrive reduced by their stream (client/pdf/page_reduction.h), and the textures of a
// document never add up to more than the budget. Nothing here touches pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "client/pdf/page_reduction.h"

namespace client::ui {

inline constexpr uint64_t kPageTextureBudget = uint64_t(1) << 30;  // 1 GiB

class PageTextureBudget {
 public:
  explicit PageTextureBudget(uint64_t budget = kPageTextureBudget) : budget_(budget) {}
  // How the textures count (tiles and all), as the streams count them.
  void set_texture_bytes(pdf::TextureBytes bytes) { texture_bytes_ = bytes; }

  struct Plan {
    bool fits = true;             // false: the page keeps what it has
    std::vector<uint64_t> evict;  // full-resolution textures of far pages to drop first
  };
  // Whether page `page`'s image of `bytes` can go up, with `replaced` (its texture now, if any)
  // about to go. A page of the full-resolution set (`w` × `h` at full size) makes room by
  // dropping full copies of far pages, farthest first.
  Plan plan(size_t page, uint32_t w, uint32_t h, uint64_t bytes, size_t page_count, size_t current,
            std::optional<uint64_t> replaced) const;

  void add(uint64_t id, size_t page, uint64_t bytes, bool reduced);
  void remove(uint64_t id);
  bool is_reduced(uint64_t id) const;
  uint64_t used() const { return used_; }
  uint64_t budget() const { return budget_; }
  size_t count() const { return entries_.size(); }

 private:
  struct Entry {
    size_t page = 0;
    uint64_t bytes = 0;
    bool reduced = false;
  };
  uint64_t budget_;
  pdf::TextureBytes texture_bytes_ = nullptr;
  uint64_t used_ = 0;
  std::unordered_map<uint64_t, Entry> entries_;
};

}  // namespace client::ui
