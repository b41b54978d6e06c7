#pragma once
// The toolbars' frame phases: the toolbox row with the menu bar, the four instrument rows (each
// followed by the tool-change hook), the bottom bar, and the menu shortcuts.
#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/ui/frame.h"

namespace client::ui::toolbars {

// The toolbox row, then the guitar, music, violin and piano rows, each followed by
// note_tool_change (four calls whether or not a row is shown).
void render_toolbars(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& ctx);
void render_toolbox(app::PdfViewerApp& app, FrameEnv& env);
void render_guitar_toolbar(app::PdfViewerApp& app);
void render_music_toolbar(app::PdfViewerApp& app);
void render_violin_toolbar(app::PdfViewerApp& app);
void render_piano_toolbar(app::PdfViewerApp& app);
// The menu bar, drawn first in the toolbox row.
void render_menu_items(app::PdfViewerApp& app, FrameEnv& env);
void render_bottom_bar(app::PdfViewerApp& app, FrameEnv& env);
// Page, collaboration, save, undo and redo, Escape and F11 keys; nothing while input is blocked.
void menu_shortcuts(app::PdfViewerApp& app, FrameEnv& env, bool input_blocked);

// Full screen on or off: the flag, the window shell's request and a repaint.
void set_full_screen(app::PdfViewerApp& app, FrameEnv& env, bool on);

}  // namespace client::ui::toolbars
