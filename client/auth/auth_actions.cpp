// The account controller's request threads.
#include <system_error>
#include <thread>

#include <algorithm>
#include <cctype>

#include "client/api/account.h"
#include "client/api/browser_sign_in.h"
#include "client/api/http.h"
#include "client/api/rooms.h"
#include "client/api/service_json.h"
#include "client/auth/auth_controller.h"
#include "platform/desktop/url_opener.h"
#include "shared/panic.h"

namespace client::auth {

namespace {

// Runs `body` on a thread that is never joined. The controller may change or go away meanwhile, so
// a body must own copies of all it uses and hand its result back through the event sender instead
// of touching the controller's members.
template <class F>
void run_detached(F&& body) {
  // Done on the calling thread, so HTTP set-up has finished before the new thread makes its
  // request.
  api::init_http();
  try {
    // `run_guarded` wraps the call because an exception that leaves a thread's function would end
    // the whole process.
    std::thread([body = std::forward<F>(body)]() mutable { shared::run_guarded([&] { body(); }); }).detach();
  } catch (const std::system_error&) {
    shared::panic("failed to spawn thread");
  }
}

// The shared outcome rule of the recent-room requests.
void report_rooms(const AuthEventSender& events, api::RoomList rooms) {
  // A success carries the whole list. The out-of-date answer becomes an event of its own, and
  // other errors queue nothing, so a failed request leaves the known rooms as they are.
  if (rooms) {
    events.send(ev::RecentRoomsFetched{std::move(*rooms)});
  } else if (rooms.error() == api::kRoomSyncOutOfDate) {
    events.send_quietly(ev::RoomSyncUnsupported{});
  }
}

// The room's sent invitations; a failure queues nothing.
void report_room_invitations(const AuthEventSender& events, const std::string& token, const std::string& code,
                             bool repaint) {
  // Blocks on the network, so call it from a request thread only.
  auto list = api::fetch_room_invitations(token, code);
  if (!list) return;
  // Callers that pass false have more to report and ask for the repaint themselves once everything
  // is queued.
  if (repaint)
    events.send(ev::RoomInvitationsFetched{std::move(*list)});
  else
    events.send_quietly(ev::RoomInvitationsFetched{std::move(*list)});
}

// The three outcomes of an e-mail sign-in or sign-up.
void report_signup(const AuthEventSender& events, api::Outcome<api::SignupOutcome> r) {
  if (!r) return events.send(ev::SignInFailed{std::move(r.error())});
  // Whatever is not `SignedIn` is taken as `VerificationRequired`. A third kind of outcome would
  // make `std::get` throw, so it needs its own branch here.
  if (auto* in = std::get_if<api::SignupOutcome::SignedIn>(&r->value))
    events.send(ev::SignedIn{std::move(in->identity)});
  else
    events.send(ev::VerificationRequired{std::get<api::SignupOutcome::VerificationRequired>(r->value).email});
}

// For requests that end in an identity or an error, with no verification step in between. The
// event carries no attempt number, unlike those of the browser sign-in.
void report_identity(const AuthEventSender& events, api::Outcome<Identity> id) {
  if (id)
    events.send(ev::SignedIn{std::move(*id)});
  else
    events.send(ev::SignInFailed{std::move(id.error())});
}

std::string trimmed_lower(std::string_view s) {
  std::string t = api::detail::trim(s);
  // The `unsigned char` parameter matters: `std::tolower` is undefined for negative values, which
  // a plain `char` can hold for non-ASCII bytes.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

}  // namespace

// Sends the invitations one after another on a single thread and reports them as one tally.
// Without a token nothing is sent and no event is queued.
void AuthController::invite_many(std::string room_code, std::optional<std::string> room_name,
                                 std::vector<std::string> names, std::vector<std::string> read_only_names,
                                 const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), code = std::move(room_code),
                name = std::move(room_name), names = std::move(names), read_only = std::move(read_only_names),
                repaint] {
    ev::InvitesSent sent;
    // One refusal does not stop the rest: three names with one refused give `invited` 2 and one
    // entry in `failures`, with the name and the error text.
    auto invite = [&](const std::string& who, bool ro) {
      auto r = api::invite_user(token, code, name, who, ro);
      if (r)
        ++sent.invited;
      else
        sent.failures.emplace_back(who, std::move(r.error()));
    };
    for (const auto& who : names) invite(who, false);
    for (const auto& who : read_only) invite(who, true);
    // The tally is queued before the list is fetched again, so it arrives even if that fetch
    // fails. Both are queued quietly and share the single repaint at the end.
    events.send_quietly(std::move(sent));
    report_room_invitations(events, token, code, false);
    if (repaint) repaint();
  });
}

