#pragma once
// What the application starts in the background once its object exists.
namespace client::app {
class PdfViewerApp;
}

namespace client::updater {

// The version-check thread, reporting to the object's update-status queue with a repaint after
// each value. Returns at once.
void start_background_services(app::PdfViewerApp& app);

}  // namespace client::updater
