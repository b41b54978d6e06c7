#pragma once
// The interface thread's one holder of account state. Request threads report over a queue;
// drain applies their messages once per frame and never blocks.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/api/browser_sign_in.h"
#include "client/api/sent_invite.h"
#include "client/api/identity.h"
#include "client/credentials/credential_store.h"
#include "client/history/history_item.h"
#include "client/app/net_handle.h"
#include "shared/channel.h"
#include "shared/sys/clock.h"

namespace client::auth {

using Instant = std::chrono::steady_clock::time_point;

struct AuthState {
  struct SignedOut {
    bool operator==(const SignedOut&) const = default;
  };
  struct SigningIn {
    Instant started;
    bool operator==(const SigningIn&) const = default;
  };
  struct SignedIn {
    Identity identity;
    bool operator==(const SignedIn&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };
  struct AwaitingVerification {
    std::string email;
    uint64_t resend_in_secs = 0;
    bool operator==(const AwaitingVerification&) const = default;
  };
  struct AwaitingResetCode {
    std::string email;
    std::optional<std::string> error;
    uint64_t resend_in_secs = 0;
    bool submitting = false;
    bool operator==(const AwaitingResetCode&) const = default;
  };
  std::variant<SignedOut, SigningIn, SignedIn, Failed, AwaitingVerification, AwaitingResetCode> value = SignedOut{};

  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }
  const Identity* identity() const;
  std::optional<std::string> auth_token() const;
  std::optional<credentials::StoredCredential> credential() const;
  bool is_signing_in() const { return is<SigningIn>(); }
  bool sign_in_timed_out(Instant now) const;
  bool operator==(const AuthState&) const = default;
};

struct Providers {
  bool email = true;
  bool google = true;
  bool apple_web = false;
  bool operator==(const Providers&) const = default;
};

namespace ev {
// `attempt` numbers a browser sign-in (0: any other sign-in); drain drops a superseded attempt's.
struct SignedIn {
  Identity identity;
  uint64_t attempt = 0;
};
struct SignInFailed {
  std::string text;
  uint64_t attempt = 0;
};
struct VerificationRequired { std::string email; };
struct VerificationResent {};
struct ResetCodeSent { std::string email; };
struct ResetCodeResent {};
struct ResetRefused { std::string text; };
struct SignedOut {};
struct IdentityRefreshed { Identity identity; };
struct ProvidersFetched { Providers providers; };
struct InvitationsFetched { std::vector<PendingInvitation> invitations; };
struct StreamUnsupported {};
struct InvitesSent {
  uint64_t invited = 0;
  std::vector<std::pair<std::string, std::string>> failures;  // name, failure text
};
struct RoomInvitationsFetched { std::vector<api::SentInvite> invites; };
struct RecentRoomsFetched { std::vector<history::RemoteRecentRoom> rooms; };
struct RoomSyncUnsupported {};
struct RoomAccessRefused { std::string text; };
struct InvitationAnswered {
  int64_t id = 0;
  bool accepted = false;
  std::optional<std::string> room_code;  // accepted: the room to join; none: the accept failed
};
struct AccountDeleted {};
struct AccountActionFailed { std::string text; };
}  // namespace ev

using AuthEvent = std::variant<ev::SignedIn, ev::SignInFailed, ev::VerificationRequired, ev::VerificationResent,
                               ev::ResetCodeSent, ev::ResetCodeResent, ev::ResetRefused, ev::SignedOut,
                               ev::IdentityRefreshed, ev::ProvidersFetched, ev::InvitationsFetched,
                               ev::StreamUnsupported, ev::InvitesSent, ev::RoomInvitationsFetched,
                               ev::RecentRoomsFetched, ev::RoomSyncUnsupported, ev::RoomAccessRefused,
                               ev::InvitationAnswered, ev::AccountDeleted, ev::AccountActionFailed>;

// The three share-room kinds drain hands back to the shell, in arrival order.
using ShareRoomEvent = std::variant<ev::InvitesSent, ev::RoomInvitationsFetched, ev::RoomAccessRefused>;

// An event stamped with the sign-in generation its thread started in.
struct StampedEvent {
  uint64_t generation = 0;
  AuthEvent event;
};

// What a request thread holds: sends stamped with the generation it was made in, then asks for a
// repaint. A send after the controller is gone is dropped.
class AuthEventSender {
 public:
  AuthEventSender() = default;
  AuthEventSender(shared::Sender<StampedEvent> tx, uint64_t generation, sync::RepaintHandle repaint)
      : tx_(std::move(tx)), generation_(generation), repaint_(std::move(repaint)) {}
  void send(AuthEvent e) const {
    send_quietly(std::move(e));
    if (repaint_) repaint_();
  }
  // Queues without asking for a repaint.
  void send_quietly(AuthEvent e) const { (void)tx_.send(StampedEvent{generation_, std::move(e)}); }
  uint64_t generation() const { return generation_; }