// The result of the request is ignored; the list fetched afterwards shows what the service still
// holds. If the revocation did not go through, the invitation simply stays in that list.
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
    // Only a refusal is reported. A success queues no event, so a caller that needs to show the
    // new setting cannot wait for one.
    auto done = api::set_room_access(token, code, invite_only, read_only_code, name);
    if (!done) events.send(ev::RoomAccessRefused{std::move(done.error())});
  });
}

void AuthController::refresh_room_invitations(std::string room_code, const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), code = std::move(room_code)] {
    // The list is the only result here, so its event is sent with the repaint.
    report_room_invitations(events, token, code, true);
  });
}

// Answers go out one at a time in the order they were clicked; this adds one to the queue and
// starts it if none is running. Only an identical pair counts as a repeat: while accepting 7 is
// under way, declining 7 is still queued behind it.
void AuthController::answer_invitation(int64_t invitation_id, bool accept, const sync::RepaintHandle& repaint) {
  // Kept in a member because a queued answer may start later from `start_next_answer`, which
  // receives no handle. The newest click's handle serves the answers started after it.
  answer_repaint_ = repaint;
  const std::pair answer{invitation_id, accept};
  // A repeated click on the same answer is one answer.
  if (answering_invitation == invitation_id && answering_accept_ == accept) return;
  if (std::find(queued_answers.begin(), queued_answers.end(), answer) != queued_answers.end()) return;
  queued_answers.push_back(answer);
  start_next_answer();
}

// Starts the next queued answer unless one is running. `start_answer` sets `answering_invitation`,
// which ends the loop, so the rest wait until that is cleared and this method is called again.
void AuthController::start_next_answer() {
  while (!answering_invitation && !queued_answers.empty()) {
    // Both values are copied out first, because `pop_front` destroys the element they come from.
    const int64_t invitation_id = queued_answers.front().first;
    const bool accept = queued_answers.front().second;
    queued_answers.pop_front();
    // Read anew for each answer, since the user may have signed out or changed account while it
    // waited.
    auto token = state.auth_token();
    if (!token) {
      // Signed out: nothing to send, but a decline still takes the invitation away.
      if (!accept) std::erase_if(invitations, [&](const PendingInvitation& i) { return i.id == invitation_id; });
      // Goes on to the next answer instead of stopping. Signed out with accept 7 and decline 8
      // queued, 7 is dropped, 8 leaves `invitations`, and the queue ends up empty.
      continue;
    }
    start_answer(*token, invitation_id, accept);
  }
}

void AuthController::start_answer(const std::string& token, int64_t invitation_id, bool accept) {
  // Set before the thread starts, so a second click that arrives straight away is already
  // recognised as a repeat.
  answering_invitation = invitation_id;
  answering_accept_ = accept;
  run_detached([events = event_sender(answer_repaint_), token, invitation_id, accept] {
    // `room_code` is filled only by an accept that succeeded. A failed accept therefore looks like
    // an accept without a code, and a decline never has one.
    ev::InvitationAnswered answered{invitation_id, accept, std::nullopt};
    if (accept) {
      if (auto code = api::accept_invitation(token, invitation_id)) answered.room_code = std::move(*code);
    } else {
      (void)api::decline_invitation(token, invitation_id);
    }
    // Sent whatever the request's outcome, so the receiver learns that this answer is over and the
    // queue can move on.
    events.send(std::move(answered));
  });
}

