/*
 * Keeps the presence state up to date with other members' viewports and, while following, picks
 * the view to scroll to. The frame side reads that view from pending_follow.
 */
#include "client/actions/following.h"

#include "client/actions/presenter_role.h"
#include "client/actions/zoom_span.h"

namespace client::app {

void note_viewport_update(PdfViewerApp& app, const shared::messages::ViewportUpdate& v) {
  const auto now = app.clock()->steady_now();
  auto& p = app.presence;
  p.peer_last_seen[v.user] = now;
  if (v.user == app.user_name()) return;
  p.remote_viewports[v.user] = RemoteViewerPosition{v.page_index, v.cursor_pos, now};
  if (!p.follow_presenter) return;

  // With no presenter, the latest update from any other member is followed.
  if (const auto presenter = get_effective_presenter(app); presenter && *presenter != v.user) return;
  uint64_t page = 0;
  if (v.viewport_page) {
    page = *v.viewport_page;
  } else if (v.viewport_center) {
    page = v.page_index;
  } else {
    // Without a viewport page or centre the earlier followed view stays.
    return;
  }
  p.followed_page = page;
  // An update without a span leaves followed_span at its last value, though the new target itself
  // carries none.
  if (v.viewport_span) p.followed_span = *v.viewport_span;
  const auto c = v.viewport_center.value_or(std::pair{0.5f, 0.5f});
  const RemoteViewport target{page, {c.first, c.second}, v.viewport_span};
  p.followed_viewport = FollowedViewport{v.user, target};
  p.pending_follow = target;
}

void set_follow_viewport(PdfViewerApp& app, bool on) {
  auto& p = app.presence;
  p.follow_presenter = on;
  p.followed_page.reset();
  if (on)
    p.own_zoom_span = read_viewer_zoom_span(app);
  else
    p.pending_follow.reset();
}

}  // namespace client::app
