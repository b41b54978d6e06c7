#include "client/ui/page_budget.h"

#include <algorithm>

namespace client::ui {

PageTextureBudget::Plan PageTextureBudget::plan(size_t page, uint32_t w, uint32_t h, uint64_t bytes,
                                                size_t page_count, size_t current,
                                                std::optional<uint64_t> replaced) const {
  Plan p;
  page_count = std::max(page_count, page + 1);
  uint64_t others = used_;
  if (replaced)
    if (auto it = entries_.find(*replaced); it != entries_.end()) others -= it->second.bytes;
  if (others + bytes <= budget_) return p;
  if (pdf::full_resolution_page(page, w, h, page_count, current, budget_, texture_bytes_)) {
    // Make room by dropping full-resolution copies of pages outside the near set, farthest first.
    std::vector<std::pair<size_t, uint64_t>> far;  // (rank, id)
    for (const auto& [id, e] : entries_) {
      if (replaced && id == *replaced) continue;
      if (e.reduced || e.bytes <= 4) continue;
      if (pdf::full_resolution_page(e.page, w, h, page_count, current, budget_, texture_bytes_)) continue;
      far.push_back({pdf::nearness_rank(e.page, current, page_count), id});
    }
    std::sort(far.begin(), far.end(), [](auto& a, auto& b) { return a.first > b.first; });
    uint64_t freed = 0;
    for (const auto& [r, id] : far) {
      if (others - freed + bytes <= budget_) break;
      freed += entries_.at(id).bytes;  // the shared placeholder takes its place
      p.evict.push_back(id);
    }
    if (others - freed + bytes <= budget_) return p;
    p.evict.clear();
  }
  p.fits = false;
  return p;
}

void PageTextureBudget::add(uint64_t id, size_t page, uint64_t bytes, bool reduced) {
  if (!id) return;
  remove(id);
  entries_[id] = Entry{page, bytes, reduced};
  used_ += bytes;
}

void PageTextureBudget::remove(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  used_ -= it->second.bytes;
  entries_.erase(it);
}

bool PageTextureBudget::is_reduced(uint64_t id) const {
  auto it = entries_.find(id);
  return it != entries_.end() && it->second.reduced;
}

}  // namespace client::ui
