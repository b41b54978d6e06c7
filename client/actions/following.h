#pragma once
// Following another member's view: the bookkeeping side of a received viewport update.
#include "client/app/pdf_viewer_app.h"
#include "shared/messages/messages.h"

namespace client::app {

// Records when and where the sender was seen; while following, takes the sender's view as the
// followed one (only the presenter's while someone presents) for the board to scroll to.
void note_viewport_update(PdfViewerApp& app, const shared::messages::ViewportUpdate& v);

// Following on: the followed page forgotten and the own span read again from the room. Off: the
// followed page and the pending view forgotten.
void set_follow_viewport(PdfViewerApp& app, bool on);

}  // namespace client::app
