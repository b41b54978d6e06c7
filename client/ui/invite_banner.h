#pragma once
// The floating banner that offers a newly arrived room invitation: Join, Dismiss or hide.
#include "client/app/pdf_viewer_app.h"

namespace client::ui {

// Every frame, on every screen: draws the banner invitation while the controller still lists it;
// Join and Dismiss become the frame's invitation answer; each of the three clears the banner.
void render_invite_banner(app::PdfViewerApp& app);

}  // namespace client::ui
