/*
 * Works out where a scroll command should take the board and eases it there. ScrollDriver::step
 * takes the current geometry and new commands, asks target_for for a clamped target, then samples
 * the animation at the given time. The caller must put each returned offset on the board, because
 * the next step compares the board's offset with it to notice other scrolling.
 */
#include "client/hands_free/viewport.h"

#include <algorithm>
#include <cmath>

namespace client::hands_free::viewport {

float snap_scroll_percent(float p) {
  // Tested first because clamp would let a NaN through.
  if (std::isnan(p)) return 0.3f;
  p = std::clamp(p, 0.05f, 1.0f);
  // 0.33 gives 6.6, rounded to 7, so 0.35.
  return std::round(p * 20.0f) / 20.0f;  // halves away from zero
}

float ease_out(float u) { return u * (2.0f - u); }

float BoardGeometry::max_offset() const { return std::max(content_height - viewport_height, 0.0f); }

std::optional<size_t> BoardGeometry::current_page() const {
  std::optional<size_t> cur;
  // With tops 0 and 1000, offset 995 already counts as the second page, so page_down moves on to
  // the third instead of by 5.
  for (size_t i = 0; i < page_tops.size(); ++i)
    if (page_tops[i] <= offset + kPageTolerance) cur = i;
  return cur;
}

float BoardGeometry::page_down() const {
  if (page_tops.empty()) return offset;
  auto cur = current_page();
  if (!cur) return page_tops.front();
  // On the last page the content's end is returned, beyond the largest offset; target_for clamps
  // it.
  return *cur + 1 < page_tops.size() ? page_tops[*cur + 1] : content_height;
}

float BoardGeometry::page_up() const {
  auto cur = current_page();
  if (!cur) return 0.0f;
  // From 1300 in a page starting at 1000 this returns 1000; from 1005, within the tolerance, it
  // goes to the previous page.
  if (offset > page_tops[*cur] + kPageTolerance) return page_tops[*cur];
  return *cur > 0 ? page_tops[*cur - 1] : 0.0f;
}

float BoardGeometry::target_for(NavAction action, float scroll_percent) const {
  float t = offset;
  const float step = snap_scroll_percent(scroll_percent) * viewport_height;
  switch (action) {
    case NavAction::ScrollDown: t = offset + step; break;
    case NavAction::ScrollUp: t = offset - step; break;
    case NavAction::PageDown: t = page_down(); break;
    case NavAction::PageUp: t = page_up(); break;
    case NavAction::Disabled: break;
  }
  return std::clamp(t, 0.0f, max_offset());
}

std::optional<float> ScrollAnim::sample(double now) const {
  double t = std::max(0.0, (now - start_time) / kEaseSecs);
  // The end is reported as none, so step supplies the exact target itself.
  if (t >= 0.999999999) return std::nullopt;
  auto u = static_cast<float>(std::min(t, 1.0));
  return start + ease_out(u) * (target - start);
}

std::optional<float> ScrollDriver::step(const BoardGeometry& g, std::span<const ExecutedScroll> commands, double now) {
  // Runs before the commands, so one arriving with a user's scroll still starts an animation, from
  // the new offset.
  if (last_written_ && std::fabs(g.offset - *last_written_) > 0.5f) anim_.reset();  // the user scrolled
  last_written_.reset();
  if (!commands.empty()) {
    // Only the newest command of a batch counts, measured from the present offset, not from a
    // running animation's target.
    const ExecutedScroll& c = commands.back();
    float target = g.target_for(c.action, c.scroll_percent);
    if (std::fabs(target - g.offset) <= 0.5f) {
      anim_.reset();
      return std::nullopt;
    }
    // Sampled below at the same time, so this call returns the starting offset.
    anim_ = ScrollAnim{now, g.offset, target};
  }
  if (!anim_) return std::nullopt;
  auto v = anim_->sample(now);
  if (!v) {
    // Copied first, since the reset destroys the animation holding it.
    float target = anim_->target;
    anim_.reset();
    return target;
  }
  last_written_ = *v;
  return *v;
}

}  // namespace client::hands_free::viewport
