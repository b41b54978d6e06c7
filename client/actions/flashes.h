#pragma once
// The application's list of flashes: expired ones removed once per frame.
#include "client/app/presence_state.h"

namespace client::app {

class PdfViewerApp;

// Keeps exactly the live flashes, in their order. True while any remain.
bool prune_flashes(std::vector<FlashIndicator>& flashes, SteadyTime now);
// The frame's step after the network drain: prunes by the application's clock and, while flashes
// remain, asks for a repaint in 16 ms.
void prune_presenter_flashes(PdfViewerApp& app);

}  // namespace client::app
