#pragma once
// The presenter role: who presents is "active_presenter_id" in the room document's
// "room_metadata" map (empty text: nobody); the local user is the user state's user name.
#include <optional>
#include <string>

#include "client/app/pdf_viewer_app.h"

namespace client::app {

// The presenter's user name, or none (a missing map, another value type or empty text).
std::optional<std::string> get_active_presenter(const PdfViewerApp& app);
// The presenter whose view a follower takes: the same value.
std::optional<std::string> get_effective_presenter(const PdfViewerApp& app);

bool is_room_host(const PdfViewerApp& app);
// The active presenter is the local user (in a room).
bool is_presenting(const PdfViewerApp& app);
// In a room this member hosts, while it does not present.
bool can_start_presenting(const PdfViewerApp& app);
// In a room this member does not host, while it does not present.
bool can_request_present(const PdfViewerApp& app);
// A local document, or a room this member hosts.
bool may_share(const PdfViewerApp& app);

// Writes the presenter's name (empty: nobody) and sends the change to the room. A read-only
// member writes nothing: the relay would drop it.
void write_active_presenter(PdfViewerApp& app, const std::string& name);
// That user presents; the others follow, the presenter itself stops following.
void crown_presenter(PdfViewerApp& app, const std::string& user_id, const std::string& shown_name);
// Clears the presenter, stops following, mutes the own view. A read-only member stands down only
// while it is the presenter.
void stand_down_as_presenter(PdfViewerApp& app);
// In a room: the local user presents.
void trigger_start_presenting(PdfViewerApp& app);
// In a room: stands down when the local user presents.
void trigger_stop_presenting(PdfViewerApp& app);
// In a connected room, as a guest who does not present: asks the host.
void trigger_request_present(PdfViewerApp& app);
// After a received update: the presenter it set or cleared, against the one before it.
void on_remote_presenter_change(PdfViewerApp& app, const std::optional<std::string>& before);

}  // namespace client::app
