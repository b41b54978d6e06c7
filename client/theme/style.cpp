/*
 * Holds the look's constant tables and copies them into ImGui's style. Our own widgets read
 * visuals(), spacing() and text_style() directly, while apply_style() maps the same values onto
 * ImGui's colour slots so that widgets drawn by ImGui match. It needs a current ImGui context and
 * a font atlas that can already be queried.
 */
#include "client/theme/style.h"

#include <imgui.h>

#include "platform/gui/gui_context.h"

namespace client::theme {

namespace {

using platform::gui::Family;

// Each state lists its values by position: fill, weak fill, background stroke, foreground stroke,
// rounding, expansion. Swapping the two fills still compiles but changes which widgets get which
// colour.
constexpr Visuals kVisuals{
    .noninteractive = {PANEL_FILL, rgb(0x1B1B1B), {1, rgb(0x3C3C3C)}, {1, CREAM}, 2, 0},
    .inactive = {INACTIVE_FILL, rgb(0x3C3C3C), {0, TRANSPARENT}, {1, IVORY}, 6, 0},
    .hovered = {HOVERED_FILL, rgb(0x464646), {1, rgb(0x969696)}, {1, BRASS_LIGHT}, 6, 1},
    .active = {ACTIVE_FILL, rgb(0x373737), {1, WHITE}, {1, WHITE}, 6, 1},
    .open = {rgb(0x1B1B1B), rgb(0x2D2D2D), {1, rgb(0x3C3C3C)}, {1, rgb(0xD2D2D2)}, 2, 0},
    .window_fill = WINDOW_FILL,
    .panel_fill = PANEL_FILL,
    .selection_bg = ACTIVE_FILL,
    .hyperlink = rgb(0x5AAAFF),
    .extreme_bg = rgb(0x0A0A0A),
    .code_bg = rgb(0x404040),
    .warn = rgb(0xFF8F00),
    .error = rgb(0xFF0000),
    .selection_stroke = {1, rgb(0xC0DEFF)},
    .window_stroke = {1, rgb(0x3C3C3C)},
    .text_cursor = {2, rgb(0xC0DEFF)},
    .window_rounding = 6,
};
const Spacing kSpacing{};

ImVec4 v4(Color c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

}  // namespace

const Visuals& visuals() { return kVisuals; }
const Spacing& spacing() { return kSpacing; }

FontId text_style(TextStyle s) {
  switch (s) {
    case TextStyle::Heading: return {Family::Proportional, 32};
    case TextStyle::Body: return {Family::Proportional, 18};
    case TextStyle::Button: return {Family::Proportional, 20};
    case TextStyle::Small: return {Family::Proportional, 14};
    case TextStyle::Monospace: return {Family::Monospace, 16};
  }
  // Reached only by a value outside the enum, which then gets the Body font.
  return {Family::Proportional, 18};
}

void apply_style() {
  ImGuiIO& io = ImGui::GetIO();
  // Without this font the previous default stays. The size repeats the Body text style, so the two
  // should change together.
  if (ImFont* body = platform::gui::gui().fonts.font(Family::Proportional, 18)) io.FontDefault = body;

  // Starts from a fresh style rather than the installed one, so applying twice gives the same
  // result and earlier changes to the context's style are dropped.
  ImGuiStyle style;  // the dark preset
  ImGui::StyleColorsDark(&style);
  style.FramePadding = kSpacing.button_padding;
  style.ItemSpacing = kSpacing.item_spacing;
  // Half the horizontal gap serves as the vertical one: 8 gives 8 by 4.
  style.ItemInnerSpacing = ImVec2(kSpacing.item_spacing.x, kSpacing.item_spacing.x / 2);
  style.IndentSpacing = kSpacing.indent;
  style.WindowPadding = ImVec2(kSpacing.window_margin, kSpacing.window_margin);
  style.WindowRounding = style.PopupRounding = style.ChildRounding = kVisuals.window_rounding;
  style.FrameRounding = kVisuals.inactive.rounding;
  style.GrabRounding = 6;
  style.WindowBorderSize = kVisuals.window_stroke.width;
  style.FrameBorderSize = 0;
  style.WindowMinSize = ImVec2(16, 16);
  style.ScrollbarSize = 10;
  style.AntiAliasedLines = style.AntiAliasedFill = true;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = v4(kVisuals.noninteractive.fg_stroke.color);
  c[ImGuiCol_TextDisabled] = v4(MUTED);
  c[ImGuiCol_WindowBg] = v4(kVisuals.window_fill);
  c[ImGuiCol_ChildBg] = v4(TRANSPARENT);
  c[ImGuiCol_PopupBg] = v4(kVisuals.window_fill);
  c[ImGuiCol_Border] = v4(kVisuals.window_stroke.color);
  c[ImGuiCol_FrameBg] = v4(kVisuals.extreme_bg);
  c[ImGuiCol_FrameBgHovered] = v4(kVisuals.hovered.bg_fill);
  c[ImGuiCol_FrameBgActive] = v4(kVisuals.active.bg_fill);
  c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] = v4(kVisuals.panel_fill);
  c[ImGuiCol_MenuBarBg] = v4(kVisuals.panel_fill);
  // Buttons take the weak fills, whereas headers and scrollbar grabs take the strong ones.
  c[ImGuiCol_Button] = v4(kVisuals.inactive.weak_bg_fill);
  c[ImGuiCol_ButtonHovered] = v4(kVisuals.hovered.weak_bg_fill);
  c[ImGuiCol_ButtonActive] = v4(kVisuals.active.weak_bg_fill);
  c[ImGuiCol_Header] = v4(kVisuals.inactive.bg_fill);
  c[ImGuiCol_HeaderHovered] = v4(kVisuals.hovered.bg_fill);
  c[ImGuiCol_HeaderActive] = v4(kVisuals.active.bg_fill);
  c[ImGuiCol_SliderGrab] = v4(kVisuals.inactive.fg_stroke.color);
  c[ImGuiCol_SliderGrabActive] = v4(kVisuals.active.fg_stroke.color);
  c[ImGuiCol_CheckMark] = v4(BRASS);
  c[ImGuiCol_TextSelectedBg] = v4(kVisuals.selection_bg);
  c[ImGuiCol_Separator] = v4(kVisuals.noninteractive.bg_stroke.color);
  c[ImGuiCol_ScrollbarBg] = v4(TRANSPARENT);
  c[ImGuiCol_ScrollbarGrab] = v4(kVisuals.inactive.bg_fill);
  c[ImGuiCol_ScrollbarGrabHovered] = v4(kVisuals.hovered.bg_fill);
  c[ImGuiCol_ScrollbarGrabActive] = v4(kVisuals.active.bg_fill);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 160 / 255.0f);
  // Replaces the whole style in one assignment, once every field is set.
  ImGui::GetStyle() = style;
}

}  // namespace client::theme
