#pragma once
// The activity page of the home screen.
#include "client/app/pdf_viewer_app.h"
#include "client/ui/frame.h"

namespace client::ui {

void activity_page(app::PdfViewerApp& app, FrameEnv& env);

}  // namespace client::ui
