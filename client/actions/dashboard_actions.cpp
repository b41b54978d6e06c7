/*
 * Carries out one choice at a time from the home screen or the account window, by changing the
 * application object directly or by setting a flag or request there. Archiving changes the local
 * history first, then asks the account service, and leaves an undo record that expires by the
 * clock. Deleting takes two calls: the action only stores a request, and the confirmation consumes
 * it.
 */
#include "client/actions/dashboard_actions.h"

#include "client/auth/auth_controller.h"
#include "client/actions/account_hooks.h"
#include "client/actions/documents.h"
#include "client/history/text_rules.h"
#include "client/pdf_merge/insertion.h"

namespace client::app {

namespace {

using history::ItemType;
using A = DashboardAction;

// The pointer aims into the list, so it is good only until the list changes; null when no room has
// the code.
const history::HistoryItem* first_room(const std::vector<history::HistoryItem>& items, std::string_view code) {
  for (const auto& i : items)
    if (i.item_type == ItemType::RemoteRoom && i.id == code) return &i;
  return nullptr;
}

}  // namespace

void join_room(PdfViewerApp& app, const std::string& code) {
  // The room's recorded zoom is taken at the join, after the document left has recorded its own.
  begin_room(app, auth::RoomIntent{auth::RoomIntent::Join{code}});
}

// Only the blank test trims: " Duo " comes back with its spaces, while "  " gives the code.
std::string room_label(const std::vector<history::HistoryItem>& items, std::string_view code) {
  const auto* item = first_room(items, code);
  if (item && item->name && !history::trim_white_space(*item->name).empty()) return *item->name;
  return std::string(code);
}

void close_settings(PdfViewerApp& app) {
  app.home.account_window_open = false;
  app.home.settings.reset();
  app.account.auth->account_notice.reset();
}

void apply_settings_action(PdfViewerApp& app, SettingsAction action) {
  switch (action) {
    case SettingsAction::RefreshAccountStatus: app.account.auth->refresh(account_repaint(app)); break;
    case SettingsAction::SignOut:
      close_settings(app);
      app.account.sign_out_requested = true;
      break;
    // The typed text is passed on as it stands, and the window stays open.
    case SettingsAction::DeleteAccount: app.account.auth->delete_account(app.home.settings.typed, account_repaint(app)); break;
    case SettingsAction::Close: close_settings(app); break;
  }
}

void expire_archive_undo(PdfViewerApp& app) {
  auto& u = app.home.archive_undo;
  // At 9.9 seconds the record stays; at exactly 10 it goes.
  if (u && app.clock()->steady_now() - u->at >= std::chrono::seconds(10)) u.reset();
}

void apply_dashboard_action(PdfViewerApp& app, DashboardAction action) {
  auto& home = app.home;
  // An alternative without a branch here compiles and does nothing, so a new action needs its own.
  std::visit(
      [&](auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, A::OpenFile>) {
          handle_open_file_action(app);
        } else if constexpr (std::is_same_v<T, A::SignIn>) {
          app.account.sign_in_open = true;
        } else if constexpr (std::is_same_v<T, A::SignOut>) {
          app.account.sign_out_requested = true;
        } else if constexpr (std::is_same_v<T, A::OpenRoom>) {
          join_room(app, a.code);
        } else if constexpr (std::is_same_v<T, A::ArchiveRoom>) {
          // The label is copied before the history changes, so the undo record does not depend on
          // the item afterwards.
          std::string label = room_label(app.history().config.items, a.code);
          app.history().set_archived(a.code, true);
          app.account.auth->archive_recent_room(a.code, account_repaint(app));
          // There is one undo slot: archiving a second room replaces the first record and starts a
          // new 10 seconds.
          home.archive_undo = ArchiveUndo{a.code, std::move(label), app.clock()->steady_now()};
        } else if constexpr (std::is_same_v<T, A::DeleteRoom>) {
          home.room_delete_request = RoomDeleteRequest{a.code, room_label(app.history().config.items, a.code)};
        } else if constexpr (std::is_same_v<T, A::UndoArchive>) {
          app.history().set_archived(a.code, false);
          app.account.auth->unarchive_recent_room(a.code, account_repaint(app));
          home.archive_undo.reset();
        } else if constexpr (std::is_same_v<T, A::OpenScore>) {
          open_file_path(app, std::filesystem::path(a.path));
        } else if constexpr (std::is_same_v<T, A::NewBlankScore>) {
          pdf_merge::open_create_blank_modal(app);
        } else if constexpr (std::is_same_v<T, A::RemoveScore>) {
          app.history().remove_item(a.path, ItemType::LocalPdf);
        } else if constexpr (std::is_same_v<T, A::ShowActivity>) {
          // The query, count and room filter of an earlier visit are cleared, so the page starts
          // unfiltered.
          home.activity_page = a.person;
          home.activity_query.clear();
          home.activity_visible = 20;
          home.activity_room.reset();
        } else if constexpr (std::is_same_v<T, A::AnswerInvitation>) {
          app.account.invitation_answer = InvitationAnswer{a.accept, a.id};
        } else if constexpr (std::is_same_v<T, A::AccountSettings>) {
          home.account_window_open = true;
          home.settings.reset();
          app.account.auth->account_notice.reset();
        }
      },
      action.value);
}

void confirm_room_delete(PdfViewerApp& app) {
  auto request = std::move(app.home.room_delete_request);
  // A moved-from optional still holds a value; without this reset a second confirmation would run
  // on a leftover request.
  app.home.room_delete_request.reset();
  if (!request) return;
  app.history().remove_item(request->code, ItemType::RemoteRoom);
  app.account.auth->delete_room(request->code, account_repaint(app));
  // Otherwise the strip could still offer to unarchive the deleted room; a record for another room
  // stays.
  if (app.home.archive_undo && app.home.archive_undo->code == request->code) app.home.archive_undo.reset();
}

}  // namespace client::app
