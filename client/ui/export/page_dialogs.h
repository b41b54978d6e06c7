// The page-insertion dialogs drawn each frame: the add-pages dialog (another PDF or a picture, its
// page previews and the page list) and the blank-pages dialog (count, paper colour, position).
#pragma once
#include <imgui.h>

#include <optional>

#include "client/app/pdf_viewer_app.h"
#include "client/app/blank_modal.h"
#include "client/theme/palette.h"
#include "client/ui/frame.h"

namespace client::ui {

// The workspace's modal-windows phase: the add-pages dialog, then the blank-pages dialog.
void render_frame_modals(app::PdfViewerApp& app, FrameEnv& env);
// The progress windows' last line while a Quit waits for their job.
inline constexpr const char* kQuitWhenDone = "Will quit when done";
// While an insertion's worker runs: "Adding pages…", the page count and its progress, over a
// cover that takes every click on every window. Drawn after every other window of the frame.
void render_insertion_progress(app::PdfViewerApp& app, FrameEnv& env);
// While an export's worker runs: "Exporting…", the score's page count and how far it is, over the
// same cover. Drawn after every other window of the frame.
void render_export_progress(app::PdfViewerApp& app, FrameEnv& env);
// Draws the add-pages dialog for one frame and carries out its buttons.
void render_merge_modal(app::PdfViewerApp& app, FrameEnv& env);
// Draws the blank-pages dialog (while its state exists) and carries out its decision.
void render_blank_modal(app::PdfViewerApp& app, FrameEnv& env);

namespace blank_modal {

// Draws the dialog for one frame; a choice once the user decided (the caller drops the state).
std::optional<BlankModalChoice> render(FrameEnv& env, BlankModalState& state);
theme::Color color32(Rgb color);
// The text fields' fixed identities.
ImGuiID custom_hex_input_id();
ImGuiID page_count_input_id();

}  // namespace blank_modal

}  // namespace client::ui
