// The cross-device test's runs: headless on a GUI context of its own, and the windowed tick.
#pragma once
#include <vector>

#include "client/cross_test/config.h"
#include "client/theme/painter.h"
#include "platform/gui/gui_context.h"
#include "shared/model/basic.h"

namespace client::app {
class PdfViewerApp;
}

namespace client::ui {

namespace stroke_colors {
// Appends the stroke colour of every segment and path shape.
void walk(const theme::RecordedShape& shape, std::vector<shared::model::Color>& out);
}  // namespace stroke_colors

// A sandboxed application on 1280 × 800 frames with no events, `ui` alone, ticked after each
// frame with the painted stroke colours; returns the driver's code (2 when no folder of our own
// could be made).
int run_headless(const cross_test::CrossTestConfig& config);

// The windowed tick after the frame: a code ends the process; otherwise a repaint within 16 ms.
void tick_windowed_driver(app::PdfViewerApp& app, platform::gui::GuiContext& ctx);

}  // namespace client::ui
