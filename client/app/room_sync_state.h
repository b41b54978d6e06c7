#pragma once
// The room-bound state of the application object: the connection's queues and handle, presence,
// viewers, the presenter's screen and span, and the hooks the room calls back through.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/app/net_handle.h"
#include "client/model/root_maps.h"
#include "shared/channel.h"
#include "shared/messages/messages.h"
#include "ydoc/ydoc.h"

namespace client::sync {

// The change counts the snapshot last matched, for one document.
struct MirrorMarks {
  uint64_t doc_instance = 0;  // 0: nothing matched yet
  std::array<uint64_t, model::kMarkKindCount> counts{};
};

using Instant = std::chrono::steady_clock::time_point;

// What the room needs of the rest of the application; empty hooks do nothing.
struct RoomHooks {
  RepaintHandle repaint;
  // The board area's width in points.
  std::function<float()> screen_width;
  // Loads PDF bytes as the open document (the page stream).
  std::function<void(std::vector<uint8_t>)> load_pdf;
  // The user state. Collaborators met in one drain, in arrival order, each name and room once.
  std::function<void(const std::vector<std::pair<std::string, std::optional<std::string>>>& met)>
      record_user_interactions;
  std::function<void(const std::string& code, const std::string& name, float zoom)> track_room;
  std::function<void(const std::string& code, const std::string& name)> push_recent_room;
  std::function<void(const std::optional<std::string>& before)> on_remote_presenter_change;
  std::function<void()> open_sign_in_prompt;
  // Read-only mode: no armed tool, no selection.
  std::function<void()> disarm_tool;
  // Leaving a room without a PDF: the home screen, no page images, no page loader.
  std::function<void()> show_home;
  // The signed-in account's user name, when signed in.
  std::function<std::optional<std::string>()> account_name;
  // Following's side of a received viewport update.
  std::function<void(const shared::messages::ViewportUpdate&)> note_viewport_update;
};

// The room-bound state of the application object.
struct RoomSync {
  shared::Sender<shared::messages::MessagePayload> outgoing;
  ydoc::StateVector last_sent;
  // Commits to the mark maps: this member's own since the room began, and the count where the
  // last received update left them.
  uint64_t own_mark_commits = 0;
  uint64_t mark_commits_seen = 0;
  shared::Receiver<shared::messages::MessagePayload> incoming;
  std::optional<NetHandle> handle;
  uint64_t last_announced_generation = 0;
  std::map<std::string, Instant> presence;
  std::deque<std::pair<std::string, std::string>> presenter_requests;  // the newest kPresenterRequestCap
  std::optional<std::pair<std::string, Instant>> status;
  std::optional<std::string> relay_url;  // the application's own relay address
  uint64_t last_page_shift_seq = 0;
  bool joining = false;  // a joined room's first state has not arrived yet
  bool member_arrived = false;  // a member joined whom the board has not sent its view to yet
  // A joined room whose presenter presents: the board shows the pages first at the presenter's
  // place, which it awaits until `until` and, once it is in, lets land (`placed`).
  struct FollowedPlaceWait {
    Instant until;
    bool placed = false;
  };
  std::optional<FollowedPlaceWait> followed_place_wait;
  size_t current_page = 0;
  std::optional<size_t> scroll_to_page;
  MirrorMarks mirror;  // where the snapshot last matched the document
  // The room's side of the document of instance `room_side_of`: what this member held when the
  // room began and the updates received since made it, none of this member's own changes.
  std::unique_ptr<ydoc::Doc> room_side;
  uint64_t room_side_of = 0;
  RoomHooks hooks;
  NetOptions net_options;  // tests: root certificates, time scale
};

}  // namespace client::sync
