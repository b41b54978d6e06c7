// The account controller's request threads.
#include <system_error>
#include <thread>

#include "client/api/account.h"
#include "client/api/http.h"
#include "client/api/rooms.h"
#include "client/auth/auth_controller.h"
#include "shared/panic.h"

namespace client::auth {

namespace {

template <class F>
void run_detached(F&& body) {
  api::init_http();
  try {
    std::thread([body = std::forward<F>(body)]() mutable { shared::run_guarded([&] { body(); }); }).detach();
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

void AuthController::backfill_recent_rooms(std::vector<history::RemoteRecentRoom> rooms,
                                           const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token || !room_sync_supported) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), rooms = std::move(rooms)] {
    report_rooms(events, api::sync_recent_rooms(token, rooms));
  });
}

void AuthController::refresh(const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), repaint] {
    auto id = api::fetch_identity(token);
    if (id)
      events.send_quietly(ev::IdentityRefreshed{std::move(*id)});
    else if (id.error() == "signed_out")
      events.send_quietly(ev::SignedOut{});
    if (repaint) repaint();
  });
}

void AuthController::fetch_providers(const sync::RepaintHandle& repaint) {
  run_detached([events = event_sender(repaint)] {
    auto p = api::fetch_providers();
    events.send(ev::ProvidersFetched{Providers{p.email, p.google, p.apple_web}});
  });
}

void AuthController::begin_dev_sign_in(std::string persona, const sync::RepaintHandle& repaint) {
  state.value = AuthState::SigningIn{clock_->steady_now()};
  run_detached([events = event_sender(repaint), persona = std::move(persona)] {
    auto id = api::dev_persona_login(persona);
    if (id)
      events.send(ev::SignedIn{std::move(*id)});
    else
      events.send(ev::SignInFailed{std::move(id.error())});
  });
}

}  // namespace client::auth
