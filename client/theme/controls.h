// The controls every screen draws with: plain and skinned buttons, chips, the brass call-to-action,
// the provider button and its logo, round and brass icon buttons, text fields, count badges and the
// letter-spaced section label. Each paints over ImGui's item behaviour.
#pragma once
#include <imgui.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/theme/icons.h"
#include "client/theme/layout.h"
#include "client/theme/painter.h"
#include "client/theme/palette.h"
#include "client/theme/ui.h"
#include "platform/gui/textures.h"

namespace client::theme {

struct ButtonSkin {
  Color fill;
  Color text;
  Color stroke;
  float size;
  bool strong;
};

inline constexpr ButtonSkin SKIN_PRIMARY{BRASS, INK, Color{0x76, 0x76, 0x76, 56}, 16, true};
inline constexpr ButtonSkin SKIN_SECONDARY{WELL, IVORY, EDGE, 15, false};
inline constexpr ButtonSkin SKIN_QUIET{WELL, CREAM, EDGE, 13, false};
inline constexpr ButtonSkin SKIN_CHIP_ON{BRASS, INK, BRASS_LIGHT, 13, true};
inline constexpr ButtonSkin SKIN_CHIP_OFF{WELL, MUTED, EDGE, 13, false};

// A button description the caller adds (plainly or disabled). Colours left empty take the widget
// state's visuals (a plain button: weak fill, edge stroke, text colour of its state).
struct Button {
  std::string label;  // "##" starts the id-only part
  float text_size = 20;
  std::optional<Color> text_color, fill, stroke_color;
  float stroke_width = 1;
  std::optional<float> radius;
  ImVec2 min_size{0, 0};
  bool frame = true;
  bool strong = false;
};

// Adds a button at the cursor; a disabled one senses nothing and is faded by the style's disabled alpha.
Response add(const Button& b, bool enabled = true);

// The plain button (the Button text style, the widget states' looks).
Button plain_button(std::string_view label);
Response button(std::string_view label);

Button chip(std::string_view label, const ButtonSkin& skin);
Button skinned(std::string_view label, const ButtonSkin& skin);
Button primary_button(std::string_view label);
Button secondary_button(std::string_view label);
Response secondary(std::string_view label);
Button quiet_button(std::string_view label);
Button quiet_button_sized(std::string_view label, ImVec2 min_size);
Response toggle_chip(std::string_view label, bool on);
Response toggle_chip_sized(std::string_view label, bool on, ImVec2 min_size);
Button link_button(std::string_view label);

// The brass gradient call-to-action button.
Response primary(std::string_view label, ImVec2 min_size);
// The 320 by 44 sign-in provider button (logo optional).
Response provider_button(const platform::gui::TextureHandle* logo, std::string_view label, const ButtonSkin& skin);
// The provider logo's texture (decoded once per context), or none when it does not decode.
std::optional<platform::gui::TextureHandle> apple_logo();
// A PNG decoded to RGBA and uploaded once per context under `name`; none when it does not decode.
std::optional<platform::gui::TextureHandle> png_texture(const char* name, std::span<const uint8_t> png);
// Decodes `png` on a thread of its own for the first png_texture of `name`, which then only
// uploads it (a large PNG takes tens of milliseconds to decode). `png` outlives the decoding.
void decode_png_ahead(const char* name, std::span<const uint8_t> png);

Response icon_button_sized(IconPainter icon, Color color, float size, std::string_view id_label = "##icon");
Response icon_button(IconPainter icon, std::string_view id_label = "##icon");
Response close_button(std::string_view id_label = "##close");
Response close_button_sized(float size, std::string_view id_label = "##close");
Response brass_icon_button(IconPainter icon, std::string_view id_label = "##brass");

// A single-line text edit the caller configures (buffer, password mode, placeholder made with hint).
struct TextEdit {
  const char* id = "##field";  // the ImGui label, "##name"
  std::string* text = nullptr;
  std::optional<StyledText> hint;
  bool password = false;
  ImGuiInputTextFlags flags = 0;
};

// Restyles the text fields drawn until the matching pop (a child scope).
void style_fields();
void pop_style_fields();
// A single-line field, 44 high unless told otherwise.
Response field_inner(TextEdit& edit, float width, float horizontal_margin, float height = 44);
Response field(TextEdit& edit, float width);
// A field with the magnifier at its left edge.
Response field_with_icon(TextEdit& edit, float width, float height = 44);

Response count_badge_tinted(std::string_view text, Color tint);
Response count_badge(std::string_view text);

// U+2009 between every two Unicode scalar values.
std::string tracked(std::string_view text);
// Full Unicode upper-casing (one character may become several).
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);
Response eyebrow(std::string_view text);
// The busy spinner: a three-quarter arc turning once a second (`turn` is the fraction of the turn).
void paint_spinner(Painter& p, ImVec2 centre, float size, float turn, Color color);
// A spinner `size` points square at the cursor; asks for the next frame.
Response spinner(float size);

}  // namespace client::theme
