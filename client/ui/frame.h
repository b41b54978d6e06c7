// One frame of the application: the prologue (drains, global keys, the wait and home screens),
// the workspace phases in their fixed order, and the epilogue.
#pragma once
#include <optional>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/pdf/consumer.h"
#include "platform/gui/gui_context.h"

namespace client::ui {

struct FrameEnv {
  platform::gui::GuiContext& gui;
  pdf::PageSink& sink;
};

// Steps 1–11 and 25–26 of the prologue. Nothing when it drew the whole frame itself.
std::optional<app::FrameCtx> frame_prologue(app::PdfViewerApp& app, FrameEnv& env);
// Keys go to text: an in-page editor is open or was opened by this frame's click (the app's own
// state), or a toolkit text field holds the focus now (not only in the last frame).
bool typing(app::PdfViewerApp& app);
// The tool letters and Delete pressed after the frame's first pointer button change, read once
// the board has taken that click.
void tool_letters_after_click(app::PdfViewerApp& app, FrameEnv& env, bool blocked);
// The workspace frame: the prologue, then phases 2–21 (or only the hands-free frame when the
// prologue drew the frame).
void ui(app::PdfViewerApp& app, FrameEnv& env);

// Pieces the phases draw.
void wait_screen(FrameEnv& env);
void home_screen(app::PdfViewerApp& app, FrameEnv& env);
void show_status_message(app::PdfViewerApp& app, FrameEnv& env);

// The eighteen tool letters, in the order they are tested, with their tool values.
struct ToolLetter {
  platform::gui::Key key;
  tools::ToolType tool;
};
extern const ToolLetter kToolLetters[18];

}  // namespace client::ui
