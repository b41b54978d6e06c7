#include "client/pdf/page_window.h"

#include <algorithm>
#include <cmath>

namespace client::pdf {

namespace {

float page_height(const PageSize& s, float zoom) {
  const float h = s[1] * zoom;
  return std::isfinite(h) && h > 0 ? h : 0.f;
}

struct Range {
  size_t first = 0, last = 0;
  bool empty() const { return first >= last; }
};

// Each page of the column with its top and height, in order, until `visit` answers false: the top
// the board's layout gave, else the page before's top, height and gap below it.
template <class Visit>
void walk_column(std::span<const PageSize> sizes, std::span<const float> tops, const PageView& v, Visit&& visit) {
  float y = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (i < tops.size() && std::isfinite(tops[i])) y = tops[i];
    const float h = page_height(sizes[i], v.zoom);
    if (!visit(i, y, h)) return;
    y += h + v.gap;
  }
}

// The pages of the column that meet [a, b) (b > a), or hold a (b ≤ a); when none does (a gap, or
// beyond the ends), the page nearest to a.
Range pages_meeting(std::span<const PageSize> sizes, std::span<const float> tops, const PageView& v, float a,
                    float b) {
  Range r{sizes.size(), 0};
  size_t nearest = 0;
  float nearest_d = INFINITY;
  walk_column(sizes, tops, v, [&](size_t i, float y, float h) {
    if (y + h > a && (y < b || (b <= a && y <= a))) {
      r.first = std::min(r.first, i);
      r.last = i + 1;
    }
    const float d = a < y ? y - a : (a > y + h ? a - (y + h) : 0.f);
    if (d < nearest_d) {
      nearest_d = d;
      nearest = i;
    }
    return y <= b;
  });
  if (r.empty()) r = {nearest, nearest + 1};
  return r;
}

Range unite(Range a, Range b) { return {std::min(a.first, b.first), std::max(a.last, b.last)}; }

// The range with `k` more pages on each side, within the document.
Range widen(Range r, size_t k, size_t count) { return {r.first > k ? r.first - k : 0, std::min(count, r.last + k)}; }

// Pages [first, last) in the order `step` goes (+1 up from first, -1 down from last − 1).
void push_range(std::vector<std::pair<size_t, PageLevel>>& out, size_t first, size_t last, int step, PageLevel level) {
  if (first >= last) return;
  if (step > 0)
    for (size_t i = first; i < last; ++i) out.push_back({i, level});
  else
    for (size_t i = last; i-- > first;) out.push_back({i, level});
}

}  // namespace

std::vector<std::pair<size_t, PageLevel>> PageWindow::order() const {
  std::vector<std::pair<size_t, PageLevel>> out;
  out.reserve(reduced_last - std::min(reduced_first, reduced_last));
  const int d = direction < 0 ? -1 : 1;
  push_range(out, view_first, view_last, d, PageLevel::Full);
  auto around = [&](size_t lo, size_t hi, size_t inner_lo, size_t inner_hi, PageLevel level) {
    // Ahead of the inner range first, then behind it; each nearest first.
    if (d > 0) {
      push_range(out, inner_hi, hi, +1, level);
      push_range(out, lo, inner_lo, -1, level);
    } else {
      push_range(out, lo, inner_lo, -1, level);
      push_range(out, inner_hi, hi, +1, level);
    }
  };
  around(full_first, full_last, view_first, view_last, PageLevel::Full);
  around(reduced_first, reduced_last, full_first, full_last, PageLevel::Reduced);
  return out;
}

PageWindow page_window(std::span<const PageSize> sizes, const PageView& view, std::span<const float> tops) {
  PageWindow w;
  w.page_count = sizes.size();
  w.direction = view.direction < 0 ? -1 : 1;
  if (sizes.empty()) return w;
  const float top = std::isfinite(view.top) ? view.top : 0.f;
  const float h = std::isfinite(view.height) && view.height > 0 ? view.height : 0.f;
  const Range in_view = pages_meeting(sizes, tops, view, top, top + h);
  // A page turn lands on the next or previous page, whatever the screenfuls reach.
  const size_t n = sizes.size();
  const Range full = unite(widen(in_view, kTurnPages, n),
                           pages_meeting(sizes, tops, view, top - kFullScreens * h, top + h + kFullScreens * h));
  const Range reduced = unite(unite(full, widen(in_view, 2 * kTurnPages, n)),
                              pages_meeting(sizes, tops, view, top - kReducedScreens * h, top + h + kReducedScreens * h));
  w.view_first = in_view.first;
  w.view_last = in_view.last;
  w.full_first = full.first;
  w.full_last = full.last;
  w.reduced_first = reduced.first;
  w.reduced_last = reduced.last;
  return w;
}

PageWindow page_window_at(size_t page, size_t page_count) {
  PageWindow w;
  w.page_count = page_count;
  if (page_count == 0) return w;
  page = std::min(page, page_count - 1);
  w.view_first = page;
  w.view_last = page + 1;
  w.full_first = w.reduced_first = page > 0 ? page - 1 : 0;
  w.full_last = w.reduced_last = std::min(page_count, page + 2);
  return w;
}

int level_width(float width_pt, float height_pt, float scale, PageLevel level) {
  const int tw = target_width(width_pt, height_pt, scale);
  if (level != PageLevel::Reduced) return tw;
  return std::max(1, int((uint32_t(tw) + kReducedBy - 1) / kReducedBy));
}

uint64_t window_budget(std::span<const PageSize> sizes, const PageView& view, float scale, TextureBytes bytes,
                       std::span<const float> tops) {
  if (sizes.empty()) return 0;
  // The closest two pages' tops stand in the column as the window sees it.
  float pitch = INFINITY, last_top = 0;
  walk_column(sizes, tops, view, [&](size_t i, float y, float) {
    if (i > 0) pitch = std::min(pitch, y - last_top);
    last_top = y;
    return true;
  });
  uint64_t full_max = 0, reduced_max = 0;
  auto count = [&](int w, int h) -> uint64_t {
    if (w <= 0 || h <= 0) return 0;
    return bytes ? bytes(uint32_t(w), uint32_t(h)) : uint64_t(w) * uint64_t(h) * 4;
  };
  for (const PageSize& s : sizes) {
    const int fw = level_width(s[0], s[1], scale, PageLevel::Full);
    const int rw = level_width(s[0], s[1], scale, PageLevel::Reduced);
    full_max = std::max(full_max, count(fw, render_height(s[0], s[1], fw)));
    reduced_max = std::max(reduced_max, count(rw, render_height(s[0], s[1], rw)));
  }
  const float h = std::isfinite(view.height) && view.height > 0 ? view.height : 0.f;
  // Pages meeting a span of length L: those wholly inside, and one cut at each end.
  auto meeting = [&](float length) -> uint64_t {
    if (!(pitch > 0) || !std::isfinite(pitch)) return sizes.size();
    const double n = std::floor(double(length) / double(pitch)) + 2;
    return uint64_t(std::min<double>(n, double(sizes.size())));
  };
  const uint64_t n = sizes.size(), in_view = meeting(h);
  const uint64_t full = std::min(n, std::max(meeting(h * (1 + 2 * kFullScreens)), in_view + 2 * kTurnPages));
  const uint64_t all = std::min(n, std::max({full, meeting(h * (1 + 2 * kReducedScreens)), in_view + 4 * kTurnPages}));
  return full * full_max + (all - full) * reduced_max;
}

}  // namespace client::pdf
