/*
 * Brings the camera, the stored switch and the notice into step once per frame, then asks for the
 * repaints still needed. The camera is synced before the hub's error is taken, so an error turns
 * the switch off and stops the camera within the same call. Toggling the pause happens outside
 * that pass and asks for a frame at once.
 */
#include "client/actions/hands_free_frame.h"

#include <chrono>

#include "client/actions/documents.h"
#include "client/app/pdf_viewer_app.h"

namespace client::app {

namespace {

void repaint_after(PdfViewerApp& app, std::chrono::milliseconds d) {
  if (auto& f = app.services().repaint_after) f(d);
}

hands_free::Repaint repaint_of(PdfViewerApp& app) {
  // Captures a copy of the callback, not the app, so the handle does not refer back to it.
  return [f = app.services().repaint_after] {
    if (f) f(std::chrono::milliseconds(0));
  };
}

}  // namespace

void hands_free_frame(PdfViewerApp& app, bool workspace_shown, double now) {
  auto& hf = app.audio.hands_free;
  auto& prefs = app.history().config.hands_free;
  if (workspace_shown) {
    const bool on = prefs.enabled && !app.document.pages.page_textures.empty();
    // The repaint handle is made only when the camera starts: a steady frame allocates nothing.
    hf.sync_camera(on, on && !hf.is_camera_running() ? repaint_of(app) : hands_free::Repaint{});
  } else {
    hf.sync_camera(false, {});
    app.status.windows.preferences_open = false;
  }
  if (auto error = hf.hub().take_error()) {
    prefs.enabled = false;
    app.history().save();
    hf.sync_camera(false, {});
    toast(app, "Hands-free page turning is off. " + *error);
  }
  if (auto& notice = hf.notice()) {
    // A clock reading earlier than the notice counts as age 0. Shown at 10.0, the notice repaints
    // through 10.5 and is dropped at 10.6.
    const double age = now > notice->shown ? now - notice->shown : 0.0;
    if (age <= 0.5) repaint_after(app, std::chrono::milliseconds(0));
    else notice.reset();
  }
  if (app.status.windows.preferences_open && hf.is_camera_running())
    repaint_after(app, std::chrono::milliseconds(100));
}

void toggle_hands_free_pause(PdfViewerApp& app, double now) {
  app.audio.hands_free.toggle_pause(app.history().config.hands_free.enabled, now);
  repaint_after(app, std::chrono::milliseconds(0));
}

}  // namespace client::app