 private:
  shared::Sender<StampedEvent> tx_;
  uint64_t generation_ = 0;
  sync::RepaintHandle repaint_;
};

struct InvitationWatch {
  std::string token;
  std::shared_ptr<std::atomic<bool>> stop;
};

// Starts the invitation-stream thread for a token.
using StreamLauncher = std::function<void(AuthEventSender events, std::string token,
                                          std::shared_ptr<std::atomic<bool>> stop)>;

struct DrainResult {
  bool signed_in = false;   // an identity was installed while nobody was signed in
  bool signed_out = false;  // a signed-in session ended (the service refused it)
  std::optional<std::string> accepted_room;  // an accepted invitation's room, to join
  std::vector<ShareRoomEvent> share_room;
};

class AuthController {
 public:
  AuthController();
  explicit AuthController(std::shared_ptr<shared::sys::Clock> clock);

  DrainResult drain();
  // The frame's second pass: applies the invitation and recent-room lists and the share-room
  // kinds that arrived since drain; every other event waits, in order, for the next drain.
  DrainResult drain_late();
  void sign_out(credentials::CredentialStore& store, const sync::RepaintHandle& repaint);
  void start_invitation_watch(const sync::RepaintHandle& repaint);
  void stop_invitation_watch();
  void refresh_resend_countdown();

  // Request actions: each checks its guard, then runs its requests on a detached thread of its
  // own; outcomes arrive through drain. Signed in, for all three; room sync, for the last two.
  void refresh_invitations(const sync::RepaintHandle& repaint);
  void refresh_recent_rooms(const sync::RepaintHandle& repaint);
  void record_recent_room(history::RemoteRecentRoom room, const sync::RepaintHandle& repaint);
  void backfill_recent_rooms(std::vector<history::RemoteRecentRoom> rooms, const sync::RepaintHandle& repaint);
  // The identity of the held token again; "signed_out" signs out.
  void refresh(const sync::RepaintHandle& repaint);
  void fetch_providers(const sync::RepaintHandle& repaint);
  void begin_dev_sign_in(std::string persona, const sync::RepaintHandle& repaint);

