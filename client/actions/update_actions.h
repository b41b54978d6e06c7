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

// Every Quit (the window's close, Ctrl+Q, the menu, Restart Now): true when the application may
// end now. The document is left as a Quit leaves it: a running worker puts the Quit off until it
// ends, when the close comes again; a changed local document is saved first, and a failed or
// cancelled save keeps the application. A restart asked for then saves the user state and
// starts the executable found at start-up.
bool quit_application(PdfViewerApp& app);

// Restart Now: a Quit that starts the executable found at start-up. True when the application
// should now close; false (nothing started yet) when the start-up path is unknown, the document
// may not be left, or a worker runs (the restart then follows the worker's end).
bool restart_into_new_version(PdfViewerApp& app);

}  // namespace client::app
