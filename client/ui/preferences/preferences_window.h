// The preferences window: five tabs on the left, the chosen tab's page on the right; every control
// acts at once.
#pragma once
#include <string_view>

#include "client/app/pdf_viewer_app.h"
#include "client/theme/ui.h"
#include "client/ui/frame.h"

namespace client::ui::preferences {

// Draws the window for one frame while it is open; Escape or the close icon closes it.
void render_preferences_window(app::PdfViewerApp& app, FrameEnv& env);

void general_page(app::PdfViewerApp& app);
void display_page(app::PdfViewerApp& app);
void tools_page(app::PdfViewerApp& app);
// Hands-free page turning (auto_page_turn_page.cpp).
void auto_page_turn_page(app::PdfViewerApp& app);
void account_page();

// One tab row across the available width, 34 high.
theme::Response tab_button(std::string_view label, bool selected);
// An on/off switch with an animated knob; `changed` when the user flipped `value` this frame.
theme::Response switch_(bool& value, std::string_view label, float text_size);
void section(std::string_view title);
void hint(std::string_view text);

}  // namespace client::ui::preferences
