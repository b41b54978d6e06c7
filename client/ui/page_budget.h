// The page-texture budget: what the page textures of a document take, and the most the window of
// page images kept around the reader (client/pdf/page_window.h) can take for the board's view and
// zoom. The board sets the figure as the view changes; the tile pool is capped by it. Nothing here
// touches pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace client::ui {

class PageTextureBudget {
 public:
  explicit PageTextureBudget(uint64_t budget = 0) : budget_(budget) {}
  void set_budget(uint64_t bytes) { budget_ = bytes; }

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
