#pragma once
// The preferences page's entry points: store the gesture settings or the on/off switch.
#include "shared/gesture/config.h"

namespace client::app {
class PdfViewerApp;
}

namespace client::hands_free {

// Stores the configuration in the user state, saves it and passes it to the hub.
void set_hands_free_config(app::PdfViewerApp& app, const shared::gesture::GestureConfig& config);
// Switches hands-free on or off for this run and saves the user state (the switch itself is not
// written, so every start begins with hands-free off).
void set_hands_free_enabled(app::PdfViewerApp& app, bool on);

}  // namespace client::hands_free
