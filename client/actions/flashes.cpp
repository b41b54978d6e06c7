#include "client/actions/flashes.h"

#include <algorithm>

#include "client/app/pdf_viewer_app.h"
#include "shared/flash/flash.h"

namespace client::app {

uint64_t FlashIndicator::age_ms(SteadyTime now) const {
  if (start >= now) return 0;
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

bool FlashIndicator::is_alive(SteadyTime now) const {
  return age_ms(now) < (comment_jump ? shared::flash::kCommentJumpLifetimeMs : shared::flash::kPresenterLifetimeMs);
}

float FlashIndicator::alpha(SteadyTime now) const {
  const uint64_t age = age_ms(now);
  return 0.5f * (comment_jump ? shared::flash::comment_jump_alpha_at(age) : shared::flash::alpha_at(age));
}

bool prune_flashes(std::vector<FlashIndicator>& flashes, SteadyTime now) {
  std::erase_if(flashes, [&](const FlashIndicator& f) { return !f.is_alive(now); });
  return !flashes.empty();
}

void prune_presenter_flashes(PdfViewerApp& app) {
  if (prune_flashes(app.presence.flashes, app.clock()->steady_now()) && app.services().repaint_after)
    app.services().repaint_after(std::chrono::milliseconds(16));
}

}  // namespace client::app
