#pragma once
// Fills the command hooks whose commands exist: Save, Save As, Export to PDF and the presenter
// requests, About.
#include "client/app/pdf_viewer_app.h"

namespace client::app {

void install_landed_command_hooks(PdfViewerApp& app);

}  // namespace client::app
