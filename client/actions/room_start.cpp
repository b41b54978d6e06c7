/*
 * Turns a local document into a hosted room in two steps that meet in app.share.
 * confirm_share_room stores the form's switches and invitees there and begins a create intent;
 * share_room_with_code, called with a code, reads the switches and takes the invitees out again.
 * The same window serves both stages, with room_window_live telling composing from a running room.
 */
#include "client/actions/room_start.h"

#include "client/auth/auth_controller.h"
#include "client/actions/account_hooks.h"
#include "client/actions/documents.h"
#include "client/history/text_rules.h"
#include "client/sync/room_sync.h"

namespace client::app {

namespace {

sync::RepaintHandle repaint_of(PdfViewerApp& app) {
  // Captures a copy of the callback instead of the application, so the handle can outlive this
  // call without pointing back into it.
  return [f = app.services().repaint_after] {
    if (f) f(std::chrono::milliseconds(0));
  };
}

}  // namespace

bool update_holds_rooms(const PdfViewerApp& app) {
  const auto& u = app.updates.current;
  return u.is<updater::UpdateStatus::UpdateAvailable>() || u.is<updater::UpdateStatus::Installing>() ||
         u.is<updater::UpdateStatus::Installed>();
}

void copy_to_clipboard(PdfViewerApp& app, const std::string& text) {
  if (app.services().copy_text) app.services().copy_text(text);
}

bool share_room_with_code(PdfViewerApp& app, const std::string& code, const std::string& typed_name) {
  if (!std::holds_alternative<AppMode::LocalDocument>(app.mode.value)) return false;
  if (update_holds_rooms(app)) {
    app.status.windows.update_required_open = true;
    toast(app, "An update is required to share or join collaborative rooms.");
    return false;
  }
  // Set before the connection starts, so the own view begins muted; crown_presenter lifts this.
  app.presence.viewport_broadcast_muted = true;
  std::string name(history::trim_white_space(typed_name));
  // A name of blanks alone is empty after trimming and also gets the default.
  if (name.empty()) name = ui::room_share::default_room_name(app.current_path);
  auto& ctl = *app.account.auth;
  sync::share_room_with_code(app, code, name, ctl.state.auth_token());
  app.history().track_item_with_name(code, history::ItemType::RemoteRoom, app.zoom, app.user_name(), name);
  app.history().mark_hosted(code);
  push_recent_room(app, code);
  auto& share = app.share;
  const auto repaint = repaint_of(app);
  // The second argument is the inverse of the switch: with code sharing on it is false.
  ctl.set_room_access(code, !share.code_sharing_enabled, share.code_read_only, name, repaint);
  // Exchanging with empty lists uses the invitees up, so a later room does not invite them again.
  auto editors = std::exchange(share.pending_invitees, {});
  auto viewers = std::exchange(share.pending_read_only_invitees, {});
  if (!editors.empty() || !viewers.empty())
    ctl.invite_many(code, name, std::move(editors), std::move(viewers), repaint);
  if (share.code_sharing_enabled) {
    copy_to_clipboard(app, code);
    toast(app, "Room code copied to clipboard!");
  } else {
    toast(app, "Room created. Only people you invite can join.");
  }
  share.room_window_live = true;
  share.room_window_open = true;
  return true;
}

void confirm_share_room(PdfViewerApp& app, const std::string& name, bool code_sharing, bool code_read_only,
                        std::vector<std::string> invitees, std::vector<std::string> read_only_invitees) {
  auto& share = app.share;
  share.code_sharing_enabled = code_sharing;
  share.code_read_only = code_read_only;
  share.pending_invitees = std::move(invitees);
  share.pending_read_only_invitees = std::move(read_only_invitees);
  // Comes last because share_room_with_code relies on the choices already being in app.share.
  begin_room(app, auth::RoomIntent{auth::RoomIntent::Create{name}});
}

void trigger_open_room_window(PdfViewerApp& app) {
  auto& share = app.share;
  if (std::holds_alternative<AppMode::LocalDocument>(app.mode.value)) {
    share.form.begin_compose(app.current_path);
    share.room_window_live = false;
    share.room_window_open = true;
    return;
  }
  share.room_window_live = true;
  share.room_window_open = true;
  // A mode that is neither a local document nor a room still opens the window, but has no code to
  // refresh by.
  if (auto* room = std::get_if<AppMode::Room>(&app.mode.value))
    app.account.auth->refresh_room_invitations(room->code, repaint_of(app));
}

}  // namespace client::app
