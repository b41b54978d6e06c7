#pragma once
// The window of page images kept around the reader: the pages in view, one screenful before and
// after them and the pages a page turn lands on at full resolution, two more screenfuls (and pages)
// each way as reduced copies, nothing beyond. The document's stream renders what the window asks for, nearest first in the reader's
// direction, and the consumer frees what leaves it, so the memory follows the view, its size and
// the zoom, not the page count.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "client/pdf/stream.h"

namespace client::pdf {

enum class PageLevel : uint8_t { None = 0, Reduced = 1, Full = 2 };

// A reduced copy is rendered this many times smaller each way than the page at full resolution.
inline constexpr uint32_t kReducedBy = 4;
// Screenfuls on either side of the view: at full resolution, and up to where reduced copies end.
inline constexpr float kFullScreens = 1.0f;
inline constexpr float kReducedScreens = 3.0f;
// Pages on either side of those in view kept at full resolution (twice as many as reduced copies).
inline constexpr size_t kTurnPages = 1;

// The board's view of its column of pages, in screen points.
struct PageView {
  float top = 0;      // the view's top edge below the first page's top
  float height = 0;   // the visible height
  float zoom = 1;     // a page is its size in points × zoom
  float gap = 8;      // space between pages
  int direction = 1;  // +1: reading down the score, -1: up
  bool operator==(const PageView&) const = default;
};

struct PageWindow {
  size_t page_count = 0;
  // Half-open ranges of page indices; view ⊆ full ⊆ reduced.
  size_t view_first = 0, view_last = 0;
  size_t full_first = 0, full_last = 0;
  size_t reduced_first = 0, reduced_last = 0;
  int direction = 1;
  // Above 0: pages are rendered at no more than this scale (px/pt), so a stream started at a
  // higher zoom does not render the pages a zoom out brings into view at its own.
  float scale_cap = 0;

  PageLevel level(size_t page) const {
    if (page >= full_first && page < full_last) return PageLevel::Full;
    if (page >= reduced_first && page < reduced_last) return PageLevel::Reduced;
    return PageLevel::None;
  }
  // Every page of the window with its level, in the order the reader needs them: the pages in
  // view, the next screenful in the reader's direction, the previous one, then the reduced copies
  // ahead and behind, each nearest first.
  std::vector<std::pair<size_t, PageLevel>> order() const;
  bool operator==(const PageWindow&) const = default;
};

// The window for a view of the column of pages of `sizes` (points). `tops`: each page's top below
// the first page's top as the board laid the pages out (the toolkit rounds them); pages past its
// end follow the last one given at height × zoom + gap.
PageWindow page_window(std::span<const PageSize> sizes, const PageView& view, std::span<const float> tops = {});
// Before the board has shown a view: `page` and its neighbours at full resolution.
PageWindow page_window_at(size_t page, size_t page_count);

// The largest sum of texture bytes a window of this view can hold, wherever it stands in the
// document: pages rendered at `scale` px/pt, each counted as `bytes` counts a texture (null:
// w × h × 4), in the column `tops` lays out as page_window reads them. The page-texture budget,
// and the cap of the tile pool.
uint64_t window_budget(std::span<const PageSize> sizes, const PageView& view, float scale, TextureBytes bytes = nullptr,
                       std::span<const float> tops = {});

// Render width of a page at a level: full, or the full width reduced kReducedBy times.
int level_width(float width_pt, float height_pt, float scale, PageLevel level);

}  // namespace client::pdf
