/*
 * Ties the account controller's results to the rest of the application: sign-in, invitations,
 * recent rooms, and joining or creating a shared room. account_events is the hub: each call drains
 * what the controller has finished, acts on it in a fixed order, and then sends off a sign-out or
 * an invitation answer if one is waiting. A request for a room goes through begin_room, which runs
 * it at once for a signed-in user and otherwise parks it in the account state until after_sign_in
 * picks it up. Calls to the controller that may finish later carry a repaint handle, so that a
 * result can bring on the frame that drains it.
 */
#include "client/actions/account_hooks.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iostream>

#include "client/actions/room_start.h"
#include "client/api/rooms.h"
#include "client/auth/auth_controller.h"
#include "client/sync/room_sync.h"
#include "client/actions/documents.h"
#include "client/actions/editor_commits.h"
#include "client/actions/frame_driver.h"
#include "client/actions/dashboard_actions.h"
#include "client/actions/presenter_role.h"
#include "client/history/text_rules.h"
#include "shared/panic.h"
#include "shared/room_code/room_code.h"
#include "shared/sys/env.h"

namespace client::app {

namespace {

using auth::AuthState;
using std::chrono::seconds;

sync::RepaintHandle repaint_of(PdfViewerApp& app) { return account_repaint(app); }

bool signed_in(const PdfViewerApp& app) { return app.account.auth->state.identity() != nullptr; }

// The pointer leads into the history's own list, so use it before anything changes that list; join
// copies the name out before it tracks the room. Null means the code has no remote-room item.
const history::HistoryItem* room_item(const PdfViewerApp& app, const std::string& code) {
  for (const auto& item : app.history().config.items)
    if (item.item_type == history::ItemType::RemoteRoom && item.id == code) return &item;
  return nullptr;
}

bool join(PdfViewerApp& app, const std::string& code) {
  // Checked before anything else, so a refused join leaves the open document as it was.
  if (update_holds_rooms(app)) {
    app.status.windows.update_required_open = true;
    toast(app, "An update is required to join collaborative rooms.");
    return false;
  }
  // The document left: what its editors hold kept, its recent item as a save leaves it, and
  // nothing of its view in the room's.
  commit_open_editors(app);
  save(app);
  app.end_document_state();
  std::optional<std::string> name;
  if (const auto* item = room_item(app, code)) {
    name = item->name;
    // A stored zoom is taken only when it is a number, and within the zoom's limits.
    if (item->zoom_factor && std::isfinite(*item->zoom_factor)) app.zoom = std::clamp(*item->zoom_factor, 0.25f, 5.0f);
  }
  sync::begin_room(app, code, app.account.auth->state.auth_token());
  // The zoom recorded is the room's stored one if it was usable, otherwise the zoom in force
  // before the join. A stored 8.0 is taken as 5.0; a stored NaN is passed over, since std::clamp
  // would let it through.
  app.history().track_item_with_name(code, history::ItemType::RemoteRoom, app.zoom, std::nullopt, name);
  // Has to follow the tracking above: push_recent_room looks the code up in the history and sends
  // nothing when it finds no item.
  push_recent_room(app, code);
  return true;
}

// Rooms are created only out of a local document; in another mode the request is dropped and the
// result is false.
bool create(PdfViewerApp& app, const std::string& typed_name) {
  if (!std::holds_alternative<AppMode::LocalDocument>(app.mode.value)) return false;
  return share_room_with_code(app, generate_room_code(), typed_name);
}

// Moves the payload out of the event, so each event can be applied only once. A kind without a
// branch here has no effect.
void apply_share_room_event(PdfViewerApp& app, auth::ShareRoomEvent& e) {
  auto& share = app.share;
  if (auto* sent = std::get_if<auth::ev::InvitesSent>(&e)) {
    // The window turns it into its message line.
    share.invite_results.push_back({sent->invited, std::move(sent->failures)});
  } else if (auto* list = std::get_if<auth::ev::RoomInvitationsFetched>(&e)) {
    share.sent_invitations = std::move(list->invites);
  } else if (auto* refused = std::get_if<auth::ev::RoomAccessRefused>(&e)) {
    share.form.set_message(std::move(refused->text), true);
  }
}

void after_sign_in(PdfViewerApp& app) {
  auto& acc = app.account;
  const auth::Identity* id = acc.auth->state.identity();
  if (!id) return;
  // The result of storing is ignored on purpose of flow: a failed store does not stop the sign-in.
  if (auto c = acc.auth->state.credential(); c && acc.credential_store) (void)acc.credential_store->store(*c);
  app.history().config.username = id->roster_name();
  app.history().save();
  acc.sign_in_open = false;
  acc.sign_in_form.forget_secrets();
  if (auto intent = std::move(acc.pending_room_intent)) {
    // Moving from an optional leaves it engaged, so it is emptied by hand. This comes before
    // begin_room, which may park an intent in the same slot.
    acc.pending_room_intent.reset();
    begin_room(app, std::move(*intent));
  }
  const auto repaint = repaint_of(app);
  acc.auth->refresh_invitations(repaint);
  acc.auth->start_invitation_watch(repaint);
  sync_recent_rooms_once(app);
}

// Inviter and room names are remote text; the notification server reads the body as markup.
std::string markup_escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped again:
  // "R&D" gives "R&amp;D".
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out.push_back(c);
  }
  return out;
}

