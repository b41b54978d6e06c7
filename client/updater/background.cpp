#include "client/updater/background.h"

#include "client/app/pdf_viewer_app.h"
#include "client/updater/update_check.h"

namespace client::updater {

void start_background_services(app::PdfViewerApp& app) {
  auto repaint_after = app.services().repaint_after;  // a copy: the thread may outlive the object
  start_version_check_thread(app.updates.sender([repaint_after] {
    if (repaint_after) repaint_after(std::chrono::milliseconds(0));
  }));
}

}  // namespace client::updater
