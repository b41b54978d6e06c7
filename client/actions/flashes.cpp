/*
 * Drops expired flashes from the presence state and keeps frames coming while some are left, so
 * that they can expire without any input.
 */
#include "client/actions/flashes.h"

#include <algorithm>

#include "client/app/pdf_viewer_app.h"

namespace client::app {

bool prune_flashes(std::vector<FlashIndicator>& flashes, SteadyTime now) {
  std::erase_if(flashes, [&](const FlashIndicator& f) { return !f.is_alive(now); });
  return !flashes.empty();
}

void prune_presenter_flashes(PdfViewerApp& app) {
  // Pruning is the left operand, so it runs even without a repaint hook.
  if (prune_flashes(app.presence.flashes, app.clock()->steady_now()) && app.services().repaint_after)
    app.services().repaint_after(std::chrono::milliseconds(16));
}

}  // namespace client::app
