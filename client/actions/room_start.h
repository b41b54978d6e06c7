#pragma once
// Turning the open document into a hosted room, and opening the share-room window.
#include <string>
#include <vector>

#include "client/app/pdf_viewer_app.h"

namespace client::app {

// The open local document becomes a room under `code`: the connection with the whole document,
// the room's name (the document's default one when blank), the user state, access, the waiting
// invitations, the code on the clipboard and the window on the live room. Only from a local
// document, and not while an update holds rooms back. True when the room was started.
bool share_room_with_code(PdfViewerApp& app, const std::string& code, const std::string& name);
// The share form's choice: keeps the switches and invitees, then creates the room (after a
// sign-in when signed out).
void confirm_share_room(PdfViewerApp& app, const std::string& name, bool code_sharing, bool code_read_only,
                        std::vector<std::string> invitees, std::vector<std::string> read_only_invitees);
// Composes a new room on a local document; elsewhere shows the live room (and refreshes its sent
// invitations in a room).
void trigger_open_room_window(PdfViewerApp& app);
// True while an update that is required or being installed holds rooms back.
bool update_holds_rooms(const PdfViewerApp& app);
// The room code on the clipboard, when the window shell has one.
void copy_to_clipboard(PdfViewerApp& app, const std::string& text);

}  // namespace client::app