// Starts a sign-in through the browser; while any sign-in is in progress the call is ignored. The
// outcome arrives as an event that carries this attempt's number.
void AuthController::begin_sign_in(std::string provider, const sync::RepaintHandle& repaint) {
  if (state.is_signing_in()) return;
  state.value = AuthState::SigningIn{clock_->steady_now()};
  // Remembered for `reopen_sign_in`, and copied here because `provider` is moved into the thread
  // below.
  last_provider = provider;
  // A new attempt ends the one before it (say, abandoned by a close) and takes a new number.
  abandon_browser_sign_in();
  // Lets the receiver tell a late result from a current one: once attempt 5 has begun, an event
  // numbered 4 is out of date.
  const uint64_t attempt = ++browser_attempt_;
  // Each attempt gets a new flag instead of clearing the old one. The earlier thread still holds
  // its own flag, and resetting that would bring an abandoned attempt back to life.
  browser_stop_ = std::make_shared<std::atomic<bool>>(false);
  // A copy, so the stop flag belongs to this attempt only and `browser_wait` stays as configured.
  api::WaitSeams seams = browser_wait;
  seams.stop = browser_stop_;
  api::BrowserOpener open = browser_opener;
  // The desktop's URL opener is used unless `browser_opener` was set.
  if (!open) open = [](const std::string& url) { return platform::desktop::open_url(url); };
  run_detached([events = event_sender(repaint), provider = std::move(provider), open = std::move(open),
                seams = std::move(seams), attempt] {
    auto id = api::browser_sign_in(provider, open, seams);
    // An abandoned attempt reports nothing.
    if (seams.stop->load()) return;
    if (id)
      events.send(ev::SignedIn{std::move(*id), attempt});
    else
      events.send(ev::SignInFailed{std::move(id.error()), attempt});
  });
}

// Starts over with the provider used last. The state must go back to `SignedOut` first, because
// `begin_sign_in` returns at once while a sign-in is in progress.
void AuthController::reopen_sign_in(const sync::RepaintHandle& repaint) {
  state.value = AuthState::SignedOut{};
  begin_sign_in(last_provider, repaint);
}

// Unlike the browser sign-in, this has no check for one already running, so each call sends a
// request. The state changes at once and the thread's event brings one of three outcomes: signed
// in, verification required or failed.
void AuthController::begin_email_sign_in(std::string email, std::string password, const sync::RepaintHandle& repaint) {
  state.value = AuthState::SigningIn{clock_->steady_now()};
  run_detached([events = event_sender(repaint), email = std::move(email), password = std::move(password)] {
    report_signup(events, api::email_login(email, password));
  });
}

// The confirmation goes to the API call together with the password; the two are not compared here.
// The outcomes are those of the e-mail sign-in.
void AuthController::begin_email_sign_up(std::string email, std::string username, std::string password,
                                         std::string confirmation, const sync::RepaintHandle& repaint) {
  state.value = AuthState::SigningIn{clock_->steady_now()};
  run_detached([events = event_sender(repaint), email = std::move(email), username = std::move(username),
                password = std::move(password), confirmation = std::move(confirmation)] {
    report_signup(events, api::email_signup(email, username, password, confirmation));
  });
}

// Trades the e-mailed code for an identity. A wrong code arrives as `SignInFailed`, the same event
// a failed sign-in gives.
void AuthController::begin_email_verification(std::string email, std::string code,
                                              const sync::RepaintHandle& repaint) {
  state.value = AuthState::SigningIn{clock_->steady_now()};
  run_detached([events = event_sender(repaint), email = std::move(email), code = std::move(code)] {
    report_identity(events, api::verify_email_code(email, code));
  });
}

