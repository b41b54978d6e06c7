// The comments panel: a fixed column at the window's right edge listing the document's comments
// on cards (sorted, Hide Read, read marks, go to, and for own comments edit and delete).
#pragma once
#include "client/ui/frame.h"

namespace client::ui {

void render_comments_panel(app::PdfViewerApp& app, FrameEnv& env);

}  // namespace client::ui
