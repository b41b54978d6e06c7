// The look installed into an ImGui context: text styles, spacing, the widget-state visuals that our
// widgets paint with, and ImGui's own style colours for the widgets drawn by ImGui itself.
#pragma once
#include "client/theme/palette.h"
#include "client/theme/painter.h"
#include "platform/gui/font_atlas.h"

namespace client::theme {

enum class TextStyle : uint8_t { Heading, Body, Button, Small, Monospace };

struct FontId {
  platform::gui::Family family;
  float size;
};
FontId text_style(TextStyle s);

// One widget state's visuals.
struct WidgetVisuals {
  Color bg_fill, weak_bg_fill;
  Stroke bg_stroke, fg_stroke;
  float rounding, expansion;
};

struct Visuals {
  WidgetVisuals noninteractive, inactive, hovered, active, open;
  Color window_fill, panel_fill, selection_bg, hyperlink, extreme_bg, code_bg, warn, error;
  Stroke selection_stroke, window_stroke, text_cursor;
  float window_rounding;
};

struct Spacing {
  ImVec2 button_padding{10, 8};
  ImVec2 item_spacing{8, 3};
  ImVec2 interact_size{40, 18};
  float indent = 18;
  float window_margin = 6, menu_margin = 6;
  float animation_time = 1.0f / 12.0f;
};

// Installs the look into the current ImGui context (the atlas is built by the shell or the harness).
void apply_style();

const Visuals& visuals();
const Spacing& spacing();

}  // namespace client::theme