// Leaves the state alone, so the user stays on the current step while the request runs. An error
// arrives as `SignInFailed`.
void AuthController::begin_resend_verification(std::string email, const sync::RepaintHandle& repaint) {
  run_detached([events = event_sender(repaint), email = std::move(email)] {
    auto r = api::resend_verification(email);
    if (r)
      events.send(ev::VerificationResent{});
    else
      events.send(ev::SignInFailed{std::move(r.error())});
  });
}

// Asks for a reset code. An earlier failure is cleared first so its error does not stay up during
// the request; other states are left as they are.
void AuthController::begin_forgot_password(std::string email, const sync::RepaintHandle& repaint) {
  if (state.is<AuthState::Failed>()) state.value = AuthState::SignedOut{};
  // The address is trimmed and lower-cased once, and `ResetCodeSent` carries that same form, so
  // the later steps can use exactly what was requested.
  run_detached([events = event_sender(repaint), email = trimmed_lower(email)] {
    auto r = api::request_forgot_password(email);
    if (r)
      events.send(ev::ResetCodeSent{email});
    else
      events.send(ev::SignInFailed{std::move(r.error())});
  });
}

// Makes the same request as `begin_forgot_password` but takes the address as given. Its own pair
// of events lets the receiver keep the code entry step open, where `SignInFailed` would report a
// failed sign-in.
void AuthController::begin_resend_password_reset(std::string email, const sync::RepaintHandle& repaint) {
  run_detached([events = event_sender(repaint), email = std::move(email)] {
    auto r = api::request_forgot_password(email);
    if (r)
      events.send(ev::ResetCodeResent{});
    else
      events.send(ev::ResetRefused{std::move(r.error())});
  });
}

// Sends the code with the new password; a success signs the user in directly. A refusal arrives as
// `ResetRefused`.
void AuthController::begin_reset_password(std::string email, std::string code, std::string password,
                                          std::string confirmation, const sync::RepaintHandle& repaint) {
  // The old error is cleared and `submitting` set only if the code step is showing. The request is
  // sent in any state.
  if (auto* r = std::get_if<AuthState::AwaitingResetCode>(&state.value)) {
    r->error.reset();
    r->submitting = true;
  }
  run_detached([events = event_sender(repaint), email = std::move(email), code = std::move(code),
                password = std::move(password), confirmation = std::move(confirmation)] {
    auto id = api::reset_password_with_code(email, code, password, confirmation);
    if (id)
      events.send(ev::SignedIn{std::move(*id)});
    else
      events.send(ev::ResetRefused{std::move(id.error())});
  });
}

// Returns to `SignedOut` only from the code step or a failure, so a signed-in user or a running
// sign-in is not disturbed. The send time is cleared in every case.
void AuthController::cancel_password_reset() {
  if (state.is<AuthState::AwaitingResetCode>() || state.is<AuthState::Failed>()) state.value = AuthState::SignedOut{};
  reset_sent_at.reset();
}

// Marks the account busy and removes the old notice before the thread starts. Both outcomes send
// an event, so the receiver has a point at which to end the busy state. Without a token neither
// field is touched.
void AuthController::delete_account(std::string confirmation, const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  account_busy = true;
  account_notice.reset();
  run_detached([events = event_sender(repaint), token = std::move(*token), confirmation = std::move(confirmation)] {
    auto r = api::delete_account(token, confirmation);
    if (r)
      events.send(ev::AccountDeleted{});
    else
      events.send(ev::AccountActionFailed{std::move(r.error())});
  });
}

