#pragma once
// The account window under the home screen's gear: placed below the gear, closed by Escape or a
// click outside it and the gear.
#include "client/app/pdf_viewer_app.h"
#include "client/ui/frame.h"

namespace client::ui {

void account_window(app::PdfViewerApp& app, FrameEnv& env);

}  // namespace client::ui
