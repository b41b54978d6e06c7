// The account controller's request threads.
#include <system_error>
#include <thread>

#include "client/api/rooms.h"
#include "client/auth/auth_controller.h"
#include "shared/panic.h"

namespace client::auth {

namespace {

template <class F>
void run_detached(F&& body) {
  try {
    std::thread([body = std::forward<F>(body)]() mutable {
      try {
        body();
      } catch (const shared::Panic&) {
      }
    }).detach();
  } catch (const std::system_error&) {
    shared::panic("failed to spawn thread");
  }
}

// The shared outcome rule of the recent-room requests.
void report_rooms(const AuthEventSender& events, api::RoomList rooms) {
  if (rooms) {
    events.send(ev::RecentRoomsFetched{std::move(*rooms)});
  } else if (rooms.error() == api::kRoomSyncOutOfDate) {
    events.send_quietly(ev::RoomSyncUnsupported{});
  }
}

}  // namespace

void AuthController::refresh_invitations(const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token)] {
    auto list = api::fetch_invitations(token);
    if (list) events.send(ev::InvitationsFetched{std::move(*list)});
  });
}

void AuthController::refresh_recent_rooms(const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token || !room_sync_supported) return;
  run_detached([events = event_sender(repaint), token = std::move(*token)] {
    report_rooms(events, api::fetch_recent_rooms(token));
  });
}

void AuthController::record_recent_room(history::RemoteRecentRoom room, const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token || !room_sync_supported) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), room = std::move(room)] {
    report_rooms(events, api::push_recent_room(token, room));
  });
}

}  // namespace client::auth
