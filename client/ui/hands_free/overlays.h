#pragma once
// What hands-free page turning shows outside the preferences: the status pill the options bar
// puts at its right end, and the frame's overlays (the fading notice card, and in full screen a
// compact pause pill in the top-right corner).
#include "client/app/pdf_viewer_app.h"
#include "client/theme/ui.h"
#include "client/ui/frame.h"

namespace client::ui::hands_free {

// The status pill at the cursor (a dot and a label, each in its own colour); the caller acts on
// its click. pill_width is the width it takes.
theme::Response pill(bool paused);
float pill_width(bool paused);
// Once a frame after the bottom bar; a click on the compact pill toggles the pause.
void render_hands_free_overlays(app::PdfViewerApp& app, FrameEnv& env);

}  // namespace client::ui::hands_free