  // Invitations a room's host sends and the room's access switches. Signed in, for all four.
  // Names are sent unchanged, one at a time, the plain names first; then the room's list.
  void invite_many(std::string room_code, std::optional<std::string> room_name, std::vector<std::string> names,
                   std::vector<std::string> read_only_names, const sync::RepaintHandle& repaint);
  // The revocation's own outcome is ignored; the refreshed list shows it.
  void revoke_invitation(std::string room_code, int64_t invitation_id, const sync::RepaintHandle& repaint);
  void set_room_access(std::string room_code, bool invite_only, bool read_only_code,
                       std::optional<std::string> room_name, const sync::RepaintHandle& repaint);
  void refresh_room_invitations(std::string room_code, const sync::RepaintHandle& repaint);
  // Answers a received invitation off the interface thread, one answer at a time: one given
  // while another runs waits its turn (the same answer twice counts once). An accepted one
  // leaves the list and its room comes back through drain; a failed accept keeps it; a
  // declined one leaves the list whatever the service said, signed in or not.
  void answer_invitation(int64_t invitation_id, bool accept, const sync::RepaintHandle& repaint);
  // Sign-in and recovery.
  void begin_sign_in(std::string provider, const sync::RepaintHandle& repaint);
  void reopen_sign_in(const sync::RepaintHandle& repaint);
  // Stops a running browser sign-in; its outcome is dropped.
  void abandon_browser_sign_in();
  void begin_email_sign_in(std::string email, std::string password, const sync::RepaintHandle& repaint);
  void begin_email_sign_up(std::string email, std::string username, std::string password, std::string confirmation,
                           const sync::RepaintHandle& repaint);
  void begin_email_verification(std::string email, std::string code, const sync::RepaintHandle& repaint);
  void begin_resend_verification(std::string email, const sync::RepaintHandle& repaint);
  void begin_forgot_password(std::string email, const sync::RepaintHandle& repaint);
  void begin_resend_password_reset(std::string email, const sync::RepaintHandle& repaint);
  void begin_reset_password(std::string email, std::string code, std::string password, std::string confirmation,
                            const sync::RepaintHandle& repaint);
  void cancel_password_reset();
  void delete_account(std::string confirmation, const sync::RepaintHandle& repaint);

  // One room of the service's recent list; signed in and room sync.
  void archive_recent_room(std::string code, const sync::RepaintHandle& repaint);
  void unarchive_recent_room(std::string code, const sync::RepaintHandle& repaint);
  void delete_room(std::string code, const sync::RepaintHandle& repaint);

  // A sender for a request thread started now.
  AuthEventSender event_sender(sync::RepaintHandle repaint) const {
    return AuthEventSender(tx_, sign_in_generation_, std::move(repaint));
  }
  uint64_t sign_in_generation() const { return sign_in_generation_; }

  AuthState state;
  std::vector<PendingInvitation> invitations;
  bool invitations_fetched = false;  // a list arrived since the sign-in
  std::optional<std::vector<history::RemoteRecentRoom>> remote_rooms;
  Providers providers;
  std::optional<std::pair<std::string, bool>> account_notice;
  bool account_busy = false;
  bool account_deleted = false;
  bool room_sync_supported = true;
  bool stream_supported = true;
  bool rooms_backfilled = false;
  std::optional<InvitationWatch> watch;
  std::optional<int64_t> answering_invitation;  // an answer is on its way
  std::deque<std::pair<int64_t, bool>> queued_answers;  // (invitation id, accept), waiting their turn
  std::optional<Instant> verification_sent_at;
  std::optional<Instant> reset_sent_at;
  std::string last_provider = "google";
  // How the stream thread is started; empty: no stream thread.
  StreamLauncher stream_launcher;
  // How a browser sign-in opens its page (empty: the desktop's browser) and what its wait reads.
  api::BrowserOpener browser_opener;
  api::WaitSeams browser_wait;

 private:
  std::shared_ptr<shared::sys::Clock> clock_;
  shared::Sender<StampedEvent> tx_;
  shared::Receiver<StampedEvent> rx_;
  uint64_t sign_in_generation_ = 0;
  uint64_t browser_attempt_ = 0;
  std::shared_ptr<std::atomic<bool>> browser_stop_;  // the running browser attempt's
  bool answering_accept_ = false;                   // what the running answer says
  sync::RepaintHandle answer_repaint_;
  std::deque<StampedEvent> held_;  // passed over by drain_late, for the next drain

  void apply(StampedEvent& stamped, DrainResult& out);
  void start_next_answer();
  void start_answer(const std::string& token, int64_t invitation_id, bool accept);
};

}  // namespace client::auth
