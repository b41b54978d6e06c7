#pragma once
// The About window and the update-required window: drawn by the modal phase while their flags
// are set, update window first.
#include <string_view>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/frame.h"

namespace client::ui {

inline constexpr const char* kAboutTitle = "About Cantelior";
inline constexpr const char* kUpdateTitle = "\U0001F680 Update Required for Collaborative Rooms";
inline constexpr std::string_view kWebsite = "https://zorvyvemu.app";
inline constexpr std::string_view kWebsiteHost = "zorvyvemu.app";

// The latest version the About window names: the up-to-date or update-available version, else
// the installed one.
std::string_view latest_version(const updater::UpdateStatus& status);

// The update window's bar: percent / 100 within 0..1.
float progress_fraction(float percent);

void render_about_window(app::PdfViewerApp& app, FrameEnv& env);
void render_update_window(app::PdfViewerApp& app, FrameEnv& env);
// Phase 9's two shell windows in their order.
void render_shell_windows(app::PdfViewerApp& app, FrameEnv& env);

}  // namespace client::ui
