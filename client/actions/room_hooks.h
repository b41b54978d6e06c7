#pragma once
// The room's hooks filled with the application's own commands.
#include "client/app/pdf_viewer_app.h"

namespace client::sync {

// Fills the hooks from what the application object has itself: repaints, the window's width, the
// page stream, the user state, the armed tool and the home screen.
void wire_room_hooks(app::PdfViewerApp& app);

}  // namespace client::sync