void announce_invitations(PdfViewerApp& app) {
  auto& acc = app.account;
  if (!signed_in(app)) {
    // Signing out forgets what was announced, so the next account's first list primes the set
    // afresh instead of being compared with the previous account's.
    acc.announced_invitation_ids.clear();
    acc.invitations_primed = false;
    acc.banner_invitation.reset();
    return;
  }
  // The first list after a sign-in primes the set; before it arrives there is nothing to prime.
  if (!acc.auth->invitations_fetched) return;
  auto fresh = newly_arrived(acc.announced_invitation_ids, acc.auth->invitations, !acc.invitations_primed);
  acc.invitations_primed = true;
  for (const auto& inv : fresh) raise_invitation_notification(app, markup_escaped(inv.notification_body()));
  // Each new invitation raises its own notification, but there is one banner, which shows the last
  // of them.
  if (!fresh.empty()) acc.banner_invitation = fresh.back();
}

void bootstrap(PdfViewerApp& app) {
  auto& acc = app.account;
  if (acc.bootstrapped) return;
  // Set before the work, so the early returns below also count as done and later calls do nothing.
  acc.bootstrapped = true;
  const auto repaint = repaint_of(app);
  acc.auth->fetch_providers(repaint);
  if (auto persona = shared::sys::env_var("VEMU_DEV_PERSONA")) {
    std::string trimmed(history::trim_white_space(*persona));
    if (!trimmed.empty()) {
      std::cerr << "[auth] VEMU_DEV_PERSONA=" << *persona << " \u2014 signing in as a seeded dev account" << std::endl;
      // Replaced before the sign-in begins, so after_sign_in puts the dev credential here and not
      // in the store used until now. The return below also keeps the stored credential from being
      // loaded.
      acc.credential_store = std::make_unique<credentials::MemoryStore>();
      acc.auth->begin_dev_sign_in(trimmed, repaint);
      return;
    }
  }
  auto stored = acc.credential_store ? acc.credential_store->load() : std::nullopt;
  if (!stored) return;
  // The user counts as signed in from this point, before any reply to the refresh. after_sign_in
  // is not called on this path, so the invitation watch and the recent rooms are started here as
  // well.
  acc.auth->state.value = AuthState::SignedIn{auth::Identity{stored->token, stored->email, "", std::nullopt}};
  acc.auth->refresh(repaint);
  acc.auth->refresh_invitations(repaint);
  acc.auth->start_invitation_watch(repaint);
  sync_recent_rooms_once(app);
}

// The answer runs off the frame in the controller; one given while another runs waits its turn.
void answer_invitation(PdfViewerApp& app) {
  auto& acc = app.account;
  auto answer = acc.invitation_answer;
  // Taken out before it is sent, so the next call does not send the same answer again.
  acc.invitation_answer.reset();
  if (answer) acc.auth->answer_invitation(answer->id, answer->accept, repaint_of(app));
}

}  // namespace

sync::RepaintHandle account_repaint(PdfViewerApp& app) {
  // Captures a copy of the callback, not the app, so a holder of the handle does not depend on the
  // app's lifetime through it. With no callback set the handle does nothing.
  return [f = app.services().repaint_after] {
    if (f) f(std::chrono::milliseconds(0));
  };
}

std::optional<std::string> account_name(const PdfViewerApp& app) {
  if (const auth::Identity* id = app.account.auth->state.identity()) return id->roster_name();
  return std::nullopt;
}

void open_sign_in_prompt(PdfViewerApp& app) { app.account.sign_in_open = true; }

void push_recent_room(PdfViewerApp& app, const std::string& code) {
  if (!app.account.auth->state.auth_token()) return;
  const auto* item = room_item(app, code);
  if (!item) return;
  app.account.auth->record_recent_room(history::RemoteRecentRoom::from_item(*item), repaint_of(app));
}

