/*
 * Holds the account state for the interface thread and changes it from events that request threads
 * queue. drain runs the queue through apply, which updates the state, lists and flags and fills a
 * DrainResult for the caller; drain_late is a second pass that applies a few kinds and holds the
 * rest. Two counters keep stale outcomes out: the sign-in generation stamped on an event and the
 * attempt number of a browser sign-in. Ending a session, attempt or watch raises flags or counters
 * and doesn't wait for a thread to finish.
 */
#include "client/auth/auth_controller.h"

#include "client/auth/invitation_watch.h"

#include "shared/crash_report/crash_report.h"

namespace client::auth {

namespace {
// Inherits the call operator of every lambda it is built from, so std::visit picks the handler by
// event type. An event kind without a handler in apply fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

constexpr uint64_t kResendCooldownSecs = 60;
constexpr auto kSignInTimeout = std::chrono::seconds(300);
}  // namespace

// The pointer reaches into the variant, so it is good only until `value` is next assigned.
const Identity* AuthState::identity() const {
  if (auto* s = std::get_if<SignedIn>(&value)) return &s->identity;
  return nullptr;
}

std::optional<std::string> AuthState::auth_token() const {
  if (auto* id = identity()) return id->token;
  return std::nullopt;
}

std::optional<credentials::StoredCredential> AuthState::credential() const {
  if (auto* id = identity()) return credentials::StoredCredential{id->token, id->email};
  return std::nullopt;
}

// False in every state but SigningIn. The limit is inclusive: exactly 300 seconds counts as timed
// out.
bool AuthState::sign_in_timed_out(Instant now) const {
  auto* s = std::get_if<SigningIn>(&value);
  return s && now - s->started >= kSignInTimeout;
}

AuthController::AuthController() : AuthController(shared::sys::system_clock()) {}

AuthController::AuthController(std::shared_ptr<shared::sys::Clock> clock) : clock_(std::move(clock)) {
  auto [tx, rx] = shared::channel<StampedEvent>();
  tx_ = std::move(tx);
  rx_ = std::move(rx);
  // The stream thread's waits run on the same clock as the resend cooldowns.
  stream_launcher = default_stream_launcher(clock_);
}

DrainResult AuthController::drain() {
  DrainResult out;
  // Held events arrived before anything still in the queue, so they go first. Their generation is
  // tested only now, in apply, so a sign_out since they were held drops them.
  auto held = std::move(held_);
  // A moved-from deque has unspecified contents, so it is emptied explicitly.
  held_.clear();
  for (auto& e : held) apply(e, out);
  while (auto stamped = rx_.try_recv()) apply(*stamped, out);
  // Crash reports redact the signed-in session's token.
  const Identity* id = state.identity();
  shared::crash_report::set_session_token(id ? id->token : std::string());
  return out;
}

DrainResult AuthController::drain_late() {
  DrainResult out;
  while (auto stamped = rx_.try_recv()) {
    // These kinds only fill lists or share_room. None changes the sign-in state, which is why this
    // pass leaves the crash report's token alone.
    const bool late_kind = std::visit(
        [](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          return std::is_same_v<T, ev::InvitationsFetched> || std::is_same_v<T, ev::InvitesSent> ||
                 std::is_same_v<T, ev::RoomAccessRefused> || std::is_same_v<T, ev::RoomInvitationsFetched> ||
                 std::is_same_v<T, ev::RecentRoomsFetched>;
        },
        stamped->event);
    if (late_kind)
      apply(*stamped, out);
    else
      held_.push_back(std::move(*stamped));
  }
  return out;
}

void AuthController::apply(StampedEvent& stamped, DrainResult& out) {
  // A thread started before the last sign-out reports into a sign-in that no longer exists.
  if (stamped.generation < sign_in_generation_) return;
  std::visit(
      Overloaded{
          [&](ev::SignedIn& e) {
            // Attempt 0 is not a browser sign-in and always counts. Otherwise, with
            // browser_attempt_ at 4, an outcome numbered 3 is dropped.
            if (e.attempt != 0 && e.attempt != browser_attempt_) return;
            // A completed sign-in ends any browser attempt still waiting.
            if (e.attempt == 0) abandon_browser_sign_in();
            // A finished attempt gives up its flag without raising it, so a later
            // abandon_browser_sign_in returns early and leaves the counter alone.
            browser_stop_.reset();
            state.value = AuthState::SignedIn{std::move(e.identity)};
            out.signed_in = true;
          },
          [&](ev::SignInFailed& e) {
            if (e.attempt != 0) {
              if (e.attempt != browser_attempt_) return;
              browser_stop_.reset();
            }
            state.value = AuthState::Failed{std::move(e.text)};
          },
          [&](ev::VerificationRequired& e) {
            state.value = AuthState::AwaitingVerification{std::move(e.email), kResendCooldownSecs};
            // The cooldown runs from when the event is applied, not from when the request thread
            // sent it.
            verification_sent_at = clock_->steady_now();
          },
          [&](ev::VerificationResent&) { verification_sent_at = clock_->steady_now(); },
          [&](ev::ResetCodeSent& e) {
            state.value = AuthState::AwaitingResetCode{std::move(e.email), std::nullopt, kResendCooldownSecs, false};
            reset_sent_at = clock_->steady_now();
          },
          [&](ev::ResetCodeResent&) {
            reset_sent_at = clock_->steady_now();
            if (auto* r = std::get_if<AuthState::AwaitingResetCode>(&state.value)) r->error.reset();
          },
          [&](ev::ResetRefused& e) {
            // The state stays AwaitingResetCode, so another code can be tried; if the reset was
            // left meanwhile, the refusal is ignored.
            if (auto* r = std::get_if<AuthState::AwaitingResetCode>(&state.value)) {
              r->error = std::move(e.text);
              r->submitting = false;
            }
          },
          [&](ev::SignedOut&) {
            // sign_out has already replaced the state when its own event arrives, so a session it
            // ended is not reported here.
            if (state.is<AuthState::SignedIn>()) out.signed_out = true;
            state.value = AuthState::SignedOut{};
            invitations.clear();
            invitations_fetched = false;
            remote_rooms = std::vector<history::RemoteRecentRoom>{};
            rooms_backfilled = false;
            queued_answers.clear();
            stop_invitation_watch();
          },
          [&](ev::IdentityRefreshed& e) {
            // Replacing the identity of a live session is not a new sign-in, so signed_in is set
            // only when nobody was signed in.
            if (!state.is<AuthState::SignedIn>()) {
              out.signed_in = true;
              abandon_browser_sign_in();
            }
            state.value = AuthState::SignedIn{std::move(e.identity)};
          },
          [&](ev::ProvidersFetched& e) { providers = e.providers; },
          [&](ev::InvitationsFetched& e) {
            invitations = std::move(e.invitations);
            invitations_fetched = true;
          },
          [&](ev::StreamUnsupported&) {
            stream_supported = false;
            stop_invitation_watch();
          },
          [&](ev::RecentRoomsFetched& e) { remote_rooms = std::move(e.rooms); },
          [&](ev::RoomSyncUnsupported&) { room_sync_supported = false; },
          [&](ev::InvitationAnswered& e) {
            // Clears the slot of the running answer before start_next_answer is called below.
            if (answering_invitation == e.id) answering_invitation.reset();
            // A failed accept keeps the invitation to be answered again.
            if (!e.accepted || e.room_code)
              std::erase_if(invitations, [&](const PendingInvitation& i) { return i.id == e.id; });
            if (e.room_code) out.accepted_room = std::move(e.room_code);
            start_next_answer();
          },
          [&](ev::AccountDeleted&) {
            account_busy = false;
            account_notice.reset();
            account_deleted = true;
          },
          [&](ev::AccountActionFailed& e) {
            account_busy = false;
            account_notice = std::pair{std::move(e.text), true};
          },
          [&](ev::InvitesSent& e) { out.share_room.emplace_back(std::move(e)); },
          [&](ev::RoomInvitationsFetched& e) { out.share_room.emplace_back(std::move(e)); },
          [&](ev::RoomAccessRefused& e) { out.share_room.emplace_back(std::move(e)); },
      },
      stamped.event);
}

// A failure to clear the store is ignored and the local sign-out goes ahead. State is reset at
// once rather than when the queued event is drained.
void AuthController::sign_out(credentials::CredentialStore& store, const sync::RepaintHandle& repaint) {
  (void)store.clear();
  state.value = AuthState::SignedOut{};
  invitations.clear();
  invitations_fetched = false;
  stop_invitation_watch();
  account_busy = false;
  account_notice.reset();
  account_deleted = false;
  remote_rooms = std::vector<history::RemoteRecentRoom>{};
  rooms_backfilled = false;
  answering_invitation.reset();
  queued_answers.clear();
  abandon_browser_sign_in();
  // Threads of the ended sign-in report into a generation drain no longer applies.
  ++sign_in_generation_;
  shared::crash_report::set_session_token({});
  (void)tx_.send(StampedEvent{sign_in_generation_, ev::SignedOut{}});
  if (repaint) repaint();
}

void AuthController::abandon_browser_sign_in() {
  if (!browser_stop_) return;
  browser_stop_->store(true);
  browser_stop_.reset();
  // Raising the flag can't recall an outcome already queued, but the new number makes apply drop
  // it. The early return above keeps the number unchanged when no attempt is running.
  ++browser_attempt_;
}

void AuthController::stop_invitation_watch() {
  if (!watch) return;
  // The watch thread shares ownership of the flag, so it can still read it after the watch is
  // dropped here.
  watch->stop->store(true);
  watch.reset();
}

void AuthController::start_invitation_watch(const sync::RepaintHandle& repaint) {
  if (!stream_supported) return;
  auto token = state.auth_token();
  if (!token) {
    stop_invitation_watch();
    return;
  }
  // Repeated calls with an unchanged token keep the running stream; a changed token stops the old
  // one and starts another.
  if (watch && watch->token == *token) return;
  stop_invitation_watch();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  watch = InvitationWatch{*token, stop};
  if (stream_launcher) stream_launcher(event_sender(repaint), *token, stop);
}

void AuthController::refresh_resend_countdown() {
  auto remaining = [&](const std::optional<Instant>& at) -> uint64_t {
    if (!at) return 0;
    // The cast drops fractions: 12.7 seconds after sending, secs is 12 and 48 remain; at 59.9 one
    // remains, at 60 none.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(clock_->steady_now() - *at).count();
    if (secs < 0) secs = 0;  // a send time ahead of now counts as just sent
    return secs >= static_cast<int64_t>(kResendCooldownSecs) ? 0 : kResendCooldownSecs - static_cast<uint64_t>(secs);
  };
  if (auto* v = std::get_if<AuthState::AwaitingVerification>(&state.value)) v->resend_in_secs = remaining(verification_sent_at);
  if (auto* r = std::get_if<AuthState::AwaitingResetCode>(&state.value)) r->resend_in_secs = remaining(reset_sent_at);
}

}  // namespace client::auth
