/*
 * Records what other members' viewport messages tell about them and, while following is on, makes
 * the presenter's page and centre the pending follow target. A separate reset clears the values
 * tied to one room.
 */
#include "client/app/following.h"

#include "client/sync/room_sync.h"

namespace client::app {

void note_viewport_update(PdfViewerApp& app, const shared::messages::ViewportUpdate& v) {
  const auto now = app.clock()->steady_now();
  auto& p = app.presence;
  p.peer_last_seen[v.user] = now;
  // The time stamp above is taken for the user's own messages too; the rest concerns remote
  // viewers.
  if (v.user == app.user_name()) return;
  p.remote_viewports[v.user] = RemoteViewerPosition{v.page_index, v.cursor_pos, now};
  if (!p.follow_presenter) return;

  // With no active presenter, whoever sends is followed.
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
  // A message without a span leaves the earlier followed_span standing.
  if (v.viewport_span) p.followed_span = *v.viewport_span;
  const auto c = v.viewport_center.value_or(std::pair{0.5f, 0.5f});
  const RemoteViewport target{page, {c.first, c.second}, v.viewport_span};
  p.followed_viewport = FollowedViewport{v.user, target};
  p.pending_follow = target;
}

void reset_room_scoped_presence(PresenceState& p) {
  p.peer_screen_size.reset();
  p.pending_peer_screen_size.reset();
  p.peer_span.reset();
  p.pending_peer_span.reset();
  p.own_zoom_span.reset();
  p.own_zoom_span_changed.reset();
  p.followed_span.reset();
  p.scroll_pad = 0.0f;
  p.last_pad.reset();
  p.peer_last_seen.clear();
  p.remote_viewports.clear();
  p.viewfinder_anim = ViewfinderAnimation{};
}

}  // namespace client::app