void sync_recent_rooms_once(PdfViewerApp& app) {
  auto& ctl = *app.account.auth;
  const auth::Identity* id = ctl.state.identity();
  // The flag is set only past this check, so a call made without an identity or token leaves the
  // backfill open for a later one.
  if (ctl.rooms_backfilled || !id || id->token.empty()) return;
  ctl.rooms_backfilled = true;
  const bool kept = app.history().adopt_rooms_for(id->email);
  // When the history does not adopt its rooms for this email, they are held back and the backfill
  // still runs with an empty list.
  ctl.backfill_recent_rooms(kept ? app.history().remote_rooms() : std::vector<history::RemoteRecentRoom>{},
                            repaint_of(app));
}

// The code is the room's only key when code sharing is on: drawn from the kernel.
std::string generate_room_code() { return shared::room_code::random_code(10); }

// False means the room was not started now: either the intent is parked for after the sign-in, or
// join or create turned it down. There is one slot, so a newer parked intent replaces the older.
bool begin_room(PdfViewerApp& app, auth::RoomIntent intent) {
  auto& acc = app.account;
  if (!signed_in(app)) {
    acc.pending_room_intent = std::move(intent);
    open_sign_in_prompt(app);
    return false;
  }
  // Drops an older parked intent, which the next sign-in would otherwise start on top of this one.
  acc.pending_room_intent.reset();
  if (auto* j = std::get_if<auth::RoomIntent::Join>(&intent.value)) return join(app, j->code);
  // std::get throws on any other alternative, so a new kind of intent needs its own branch before
  // this line.
  return create(app, std::get<auth::RoomIntent::Create>(intent.value).name);
}

// The hooks hold a plain pointer to the app, so it must stay at the same address for as long as
// they can be called. The second argument of push_recent_room is ignored, as the history item
// supplies the details.
void wire_account_hooks(PdfViewerApp& app) {
  auto* a = &app;
  auto& h = app.room_sync.hooks;
  h.account_name = [a] { return account_name(*a); };
  h.push_recent_room = [a](const std::string& code, const std::string&) { push_recent_room(*a, code); };
  h.on_remote_presenter_change = [a](const std::optional<std::string>& before) { on_remote_presenter_change(*a, before); };
  h.open_sign_in_prompt = [a] { open_sign_in_prompt(*a); };
}

void apply_sign_in_choice(PdfViewerApp& app, auth::SignInChoice choice) {
  auto& acc = app.account;
  auto& ctl = *acc.auth;
  auto& form = acc.sign_in_form;
  const auto repaint = repaint_of(app);
  using C = auth::SignInChoice;
  // The choice is this function's own copy, so its fields can be moved into the controller. An
  // alternative without a branch compiles and does nothing.
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Google>) {
          ctl.begin_sign_in("google", repaint);
        } else if constexpr (std::is_same_v<T, C::Apple>) {
          ctl.begin_sign_in("apple", repaint);
        } else if constexpr (std::is_same_v<T, C::EmailSignIn>) {
          ctl.begin_email_sign_in(std::move(c.email), std::move(c.password), repaint);
        } else if constexpr (std::is_same_v<T, C::EmailSignUp>) {
          ctl.begin_email_sign_up(std::move(c.email), std::move(c.username), std::move(c.password),
                                  std::move(c.confirm_password), repaint);
        } else if constexpr (std::is_same_v<T, C::VerifyEmail>) {
          ctl.begin_email_verification(std::move(c.email), std::move(c.code), repaint);
        } else if constexpr (std::is_same_v<T, C::ResendVerification>) {
          ctl.begin_resend_verification(std::move(c.email), repaint);
        } else if constexpr (std::is_same_v<T, C::ForgotPassword>) {
          ctl.cancel_password_reset();
        } else if constexpr (std::is_same_v<T, C::SendResetCode>) {
          ctl.begin_forgot_password(std::move(c.email), repaint);
        } else if constexpr (std::is_same_v<T, C::ResendResetCode>) {
          ctl.begin_resend_password_reset(std::move(c.email), repaint);
        } else if constexpr (std::is_same_v<T, C::ResetPassword>) {
          ctl.begin_reset_password(std::move(c.email), std::move(c.code), std::move(c.new_password),
                                   std::move(c.confirm_password), repaint);
        } else if constexpr (std::is_same_v<T, C::BackToLogIn>) {
          form.forget_secrets();
          form.forgot = false;
          ctl.cancel_password_reset();
        } else if constexpr (std::is_same_v<T, C::Close>) {
          acc.sign_in_open = false;
          // Otherwise a later sign-in, made for some other reason, would start the room the user
          // gave up here.
          acc.pending_room_intent.reset();
          ctl.abandon_browser_sign_in();
          // Only an attempt under way is reset; closing the window leaves a signed-in session
          // alone.
          if (ctl.state.is_signing_in()) ctl.state.value = AuthState::SignedOut{};
          if (form.forgot || ctl.state.is<AuthState::AwaitingResetCode>()) {
            form.forgot = false;
            ctl.cancel_password_reset();
          }
        } else if constexpr (std::is_same_v<T, C::ReopenBrowser>) {
          ctl.reopen_sign_in(repaint);
        }
      },
      choice.value);
}

