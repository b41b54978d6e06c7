#include "client/actions/following.h"

#include "client/sync/room_sync.h"

namespace client::app {

void note_viewport_update(PdfViewerApp& app, const shared::messages::ViewportUpdate& v) {
  const auto now = app.clock()->steady_now();
  auto& p = app.presence;
  p.peer_last_seen[v.user] = now;
  if (v.user == app.user_name()) return;
  p.remote_viewports[v.user] = RemoteViewerPosition{v.page_index, v.cursor_pos, now};
  if (!p.follow_presenter) return;

  if (const auto presenter = sync::get_active_presenter(app); presenter && *presenter != v.user) return;
  uint64_t page = 0;
  if (v.viewport_page) {
    page = *v.viewport_page;
  } else if (v.viewport_center) {
    page = v.page_index;
  } else {
    return;
  }
  p.followed_page = page;
  if (v.viewport_span) p.followed_span = *v.viewport_span;
  const auto c = v.viewport_center.value_or(std::pair{0.5f, 0.5f});
  const RemoteViewport target{page, {c.first, c.second}, v.viewport_span};
  p.followed_viewport = FollowedViewport{v.user, target};
  p.pending_follow = target;
}

}  // namespace client::app
