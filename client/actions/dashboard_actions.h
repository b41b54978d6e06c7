#pragma once
// What the home screen's choices do: open, join, archive and delete rooms, scores, the sign-in
// and account windows, invitation answers; and the room label used in their messages.
#include <string>
#include <string_view>
#include <vector>

#include "client/app/home_state.h"
#include "client/app/pdf_viewer_app.h"
#include "client/history/history_item.h"

namespace client::app {

// The first room item's name when it is not blank, else the code.
std::string room_label(const std::vector<history::HistoryItem>& items, std::string_view code);
// Joins a room, at the zoom its first recent item remembers.
void join_room(PdfViewerApp& app, const std::string& code);
void apply_dashboard_action(PdfViewerApp& app, DashboardAction action);
// The confirmed deletion: the room leaves the user state, the service is asked (signed in only).
void confirm_room_delete(PdfViewerApp& app);
// The account window: closed with its page state and message reset.
void close_settings(PdfViewerApp& app);
void apply_settings_action(PdfViewerApp& app, SettingsAction action);
// The undo strip, dropped once 10 whole seconds have passed.
void expire_archive_undo(PdfViewerApp& app);

}  // namespace client::app
