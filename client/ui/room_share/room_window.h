#pragma once
// The shell side of the share-room window: when and where it shows, what it is given, what its
// actions do and when it closes. Last window of the modal phase.
#include <optional>

#include "client/app/pdf_viewer_app.h"
#include "client/theme/painter.h"
#include "client/ui/frame.h"
#include "client/ui/room_share/room_share.h"

namespace client::ui::room_share {

// The window's data for this frame; the second form writes over `into`, reusing its strings.
RoomShareView build_view(const app::PdfViewerApp& app);
void build_view(const app::PdfViewerApp& app, RoomShareView& into);
// In a room whose connection is held and down (between sessions, or before the first).
bool room_connection_down(const app::PdfViewerApp& app);
// Carries out one action; false when the window closes.
bool apply_room_share_action(app::PdfViewerApp& app, RoomShareAction action);
// Words the invitation results that arrived, draws the window while it is open and full screen
// is off, applies its action and closes it on the closing rules.
void render_room_window(app::PdfViewerApp& app, FrameEnv& env);

}  // namespace client::ui::room_share
