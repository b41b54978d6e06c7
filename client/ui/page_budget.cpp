#include "client/ui/page_budget.h"

#include <algorithm>

namespace client::ui {

size_t nearness_rank(size_t page, size_t current, size_t page_count) {
  if (page_count == 0) return 0;
  current = std::min(current, page_count - 1);
  const size_t d = page > current ? page - current : current - page;
  if (d == 0) return 0;
  // Pages strictly nearer: those within d − 1 on either side, inside the document.
  const size_t lo = current >= d - 1 ? current - (d - 1) : 0;
  const size_t hi = std::min(page_count - 1, current + (d - 1));
  size_t rank = hi - lo + 1;
  // At the same distance the lower page comes first.
  if (page > current && current >= d) ++rank;
  return rank;
}

uint64_t reduced_bytes(uint32_t w, uint32_t h, uint32_t factor) {
  if (factor == 0) return 0;
  const uint64_t rw = (uint64_t(w) + factor - 1) / factor, rh = (uint64_t(h) + factor - 1) / factor;
  return rw * rh * 4;
}

pdf::RgbaImage reduce_image(const pdf::RgbaImage& src, uint32_t f) {
  pdf::RgbaImage out;
  if (f <= 1 || src.width == 0 || src.height == 0) return out;
  out.width = (src.width + f - 1) / f;
  out.height = (src.height + f - 1) / f;
  out.pixels.resize(size_t(out.width) * out.height * 4);
  std::vector<uint32_t> sums(size_t(out.width) * 4);
  std::vector<uint32_t> counts(out.width);
  const uint8_t* in = src.pixels.data();
  for (uint32_t oy = 0; oy < out.height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0u);
    std::fill(counts.begin(), counts.end(), 0u);
    const uint32_t y1 = std::min(src.height, (oy + 1) * f);
    for (uint32_t y = oy * f; y < y1; ++y) {
      const uint8_t* row = in + size_t(y) * src.width * 4;
      for (uint32_t x = 0; x < src.width; ++x) {
        const uint32_t ox = x / f;
        uint32_t* s = &sums[size_t(ox) * 4];
        s[0] += row[x * 4 + 0];
        s[1] += row[x * 4 + 1];
        s[2] += row[x * 4 + 2];
        s[3] += row[x * 4 + 3];
        ++counts[ox];
      }
    }
    uint8_t* o = out.pixels.data() + size_t(oy) * out.width * 4;
    for (uint32_t ox = 0; ox < out.width; ++ox) {
      const uint32_t n = counts[ox];
      for (int c = 0; c < 4; ++c) o[ox * 4 + c] = uint8_t((sums[size_t(ox) * 4 + c] + n / 2) / n);
    }
  }
  return out;
}

PageTextureBudget::Plan PageTextureBudget::plan(size_t page, uint32_t w, uint32_t h, size_t page_count,
                                                size_t current, std::optional<uint64_t> replaced) const {
  Plan p;
  if (w == 0 || h == 0) return p;
  page_count = std::max(page_count, page + 1);
  uint64_t others = used_;
  if (replaced)
    if (auto it = entries_.find(*replaced); it != entries_.end()) others -= it->second.bytes;
  const uint64_t full = uint64_t(w) * h * 4;
  // Every page at full resolution when the whole document fits; else half the budget goes to the
  // nearest pages at full resolution and half to reduced copies of the rest.
  const bool all_fit = full * page_count <= budget_;
  const uint64_t near_count = all_fit ? page_count : std::max<uint64_t>(1, (budget_ / 2) / full);
  const bool near = nearness_rank(page, current, page_count) < near_count;
  if (near) {
    if (others + full <= budget_) return p;
    // Make room by dropping full-resolution copies of pages outside the near set, farthest first.
    std::vector<std::pair<size_t, uint64_t>> far;  // (rank, id)
    for (const auto& [id, e] : entries_) {
      if (replaced && id == *replaced) continue;
      if (e.reduced) continue;
      const size_t r = nearness_rank(e.page, current, page_count);
      if (r >= near_count && e.bytes > 4) far.push_back({r, id});
    }
    std::sort(far.begin(), far.end(), [](auto& a, auto& b) { return a.first > b.first; });
    uint64_t freed = 0;
    for (const auto& [r, id] : far) {
      if (others - freed + full <= budget_) break;
      freed += entries_.at(id).bytes - 4;  // a 1 × 1 placeholder takes its place
      p.evict.push_back(id);
    }
    if (others - freed + full <= budget_) return p;
    p.evict.clear();
  }
  const uint64_t allowance = std::max<uint64_t>(4, (budget_ / 2) / page_count);
  uint32_t f = near ? 2 : 1;
  while (reduced_bytes(w, h, f) > allowance && f < std::max(w, h)) ++f;
  while (others + reduced_bytes(w, h, f) > budget_) {
    if (f >= std::max(w, h)) {
      p.factor = 0;
      return p;
    }
    f = std::min(std::max(w, h), f * 2);
  }
  p.factor = f;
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
