// Colours of the look: 8-bit sRGB with straight alpha, the named palette and the two colour functions.
#pragma once
#include <cstdint>

namespace client::theme {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Color&) const = default;
  // ImGui's packed colour (IM_COL32 order); ImGui blends straight alpha.
  constexpr uint32_t packed() const {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
  }
};

constexpr Color rgb(uint32_t hex) { return Color{uint8_t(hex >> 16), uint8_t(hex >> 8), uint8_t(hex), 255}; }
constexpr Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color{r, g, b, a}; }
// A colour given premultiplied (channels already scaled by alpha), as straight alpha; channels clamp at 255.
Color from_premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

inline constexpr Color BRASS = rgb(0xD2A05C);
inline constexpr Color BRASS_LIGHT = rgb(0xE8B665);
inline constexpr Color GOLD = rgb(0xFFC978);
inline constexpr Color GILT = rgb(0xD4AF37);
inline constexpr Color CREAM = rgb(0xF2DDB8);
inline constexpr Color IVORY = rgb(0xEDE4D6);
inline constexpr Color MUTED = rgb(0x968E84);
inline constexpr Color INK = rgb(0x261A0E);
inline constexpr Color WELL = rgb(0x141110);
inline constexpr Color WELL_HOVER = rgb(0x201B17);
inline constexpr Color WELL_EDGE = rgb(0x2E2721);
inline constexpr Color EDGE = rgb(0x5A4A38);

inline constexpr Color WHITE = rgb(0xFFFFFF);
inline constexpr Color BLACK = rgb(0x000000);
inline constexpr Color TRANSPARENT = Color{0, 0, 0, 0};

// Surfaces of the widget style.
inline constexpr Color WINDOW_FILL = rgb(0x181512);
inline constexpr Color PANEL_FILL = rgb(0x201C18);
inline constexpr Color INACTIVE_FILL = rgb(0x2D2823);
inline constexpr Color HOVERED_FILL = rgb(0x413A32);
inline constexpr Color ACTIVE_FILL = rgb(0xB48C55);
// The document workspace's board.
inline constexpr Color BOARD_FILL = rgb(0x141210);

// Each channel a + (b − a)·t with t clamped to 0..1, rounded half away from zero, clamped to 0..255.
Color lerp_color(Color a, Color b, float t);
// c's red, green and blue with the given straight alpha.
constexpr Color with_alpha(Color c, uint8_t alpha) { return Color{c.r, c.g, c.b, alpha}; }

}  // namespace client::theme
