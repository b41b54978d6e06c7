#pragma once
// Presence, presenter and following: who was seen when, remote views and flashes.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shared/model/basic.h"

namespace client::app {

using SteadyTime = std::chrono::steady_clock::time_point;

struct RemoteViewerPosition {
  uint64_t page = 0;
  std::optional<std::pair<float, float>> cursor;
  SteadyTime seen;
};

// A followed member's view.
struct RemoteViewport {
  uint64_t page = 0;
  shared::model::PagePoint center;
  std::optional<std::pair<float, float>> span;
};

struct FollowedViewport {
  std::string user;
  RemoteViewport view;
};

// A presenter flash or a comment-jump flash: a soft red disc pulsing at a page position.
struct FlashIndicator {
  std::string user;
  SteadyTime start;
  uint64_t page = 0;
  float x = 0, y = 0;        // page fractions
  float radius = 28.3465f;   // PDF points
  bool comment_jump = false;

  // Whole milliseconds since the start (0 while the start lies ahead).
  uint64_t age_ms(SteadyTime now) const;
  bool is_alive(SteadyTime now) const;
  // Half the fading curve of its kind.
  float alpha(SteadyTime now) const;
};

// The presenter's viewfinder: its opacity follows the speed of the presenter's view and fades out
// over 5 s once the view rests (client/ui/board/viewfinder.h).
struct ViewfinderAnimation {
  std::optional<double> last_time;
  std::optional<std::pair<float, float>> last_pos;
  std::optional<double> last_motion;
  float smoothed_speed = 0;
  float peak_opacity = 0;
  float current_opacity = 0;
  bool moving = false;
};

struct PresenceState {
  std::map<std::string, SteadyTime> peer_last_seen;
  std::map<std::string, RemoteViewerPosition> remote_viewports;
  bool follow_presenter = false;
  bool viewport_broadcast_muted = false;
  std::optional<uint64_t> followed_page;
  std::optional<FollowedViewport> followed_viewport;
  std::optional<RemoteViewport> pending_follow;
  // The fraction of a page's width this follower's own zoom shows, and when it last changed
  // (cleared once written to the room).
  std::optional<float> own_zoom_span;
  std::optional<SteadyTime> own_zoom_span_changed;
  // The span chosen while read-only, which the room does not take: read back on re-follow.
  std::optional<float> local_zoom_span;
  std::optional<std::pair<float, float>> followed_span;
  std::optional<std::pair<float, float>> peer_span, pending_peer_span;
  std::optional<std::pair<float, float>> peer_screen_size, pending_peer_screen_size;
  // For each of those four, the members whose last report it stands for (it, or within the jitter
  // dropped): it goes when the last of them is forgotten.
  std::set<std::string> peer_span_from, pending_peer_span_from, peer_screen_from, pending_peer_screen_from;
  ViewfinderAnimation viewfinder_anim;
  std::vector<FlashIndicator> flashes;  // in the order they came
  float scroll_pad = 0.0f;
  std::optional<float> last_pad;
};

// Whether two member names are one member's: equal apart from ASCII case and surrounding white
// space, and not blank.
bool same_member(const std::string& a, const std::string& b);
// Forgets the viewers seen more than 14 whole seconds before now.
void forget_stale_viewers(PresenceState& p, SteadyTime now);
// Forgets the viewers a room's complete member list no longer names (names equal apart from ASCII
// case and surrounding white space are one member).
void forget_departed_viewers(PresenceState& p, const std::vector<std::string>& members);

// A new room: forgets who was seen where, the peer's and the own spans, the screen size, the scroll
// pad and the viewfinder; whether and whom this member follows stays.
inline void reset_room_scoped_presence(PresenceState& p) {
  p.peer_screen_size.reset();
  p.pending_peer_screen_size.reset();
  p.peer_span.reset();
  p.pending_peer_span.reset();
  p.peer_span_from.clear();
  p.pending_peer_span_from.clear();
  p.peer_screen_from.clear();
  p.pending_peer_screen_from.clear();
  p.own_zoom_span.reset();
  p.own_zoom_span_changed.reset();
  p.local_zoom_span.reset();
  p.followed_span.reset();
  p.scroll_pad = 0.0f;
  p.last_pad.reset();
  p.peer_last_seen.clear();
  p.remote_viewports.clear();
  p.viewfinder_anim = ViewfinderAnimation{};
}

}  // namespace client::app
