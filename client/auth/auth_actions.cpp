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

// The room's sent invitations; a failure queues nothing.
void report_room_invitations(const AuthEventSender& events, const std::string& token, const std::string& code,
                             bool repaint) {
  auto list = api::fetch_room_invitations(token, code);
  if (!list) return;
  if (repaint)
    events.send(ev::RoomInvitationsFetched{std::move(*list)});
  else
    events.send_quietly(ev::RoomInvitationsFetched{std::move(*list)});
}

}  // namespace

void AuthController::invite_many(std::string room_code, std::optional<std::string> room_name,
                                 std::vector<std::string> names, std::vector<std::string> read_only_names,
                                 const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), code = std::move(room_code),
                name = std::move(room_name), names = std::move(names), read_only = std::move(read_only_names),
                repaint] {
    ev::InvitesSent sent;
    auto invite = [&](const std::string& who, bool ro) {
      auto r = api::invite_user(token, code, name, who, ro);
      if (r)
        ++sent.invited;
      else
        sent.failures.emplace_back(who, std::move(r.error()));
    };
    for (const auto& who : names) invite(who, false);
    for (const auto& who : read_only) invite(who, true);
    events.send_quietly(std::move(sent));
    report_room_invitations(events, token, code, false);
    if (repaint) repaint();
  });
}

void AuthController::revoke_invitation(std::string room_code, int64_t invitation_id,
                                       const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), code = std::move(room_code),
                invitation_id, repaint] {
    (void)api::revoke_invitation(token, invitation_id);
    report_room_invitations(events, token, code, false);
    if (repaint) repaint();
  });
}

void AuthController::set_room_access(std::string room_code, bool invite_only, bool read_only_code,
                                     std::optional<std::string> room_name, const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), code = std::move(room_code),
                invite_only, read_only_code, name = std::move(room_name)] {
    auto done = api::set_room_access(token, code, invite_only, read_only_code, name);
    if (!done) events.send(ev::RoomAccessRefused{std::move(done.error())});
  });
}

void AuthController::refresh_room_invitations(std::string room_code, const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), code = std::move(room_code)] {
    report_room_invitations(events, token, code, true);
  });
}

void AuthController::answer_invitation(int64_t invitation_id, bool accept, const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token || answering_invitation) return;
  answering_invitation = invitation_id;
  run_detached([events = event_sender(repaint), token = std::move(*token), invitation_id, accept] {
    ev::InvitationAnswered answered{invitation_id, accept, std::nullopt};
    if (accept) {
      if (auto code = api::accept_invitation(token, invitation_id)) answered.room_code = std::move(*code);
    } else {
      (void)api::decline_invitation(token, invitation_id);
    }
    events.send(std::move(answered));
  });
}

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
