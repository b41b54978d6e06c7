#pragma once
// The hook that follows the armed tool: the hub memories on every call; on a change, the
// selection goes, the open diagram editors are committed (each commit that changed the document is
// sent to the room at once) and the previous tool's half-finished state is forgotten.
#include "client/app/pdf_viewer_app.h"

namespace client::app {

void note_tool_change(PdfViewerApp& app);

// The remembered tool of a hub.
tools::ToolType violin_hub_last(const PdfViewerApp& app, tools::violin::ViolinHub hub);
tools::ToolType piano_hub_last(const PdfViewerApp& app, tools::piano::PianoHub hub);

// The arming rule of the violin and piano rows.
void toggle_violin_tool(PdfViewerApp& app, tools::ToolType tool);
void toggle_piano_tool(PdfViewerApp& app, tools::ToolType tool);

}  // namespace client::app