namespace {

using RoomRequest = api::RoomList (*)(const std::string& token, const std::string& code);

// Archive, unarchive and delete: one routine, one request each.
void one_room_request(AuthController& ctl, RoomRequest request, std::string code,
                             const sync::RepaintHandle& repaint) {
  // The request is a plain function pointer, so the thread can hold it by value. Nothing is sent
  // when signed out or when room sync is known to be unsupported.
  auto token = ctl.state.auth_token();
  if (!token || !ctl.room_sync_supported) return;
  run_detached([events = ctl.event_sender(repaint), token = std::move(*token), code = std::move(code), request] {
    report_rooms(events, request(token, code));
  });
}

}  // namespace

// This and the next two differ only in the request they pass. Each of those returns a room list,
// so a success arrives as `RecentRoomsFetched` and no separate fetch is needed.
void AuthController::archive_recent_room(std::string code, const sync::RepaintHandle& repaint) {
  one_room_request(*this, &api::archive_recent_room, std::move(code), repaint);
}
void AuthController::unarchive_recent_room(std::string code, const sync::RepaintHandle& repaint) {
  one_room_request(*this, &api::unarchive_recent_room, std::move(code), repaint);
}
void AuthController::delete_room(std::string code, const sync::RepaintHandle& repaint) {
  one_room_request(*this, &api::delete_room, std::move(code), repaint);
}

// A failed fetch queues nothing, so the invitations already shown stay in place.
void AuthController::refresh_invitations(const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token)] {
    auto list = api::fetch_invitations(token);
    if (list) events.send(ev::InvitationsFetched{std::move(*list)});
  });
}

// Skipped once `room_sync_supported` is false, which spares a service that lacks the feature
// repeated requests.
void AuthController::refresh_recent_rooms(const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token || !room_sync_supported) return;
  run_detached([events = event_sender(repaint), token = std::move(*token)] {
    report_rooms(events, api::fetch_recent_rooms(token));
  });
}

// Sends one room and receives the list in reply, so `report_rooms` handles it like a fetch.
void AuthController::record_recent_room(history::RemoteRecentRoom room, const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token || !room_sync_supported) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), room = std::move(room)] {
    report_rooms(events, api::push_recent_room(token, room));
  });
}

// Sends all the given rooms in one request, where `record_recent_room` sends a single one. An
// empty vector is not filtered out and still makes a request.
void AuthController::backfill_recent_rooms(std::vector<history::RemoteRecentRoom> rooms,
                                           const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token || !room_sync_supported) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), rooms = std::move(rooms)] {
    report_rooms(events, api::sync_recent_rooms(token, rooms));
  });
}

// Checks the stored token against the service and updates the identity. Only the "signed_out"
// error ends the session; another failure, such as a lost connection, queues nothing and keeps the
// user signed in.
void AuthController::refresh(const sync::RepaintHandle& repaint) {
  auto token = state.auth_token();
  if (!token) return;
  run_detached([events = event_sender(repaint), token = std::move(*token), repaint] {
    auto id = api::fetch_identity(token);
    if (id)
      events.send_quietly(ev::IdentityRefreshed{std::move(*id)});
    else if (id.error() == "signed_out")
      events.send_quietly(ev::SignedOut{});
    // Runs after every outcome, even when no event was queued.
    if (repaint) repaint();
  });
}

// Needs no token, so it works before sign-in. The result is not checked for an error: an event
// with the three flags is sent each time.
void AuthController::fetch_providers(const sync::RepaintHandle& repaint) {
  run_detached([events = event_sender(repaint)] {
    auto p = api::fetch_providers();
    events.send(ev::ProvidersFetched{Providers{p.email, p.google, p.apple_web}});
  });
}

// Signs in as a named persona, with the same two outcomes as the e-mail code step: `SignedIn` or
// `SignInFailed`.
void AuthController::begin_dev_sign_in(std::string persona, const sync::RepaintHandle& repaint) {
  state.value = AuthState::SigningIn{clock_->steady_now()};
  run_detached([events = event_sender(repaint), persona = std::move(persona)] {
    report_identity(events, api::dev_persona_login(persona));
  });
}

}  // namespace client::auth
