// The look's controls as the comments panel and the search bar call them.
#pragma once
#include <imgui.h>

#include "client/theme/painter.h"

namespace client::ui::comments {

// A square click area of `size` with the close icon (two diagonals inset 0.32 of the width).
bool close_icon_button(const char* id, float size, theme::Color color);
// A dropdown's chevron, pointing down when closed and up when open.
void chevron(theme::Painter& p, ImVec2 c, bool open, theme::Color color);
// A check mark of two strokes of width 1.6.
void check_mark(theme::Painter& p, ImVec2 c, theme::Color color);

}  // namespace client::ui::comments
