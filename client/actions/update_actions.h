#pragma once
// What the update window's buttons do: start the installer once, and restart into the new
// executable without losing the open document's marks.
#include <optional>
#include <string>

#include "client/app/pdf_viewer_app.h"

namespace client::app {

// Starts an installation from `download_url` (none: the service names it) reporting on the held
// sender. Nothing starts without a sender or while an installation runs. True when one started.
bool start_self_update(PdfViewerApp& app, std::optional<std::string> download_url);

// Leaves the document as Quit does (a changed local document is saved first; a failed or
// cancelled save keeps the application), saves the user state, and starts the executable found
// at start-up. True when the application should now close; false (nothing started) when the
// start-up path is unknown or the document may not be left.
bool restart_into_new_version(PdfViewerApp& app);

}  // namespace client::app
