#pragma once
// The selected mark's context menu (one "Delete" button), shown at the end of the workspace frame
// while a secondary click's target is set.
#include "client/app/pdf_viewer_app.h"
#include "client/ui/frame.h"

namespace client::ui {

void show_context_menu(app::PdfViewerApp& app, FrameEnv& env);

}  // namespace client::ui