void refresh_account_timers(PdfViewerApp& app) {
  auto& ctl = *app.account.auth;
  if (!signed_in(app)) return;
  const auto now = app.clock()->steady_now();
  const auto every = ctl.stream_supported ? seconds(120) : seconds(20);
  if (now - app.timers.last_invitation_refresh >= every) {
    // Updated before the wake below is worked out, so that the wait is a full period after a
    // refresh. With a 20 s period and the last refresh 7.5 s ago, the wake is asked for in 12,500
    // ms. Rounding up keeps it from coming just short of the due time.
    app.timers.last_invitation_refresh = now;
    ctl.refresh_invitations(repaint_of(app));
  }
  // A still window wakes for the next refresh only, not every second.
  if (auto& wake = app.services().repaint_after)
    wake(std::chrono::ceil<std::chrono::milliseconds>(app.timers.last_invitation_refresh + every - now));
  // Asks for no wake of its own. In a window with no other frames it waits for the invitation
  // wake: with wakes 20 s apart, a refresh at 0 s is followed by one at 40 s, not 30 s.
  if (app.mode.is_home() && ctl.room_sync_supported && now - app.timers.last_recent_rooms_refresh >= seconds(30)) {
    app.timers.last_recent_rooms_refresh = now;
    ctl.refresh_recent_rooms(repaint_of(app));
  }
}

// The order matters. A sign-in is handled before an accepted room, so that the room can start
// directly instead of being parked. The sign-out comes after the remote rooms are added to the
// history, so rooms that arrive in the same call are forgotten with the rest.
void account_events(PdfViewerApp& app) {
  auto& acc = app.account;
  auto& ctl = *acc.auth;
  // 13–14.
  auto drained = ctl.drain();
  // A session the service ended is not offered again at the next start.
  if (drained.signed_out) {
    if (acc.credential_store) (void)acc.credential_store->clear();
    acc.sign_in_form.forget_secrets();
  }
  // The state is checked as well as the flag, because the drain may report a sign-in that no
  // longer holds.
  if (drained.signed_in && ctl.state.is<AuthState::SignedIn>()) after_sign_in(app);
  if (drained.accepted_room) begin_room(app, auth::RoomIntent{auth::RoomIntent::Join{std::move(*drained.accepted_room)}});
  for (auto& e : drained.share_room) apply_share_room_event(app, e);
  // 15.
  announce_invitations(app);
  // 16.
  bootstrap(app);
  // 17.
  if (ctl.state.sign_in_timed_out(app.clock()->steady_now()))
    ctl.state.value = AuthState::Failed{"That took too long. Try signing in again."};
  // 20. Lists and share-room lines that came in since the drain above.
  for (auto& e : ctl.drain_late().share_room) apply_share_room_event(app, e);
  // 21.
  if (ctl.remote_rooms) {
    auto rooms = std::move(*ctl.remote_rooms);
    // The moved-from optional is still engaged; without the reset the next call would process an
    // emptied list.
    ctl.remote_rooms.reset();
    app.history().materialise_remote_rooms(rooms);
  }
  // 22–23.
  if (ctl.account_deleted) {
    ctl.account_deleted = false;
    close_settings(app);
    // Goes through the ordinary sign-out just below, in this same call.
    acc.sign_out_requested = true;
  }
  if (acc.sign_out_requested) {
    acc.sign_out_requested = false;
    app.history().forget_account_rooms();
    acc.sign_in_form.forget_secrets();
    // Gives sign_out a store to work on when the app has none; it lives only to the end of this
    // block.
    credentials::MemoryStore none;
    ctl.sign_out(acc.credential_store ? *acc.credential_store : none, repaint_of(app));
  }
  // 24.
  answer_invitation(app);
}

}  // namespace client::app
