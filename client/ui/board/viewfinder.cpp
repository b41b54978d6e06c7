/*
 * Turns scroll motion into an opacity, and the peer's screen size and span into a box centred in
 * the visible area. viewfinder_update feeds each scroll position into the animation state; once
 * motion stops, the opacity is derived from the stored peak and last motion time, which
 * viewfinder_opacity reads without changing them. The scroll pad comes from the same box, but only
 * while this user presents to someone.
 */
#include "client/ui/board/viewfinder.h"

#include <algorithm>
#include <cmath>

#include "client/sync/room_sync.h"

namespace client::ui {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The opacity while the view rests: the peak fading out over 5 s after the last motion.
float resting_opacity(const app::ViewfinderAnimation& a, double now) {
  if (!a.last_motion) return 0.0f;
  const double t = std::max(now - *a.last_motion, 0.0);
  // For the first 50 ms after motion the opacity holds, so closely spaced calls don't start the
  // fade.
  if (t < 0.05 && a.moving) return clamp01(a.current_opacity);
  if (t >= 5.0) return 0.0f;
  // The fade is quadratic: after 2.5 s k is 0.5, leaving a quarter of the peak.
  const float k = clamp01(float(1.0 - t / 5.0));
  return clamp01(k * k * a.peak_opacity);
}

bool positive(float v) { return std::isfinite(v) && v > 0; }

}  // namespace

float viewfinder_update(app::ViewfinderAnimation& a, double now, std::pair<float, float> pos) {
  if (!a.last_time || !a.last_pos) {
    a.last_time = now;
    a.last_pos = pos;
    return a.current_opacity;
  }
  const double dt = std::max(now - *a.last_time, 0.0);
  // Neither position nor time is stored here, so a tiny step counts towards the next call instead
  // of dividing by almost zero.
  if (dt < 0.0001) return resting_opacity(a, now);
  const float dx = pos.first - a.last_pos->first, dy = pos.second - a.last_pos->second;
  const float speed = float(std::sqrt(double(dx) * dx + double(dy) * dy) / dt);
  a.last_pos = pos;
  a.last_time = now;
  if (speed > 10.0f) {
    a.moving = true;
    a.last_motion = now;
    // Zero means a fresh start and takes the raw speed; otherwise a step of 0.08 s or more catches
    // up fully.
    a.smoothed_speed = a.smoothed_speed != 0.0f
                           ? a.smoothed_speed + (speed - a.smoothed_speed) * float(std::min(dt / 0.08, 1.0))
                           : speed;
    // Speed 10 maps to 0.25 and 800 to 1; 405 gives 0.5 * 0.75 + 0.25 = 0.625.
    const float target = clamp01((a.smoothed_speed - 10.0f) / 790.0f) * 0.75f + 0.25f;
    const float next = a.current_opacity != 0.0f
                           ? a.current_opacity + (target - a.current_opacity) * float(std::min(dt / 0.06, 1.0))
                           : target;
    a.current_opacity = a.peak_opacity = next;
    return next;
  }
  a.moving = false;
  a.smoothed_speed = 0.0f;
  a.current_opacity = resting_opacity(a, now);
  return a.current_opacity;
}

float viewfinder_opacity(const app::ViewfinderAnimation& a, double now) { return resting_opacity(a, now); }

std::optional<ViewfinderBox> compute_viewfinder_box(const app::PdfViewerApp& app, const board::Box& visible) {
  const auto& p = app.presence;
  const float W = visible.w, H = visible.h;
  if (!p.peer_screen_size || !positive(p.peer_screen_size->first) || !positive(p.peer_screen_size->second)) return std::nullopt;
  if (!positive(W) || !positive(H)) return std::nullopt;
  float bw = 0, bh = 0;
  bool sized = false;
  const auto& sizes = app.document.pages.page_sizes;
  if (!sizes.empty() && p.peer_span && positive(app.zoom)) {
    const size_t page = app.board.current_page < sizes.size() ? app.board.current_page : 0;
    // The view measured in page sizes, the unit peer_span is compared in: with W 1000, zoom 1 and
    // a page 500 wide own_x is 2, so a peer span of 1 gives a box 500 wide.
    const float own_x = W / (app.zoom * sizes[page][0]), own_y = H / (app.zoom * sizes[page][1]);
    if (positive(own_x) && positive(own_y) && positive(p.peer_span->first) && positive(p.peer_span->second)) {
      bw = p.peer_span->first / own_x * W;
      bh = p.peer_span->second / own_y * H;
      if (bw > W) bw = W;
      if (bh > H) bh = H;
      sized = true;
    }
  }
  if (!sized) {
    // Without usable spans, the largest box of the peer's aspect ratio that fits: 2:1 in a 1000 by
    // 1000 view gives 1000 by 500.
    const float A = p.peer_screen_size->first / p.peer_screen_size->second;
    if (A > W / H) {
      bw = W;
      bh = W / A;
    } else {
      bw = A * H;
      bh = H;
    }
  }
  if (std::fabs(bw / W - 1.0f) <= 0.01f && std::fabs(bh / H - 1.0f) <= 0.01f) return std::nullopt;
  ViewfinderBox b;
  const float cx = visible.x + W * 0.5f, cy = visible.y + H * 0.5f;
  b.box = board::Box{cx - bw * 0.5f, cy - bh * 0.5f, bw, bh};
  // Only the height counts: a box narrower than the view but equally high has no pad.
  b.pad = std::max((H - bh) * 0.5f, 0.0f);
  b.has_pad = b.pad > 0;
  return b;
}

bool presenting_to_someone(const app::PdfViewerApp& app) {
  const auto presenter = sync::get_active_presenter(app);
  if (!presenter || *presenter != app.user_name()) return false;
  for (const auto& [name, seen] : app.presence.peer_last_seen)
    if (name != app.user_name()) return true;
  return false;
}

float viewfinder_scroll_pad(const app::PdfViewerApp& app, const board::Box& visible) {
  if (!presenting_to_someone(app)) return 0.0f;
  const auto b = compute_viewfinder_box(app, visible);
  if (!b || !(b->pad > 0)) return 0.0f;
  // Halving before rounding keeps half the pad whole: 5 becomes 6, and 0.8 becomes 0.
  const float pad = 2.0f * std::round(b->pad * 0.5f);
  return pad > 0 ? pad : 0.0f;
}

}  // namespace client::ui
