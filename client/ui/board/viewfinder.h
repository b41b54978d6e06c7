#pragma once
// The presenter's viewfinder: the rectangle a follower sees, its fading and the scroll pad that lets
// the presenter's board centre it.
#include <optional>
#include <utility>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/board/board_rules.h"

namespace client::ui {

// Takes the time (seconds) and the board's scroll position; gives the opacity, 0 to 1.
float viewfinder_update(app::ViewfinderAnimation& a, double now, std::pair<float, float> pos);
float viewfinder_opacity(const app::ViewfinderAnimation& a, double now);
inline bool viewfinder_visible(const app::ViewfinderAnimation& a, double now) { return viewfinder_opacity(a, now) > 0.001f; }

struct ViewfinderBox {
  board::Box box;
  float pad = 0;
  bool has_pad = false;
};

// The follower's view as a rectangle centred in the visible one; none without a usable peer screen
// size, or when the box covers the view within 1 %.
std::optional<ViewfinderBox> compute_viewfinder_box(const app::PdfViewerApp& app, const board::Box& visible);

// While this user presents to someone: the box's pad rounded to an even number of points; else 0.
float viewfinder_scroll_pad(const app::PdfViewerApp& app, const board::Box& visible);

// Whether this user presents and another member was seen.
bool presenting_to_someone(const app::PdfViewerApp& app);

}  // namespace client::ui
