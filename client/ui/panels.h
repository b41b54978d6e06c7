// Layers as ImGui windows: the background panel (a full-screen window kept behind every other),
// and the painters of the foreground layer.
#pragma once
#include <imgui.h>

#include "client/theme/palette.h"

namespace client::ui {

// A central panel over the whole screen with the given fill and inner margin; always call end.
void begin_central_panel(const char* id, theme::Color fill, ImVec2 margin = ImVec2(8, 8));
void end_central_panel();

// The status message: a menu-style frame whose top-left corner is at (cx, cy − 100), the text at
// 16 points in white, in the foreground layer.
void paint_status_message(const char* text, size_t len);

}  // namespace client::ui
