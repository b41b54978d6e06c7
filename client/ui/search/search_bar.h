// The search bar: a floating row at the top centre of the workspace with the query field, the
// status and the arrows; Escape and the close button close it.
#pragma once
#include "client/ui/frame.h"

namespace client::ui {

void render_search_window(app::PdfViewerApp& app, FrameEnv& env);

}  // namespace client::ui
