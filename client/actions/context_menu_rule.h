#pragma once
// The context menu's 2-point rule as page code asks it before it drops the selection.
#include <optional>
#include <utility>

#include "client/app/pdf_viewer_app.h"

namespace client::app {

// A click at this screen point leaves the shown context menu open (it lies within 2 points of
// the menu); page code that drops the selection on a click elsewhere asks first.
bool click_keeps_context_menu(const PdfViewerApp& app, std::optional<std::pair<float, float>> pointer);

}  // namespace client::app
