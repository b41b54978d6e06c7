// The page-texture budget: page images nearest the current page keep their full resolution, the
// others are reduced before upload, and the textures of a document never add up to more than the
// budget. Textures that cannot be made leave what the page had.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "client/pdf/stream.h"

namespace client::ui {

inline constexpr uint64_t kPageTextureBudget = uint64_t(1) << 30;  // 1 GiB

// Position of `page` in the nearest-first order around `current` (ties to the lower index).
size_t nearness_rank(size_t page, size_t current, size_t page_count);

// A copy reduced by `factor` in each direction (each pixel the mean of its block).
pdf::RgbaImage reduce_image(const pdf::RgbaImage& src, uint32_t factor);
// Bytes of an image of w × h reduced by `factor`.
uint64_t reduced_bytes(uint32_t w, uint32_t h, uint32_t factor);

class PageTextureBudget {
 public:
  explicit PageTextureBudget(uint64_t budget = kPageTextureBudget) : budget_(budget) {}

  struct Plan {
    uint32_t factor = 1;        // 1: full resolution; 0: nothing fits (keep what the page has)
    std::vector<uint64_t> evict;  // full-resolution textures of far pages to drop first
  };
  // How page `page`'s w × h image goes up, with `replaced` (its texture now, if any) about to go.
  Plan plan(size_t page, uint32_t w, uint32_t h, size_t page_count, size_t current,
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
  uint64_t used_ = 0;
  std::unordered_map<uint64_t, Entry> entries_;
};

}  // namespace client::ui
