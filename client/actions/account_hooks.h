#pragma once
// The account side of rooms and of the frame: the controller's events each frame, its refresh
// timers, the sign-in prompt, room starts that wait for a sign-in, and the hooks room sync calls.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "client/app/room_intent.h"
#include "client/app/sign_in_state.h"

namespace client::app {

// The repaint a request thread holds: the shell's, not the object, which the thread may outlive.
sync::RepaintHandle account_repaint(PdfViewerApp& app);
// The signed-in account's roster name.
std::optional<std::string> account_name(const PdfViewerApp& app);
// The prompt that asks for a sign-in before collaborating.
void open_sign_in_prompt(PdfViewerApp& app);
// While signed in: the remembered room item goes to the service as a recent room.
void push_recent_room(PdfViewerApp& app, const std::string& code);
// Once per sign-in: the user state's rooms go to the service (none when they belong to another
// account).
void sync_recent_rooms_once(PdfViewerApp& app);
// Ten characters of A–Z and 0–9.
std::string generate_room_code();
// Joins or creates a room. Signed out: the intent waits for a sign-in and the prompt opens. A
// required or running update holds the room back. True when a room was started.
bool begin_room(PdfViewerApp& app, auth::RoomIntent intent);
// Room sync's account hooks: the account name, recent rooms, presenter changes, the prompt.
void wire_account_hooks(PdfViewerApp& app);

// Carries out the sign-in modal's choice on the account controller.
void apply_sign_in_choice(PdfViewerApp& app, auth::SignInChoice choice);

// Before the frame: invitations every 120 s while signed in (20 s without the stream), recent
// rooms every 30 s on the home screen.
void refresh_account_timers(PdfViewerApp& app);
// The prologue's account steps: drain, a completed sign-in's follow-up, invitation notices, the
// bootstrap, the sign-in time-out, the share-room messages, recent rooms, account deletion,
// sign-out and the invitation answer.
void account_events(PdfViewerApp& app);

}  // namespace client::app
