/*
 * Keeps the shared presenter name and the local follow and broadcast flags in agreement. A local
 * command goes from a trigger through crown_presenter or stand_down_as_presenter to a transaction
 * on the room document, then to a broadcast. A change made elsewhere enters at
 * on_remote_presenter_change, which adjusts local flags and shows a toast but writes nothing back.
 * Presenters are told apart by user name, so the name written must be the one user_name() returns
 * on that member's side.
 */
#include "client/actions/presenter_role.h"

#include "client/actions/documents.h"
#include "client/actions/following.h"
#include "client/actions/zoom_span.h"
#include "client/app/markup_ops.h"
#include "client/sync/room_sync.h"
#include "shared/panic.h"

namespace client::app {

namespace {
// Null outside a room. The pointer reaches into app.mode, so it must not be kept across a change
// of mode.
const AppMode::Room* room_of(const PdfViewerApp& app) { return std::get_if<AppMode::Room>(&app.mode.value); }
bool presenter_is_me(const PdfViewerApp& app) {
  const auto p = get_effective_presenter(app);
  return p && *p == app.user_name();
}
}  // namespace

std::optional<std::string> get_active_presenter(const PdfViewerApp& app) { return sync::get_active_presenter(app); }
std::optional<std::string> get_effective_presenter(const PdfViewerApp& app) { return get_active_presenter(app); }

bool is_room_host(const PdfViewerApp& app) {
  const auto* r = room_of(app);
  return r && r->is_room_host;
}

bool is_presenting(const PdfViewerApp& app) { return room_of(app) && presenter_is_me(app); }
bool can_start_presenting(const PdfViewerApp& app) { return is_room_host(app) && !presenter_is_me(app); }
// The room test is needed here because !is_room_host is also true for a local document;
// can_start_presenting gets it from is_room_host.
bool can_request_present(const PdfViewerApp& app) {
  return room_of(app) && !is_room_host(app) && !presenter_is_me(app);
}
bool may_share(const PdfViewerApp& app) {
  if (std::holds_alternative<AppMode::LocalDocument>(app.mode.value)) return true;
  return is_room_host(app);
}

namespace {
void write_presenter_value(PdfViewerApp& app, const std::string& name) {
  auto meta = app.doc().get_or_insert_map("room_metadata");
  auto txn = app.doc().try_transact_mut();
  // Callers must have finished their own transaction on the document before they come here.
  if (!txn) shared::panic("presenter: the document is held by another transaction");
  txn->insert_text(meta, "active_presenter_id", name);
  txn->commit();
}
}  // namespace

void write_active_presenter(PdfViewerApp& app, const std::string& name) {
  if (app.read_only) return;
  write_presenter_value(app, name);
  sync::broadcast_crdt_update(app);
}

void crown_presenter(PdfViewerApp& app, const std::string& user_id, const std::string& shown_name) {
  // Checked here as well as in write_active_presenter; otherwise the toast and the follow flags
  // would announce a presenter that was never written.
  if (app.read_only) return;
  write_active_presenter(app, user_id);
  toast(app, "\U0001F451 " + shown_name + " is now the presenter");
  set_follow_viewport(app, user_id != app.user_name());
  auto& p = app.presence;
  p.pending_follow.reset();
  p.viewport_broadcast_muted = false;
}

void stand_down_as_presenter(PdfViewerApp& app) {
  if (!app.read_only) {
    write_active_presenter(app, "");
  } else if (presenter_is_me(app)) {
    // A member who may only view can still give up presenting; the relay takes this one change
    // from the current presenter.
    write_presenter_value(app, "");
    // write_active_presenter returns at once for a read-only member, so this path writes and sends
    // by itself.
    broadcast_stand_down(app);
  } else {
    return;
  }
  set_follow_viewport(app, false);
  app.presence.viewport_broadcast_muted = true;
  toast(app, "You stopped presenting");
}

void trigger_start_presenting(PdfViewerApp& app) {
  if (!room_of(app)) return;
  crown_presenter(app, app.user_name(), app.user_name());
}

void trigger_stop_presenting(PdfViewerApp& app) {
  if (room_of(app) && presenter_is_me(app)) stand_down_as_presenter(app);
}

void trigger_request_present(PdfViewerApp& app) {
  const auto* room = room_of(app);
  if (!room || room->is_room_host || presenter_is_me(app)) return;
  auto& out = app.room_sync.outgoing;
  // Returning before the toast keeps the user from being told of a request that had no connection
  // to go out on.
  if (!out) return;
  (void)out.send(shared::messages::RequestToPresent{room->code, app.user_name(), app.user_name()});
  toast(app, "Requested to present");
}

void on_remote_presenter_change(PdfViewerApp& app, const std::optional<std::string>& before) {
  const auto current = sync::get_active_presenter(app);
  auto& p = app.presence;
  if (!current) {
    if (before && p.follow_presenter) {
      set_follow_viewport(app, false);
      toast(app, "Presenter stopped presenting");
    }
    return;
  }
  // An update may concern anything in the document. Without this test an unchanged presenter would
  // be announced again and following switched back on for someone who had turned it off.
  if (current == before) return;
  toast(app, "\U0001F451 " + *current + " is now the presenter");
  set_follow_viewport(app, *current != app.user_name());
  p.viewport_broadcast_muted = false;
}

}  // namespace client::app
