/*
 * Compares the armed tool with the last one noted and, when they differ, settles what the previous
 * tool left open. It also answers which tool a violin or piano hub last held, and toggles tools
 * for the two rows.
 */
#include "client/tools/tool_change.h"

#include "client/app/markup_ops.h"
#include "client/tools/piano_guide.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/string_tools.h"

namespace client::app {

void note_tool_change(PdfViewerApp& app) {
  const tools::ToolType t = app.current_tool;
  auto& hubs = app.toolbars.hubs;
  if (auto h = tools::violin::hub_of(t)) hubs.violin[static_cast<size_t>(*h)] = t;
  if (auto h = tools::piano::hub_of(t)) hubs.piano[static_cast<size_t>(*h)] = t;
  // Hub memories are updated above this test, so a tool armed through set_tool_quietly is still
  // remembered by its hub although the cleanup below is skipped.
  if (t == app.last_noted_tool) return;

  app.selection.reset();
  app.last_noted_tool = t;
  app.end_stamp_gesture();
  auto& m = markup(app);
  if (commit_fretboard_editor(app)) broadcast_crdt_update(app);
  m.last_fretboard.reset();
  close_notation_dial(app);
  m.targets.metric_ruler.reset();
  app.last_placed.reset();
  app.live.ruler_drag.clear();
  m.targets.violin_guide.reset();
  app.live.violin_guide_drag.clear();
  m.targets.piano_guide.reset();
  app.live.piano_guide_drag.clear();
  tools::piano_guide::cancel_piano_guide_dial(app);
  // The commit makes its diagram the remembered target, so the target is cleared after it; the
  // other order would leave the old diagram remembered.
  if (commit_violin_fingerboard_editor(app)) broadcast_crdt_update(app);
  m.targets.violin_fingerboard.reset();
  m.targets.violin_harmonic.reset();
  if (tools::piano_keyboard::commit_piano_keyboard_editor(app)) broadcast_crdt_update(app);
  m.remembered_keyboard.reset();
}

tools::ToolType violin_hub_last(const PdfViewerApp& app, tools::violin::ViolinHub hub) {
  // The remainder keeps the index within 0 to 2.
  return app.toolbars.hubs.violin[static_cast<size_t>(hub) % 3];
}

tools::ToolType piano_hub_last(const PdfViewerApp& app, tools::piano::PianoHub hub) {
  return app.toolbars.hubs.piano[static_cast<size_t>(hub) % 3];
}

void toggle_violin_tool(PdfViewerApp& app, tools::ToolType tool) {
  app.current_tool = tools::toggled(app.current_tool, tool);
}

void toggle_piano_tool(PdfViewerApp& app, tools::ToolType tool) {
  app.current_tool = tools::toggled(app.current_tool, tool);
}

}  // namespace client::app
