/*
 * Keeps one status message, stamped with the application's steady clock, and judges on each query
 * whether it is still within kToastLife.
 */
#include "client/app/status_message.h"

namespace client::app {

void toast(PdfViewerApp& app, std::string text) {
  app.status.status = StatusMessage{std::move(text), app.clock()->steady_now(), false};
}

void toast_failure(PdfViewerApp& app, std::string text) {
  app.status.status = StatusMessage{std::move(text), app.clock()->steady_now(), true};
}

StatusMessage* visible_status(PdfViewerApp& app) {
  auto& s = app.status.status;
  if (!s) return nullptr;
  if (app.clock()->steady_now() - s->at >= kToastLife) {
    s.reset();
    return nullptr;
  }
  return &*s;
}

// Leaves an expired message in place, as the app is const here; an age of exactly 3000 ms already
// counts as over.
bool failure_showing(const PdfViewerApp& app) {
  const auto& s = app.status.status;
  return s && s->failure && app.clock()->steady_now() - s->at < kToastLife;
}

}  // namespace client::app
