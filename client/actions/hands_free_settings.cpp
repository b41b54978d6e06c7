#include "client/actions/hands_free_settings.h"

#include "client/app/pdf_viewer_app.h"

namespace client::hands_free {

void set_hands_free_config(app::PdfViewerApp& app, const shared::gesture::GestureConfig& config) {
  app.history().config.hands_free.config = config;
  app.history().save();
  app.audio.hands_free.hub().configure(config);
}

void set_hands_free_enabled(app::PdfViewerApp& app, bool on) {
  app.history().config.hands_free.enabled = on;
  app.history().save();  // the switch itself is never written; the camera follows it next frame
}

}  // namespace client::hands_free
