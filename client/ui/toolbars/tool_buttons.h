#pragma once
// Tool buttons: the two-colour glyph label, the toolbar button and the menu entry of a tool, and a
// record of the items the bars drew in a frame (for tests; off unless a log is installed).
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/theme/painter.h"
#include "client/app/tool_type.h"

namespace client::ui::toolbars {

struct ItemRecord {
  std::string label;
  theme::Rect rect;
  bool enabled = true;
  bool selected = false;
};
struct ItemLog {
  std::vector<ItemRecord> items;
  const ItemRecord* find(std::string_view label) const;
};
void set_item_log(ItemLog* log);
ItemLog* item_log();
// Records the last ImGui item under a label.
void note_item(std::string_view label, bool enabled = true, bool selected = false);

// The glyph in brass and the label in cream (both white when selected) as one selectable (or, in
// a menu or as a plain button, a button). `font_size` is the button text size.
bool format_tool_label_selectable(std::string_view id, std::string_view glyph, std::string_view label, bool selected,
                                  float font_size, bool plain_button = false);
// The room a glyph takes there (the down-bow sign is painted in an icon square).
ImVec2 glyph_size(std::string_view glyph, float font_size);

// A tool's toolbar button and menu entry: glyph tools through the two-colour label, painted ones
// with their icon. True on a click.
bool render_selectable_tool_button(tools::ToolType tool, bool selected, std::string_view label, float font_size,
                                   std::string_view glyph_override = {}, tools::PaintedIcon icon_override = tools::PaintedIcon::None);
bool render_menu_tool_button(tools::ToolType tool, bool selected, std::string_view label, float font_size);

// Painted-icon sides: toolbar font × 1.2 within 12 … 16, menu font × 1.15 within 14 … 18.
float toolbar_icon_side(float font_size);
float menu_icon_side(float font_size);

// Toolkit widgets drawn by `item` in `font_size` text, centred on the bar's line as the tool buttons
// of that size are (the line's height is taken before the smaller font).
void centred_bar_item(float font_size, const std::function<void()>& item);

// Whether the field `id` is drawn for another document than last time (board.document): it then
// stops typing, and the caller forgets what it kept of the typing.
bool new_document_for_field(ImGuiID id, uint64_t document);

// Plain text on a button of its own size: never a format string, never parsed for "##".
bool text_button(const char* id, std::string_view text, theme::Color color, float font_size, bool enabled = true);

}  // namespace client::ui::toolbars
