/*
 * Fits page images into a texture budget, working only from the arguments and keeping no state.
 * fit_page_image asks reduction_factor for a factor, which is 1 when full_resolution_page accepts
 * the page by its nearness_rank; above 1, reduce_image averages the pixels. Each call reckons as
 * if all pages had this page's size.
 */
#include "client/pdf/page_reduction.h"

#include <algorithm>
#include <vector>

namespace client::pdf {

size_t nearness_rank(size_t page, size_t current, size_t page_count) {
  if (page_count == 0) return 0;
  current = std::min(current, page_count - 1);
  const size_t d = page > current ? page - current : current - page;
  if (d == 0) return 0;
  // Pages strictly nearer: those within d − 1 on either side, inside the document.
  const size_t lo = current >= d - 1 ? current - (d - 1) : 0;
  const size_t hi = std::min(page_count - 1, current + (d - 1));
  // The rank counts the nearer pages. Around page 5 of 10, page 7 has pages 4 to 6 nearer and page
  // 3 tied ahead of it, so its rank is 4.
  size_t rank = hi - lo + 1;
  // At the same distance the lower page comes first.
  if (page > current && current >= d) ++rank;
  return rank;
}

uint64_t reduced_bytes(uint32_t w, uint32_t h, uint32_t factor) {
  if (factor == 0) return 0;
  // Rounded up, so a partial block at the edge still gets a pixel: 5 × 3 by 2 gives 3 × 2, 24
  // bytes.
  const uint64_t rw = (uint64_t(w) + factor - 1) / factor, rh = (uint64_t(h) + factor - 1) / factor;
  return rw * rh * 4;
}

RgbaImage reduce_image(const RgbaImage& src, uint32_t f) {
  RgbaImage out;
  // An empty image comes back here, not a copy, so callers must handle factor 1 themselves.
  if (f <= 1 || src.width == 0 || src.height == 0) return out;
  out.width = (src.width + f - 1) / f;
  out.height = (src.height + f - 1) / f;
  // Factors multiply: an image already reduced by 2 and now by 3 is marked 6.
  out.reduced_by = src.reduced_by * f;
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
      // Divides by the pixels really summed, as blocks at the right and bottom edges can be
      // smaller; adding n / 2 rounds to nearest.
      for (int c = 0; c < 4; ++c) o[ox * 4 + c] = uint8_t((sums[size_t(ox) * 4 + c] + n / 2) / n);
    }
  }
  return out;
}

bool full_resolution_page(size_t page, uint32_t w, uint32_t h, size_t page_count, size_t current, uint64_t budget,
                          TextureBytes bytes) {
  page_count = std::max(page_count, page + 1);
  const uint64_t full = bytes ? bytes(w, h) : uint64_t(w) * h * 4;
  if (full == 0 || full * page_count <= budget) return true;  // the whole document fits
  // At least one, so the current page stays at full resolution even when it alone exceeds half the
  // budget.
  const uint64_t near_count = std::max<uint64_t>(1, (budget / 2) / full);
  return nearness_rank(page, current, page_count) < near_count;
}

uint32_t reduction_factor(size_t page, uint32_t w, uint32_t h, size_t page_count, size_t current, uint64_t budget,
                          TextureBytes bytes) {
  if (w == 0 || h == 0 || full_resolution_page(page, w, h, page_count, current, budget, bytes)) return 1;
  page_count = std::max(page_count, page + 1);
  // Never below 4 bytes, the size of a single pixel.
  const uint64_t allowance = std::max<uint64_t>(4, (budget / 2) / page_count);
  auto copy_bytes = [&](uint32_t f) {
    return bytes ? bytes((w + f - 1) / f, (h + f - 1) / f) : reduced_bytes(w, h, f);
  };
  // For 1000 × 1000 px and an allowance of 500,000 bytes, factor 2 needs 1,000,000 and factor 3
  // needs 446,224, so 3 is chosen.
  uint32_t f = 1;
  while (copy_bytes(f) > allowance && f < std::max(w, h)) ++f;
  return f;
}

RgbaImage fit_page_image(RgbaImage image, size_t page, size_t page_count, size_t current, uint64_t budget,
                         TextureBytes bytes) {
  // A budget of 0 turns reduction off.
  if (budget == 0) return image;
  const uint32_t f = reduction_factor(page, image.width, image.height, page_count, current, budget, bytes);
  if (f <= 1) return image;
  return reduce_image(image, f);
}

}  // namespace client::pdf
