#pragma once
// The room connection's fields the shell keeps, the room-status queue and the poll timers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/net_handle.h"
#include "shared/channel.h"
#include "shared/messages/messages.h"
#include "shared/model/records.h"

namespace client::app {

// Room code to the names of its members, in the service's order.
using RoomStatusMap = std::map<std::string, std::vector<std::string>>;

// Starts one room-status request for the codes; the answer goes to the sender.
using RoomStatusPoller = std::function<void(shared::Sender<RoomStatusMap>, std::vector<std::string>)>;

// Room code to the comments last seen in that room; kept for the activity page.
using RoomCommentCache = std::map<std::string, std::vector<shared::model::CommentData>>;

struct RoomState {
  // The room connection itself is `PdfViewerApp::room_sync`.
  std::optional<std::string> last_room_code;  // seen by the previous frame

  shared::Sender<RoomStatusMap> room_status_tx;
  shared::Receiver<RoomStatusMap> room_status_rx;
  RoomStatusMap room_statuses;
};

struct PollTimers {
  std::chrono::steady_clock::time_point last_status_poll;
  std::chrono::steady_clock::time_point last_invitation_refresh;
  std::chrono::steady_clock::time_point last_recent_rooms_refresh;
};

// TODO: take the service origin from the shared addresses once they land.
inline constexpr std::string_view kServiceHost = "cantelior.invalid";
inline constexpr std::string_view kServiceOrigin = "https://cantelior.invalid";
inline constexpr std::string_view kClientVersion = "0.1.43";
inline constexpr std::chrono::milliseconds kStatusRequestTimeout{4000};

// The relay address when CRDT_SERVER_URL is not set.
std::string default_relay_base();
// Where the room statuses are asked for: STATUS_SERVER_URL as set, else from the relay base.
std::string room_status_address();
// The address for a given relay base (the host taken from the URL).
std::string room_status_address_for(std::string_view relay_base);

// The answer's "statuses" object as a map, or none when the body has no such object.
std::optional<RoomStatusMap> parse_room_statuses(std::string_view body);

// The JSON body of the request.
std::string room_status_request_body(const std::vector<std::string>& codes);

// The real poller: a detached thread with one blocking POST (time-out under 5 s); sends at most
// one map and ends. Failures are silent.
void start_room_status_poll(shared::Sender<RoomStatusMap> tx, std::vector<std::string> codes);

}  // namespace client::app
