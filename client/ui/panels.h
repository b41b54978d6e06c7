// Layers as ImGui windows: the background panel (a full-screen window kept behind every other),
// and the painters of the foreground layer.
#pragma once
#include <imgui.h>

#include <span>

#include "client/theme/palette.h"

namespace client::theme {
struct Rect;
}

namespace client::ui {

// Heights kept free at the top and bottom of the window (the bars drawn this frame).
struct PanelInsets {
  float top = 0;
  float bottom = 0;
};

// A central panel over the screen between the insets, with the given fill and inner margin; always
// call end.
void begin_central_panel(const char* id, theme::Color fill, ImVec2 margin = ImVec2(8, 8), PanelInsets insets = {});
void end_central_panel();

// The status message: a menu-style frame whose top-left corner is at (cx, cy − 100), the text at
// 16 points in white, in the foreground layer. A message that would pass the window's right edge
// moves left, and one wider than the window wraps. One that would meet a window of `keep_clear`
// (windows the reader must see whole) stands left of one, else above it, else below it: the first
// such place that meets none of them.
void paint_status_message(const char* text, size_t len, std::span<const theme::Rect> keep_clear = {});

// The windows the status message keeps clear of: each adds its rectangle in the frames it is
// drawn; the list holds the current frame's of the current context only.
void keep_status_message_clear_of(const theme::Rect& window);
std::span<const theme::Rect> status_message_keep_clear();

// The room's connection notice: a dark red menu-style frame whose top-left corner is at
// (cx − 130, board_top + 8), on the board between the bars (board_top and board_bottom), so it
// covers none of their controls and no bar covers it;
// "⚠ Disconnected — reconnecting…" at 14 points, over the board and under the floating windows.
// Where a floating window lies there it stands beside that window (left, below or right), and
// where no place is clear of them all it is drawn above them.
inline constexpr const char* kDisconnectedNotice = "\u26A0 Disconnected \u2014 reconnecting\u2026";
void paint_connection_banner(float board_top, float board_bottom);

}  // namespace client::ui
