/*
 * Blends colours channel by channel and converts premultiplied colours to straight alpha, in 8-bit
 * steps.
 */
#include "client/theme/palette.h"

#include <algorithm>
#include <cmath>

namespace client::theme {

Color lerp_color(Color a, Color b, float t) {
  if (!(t >= 0)) t = 0;  // NaN too
  if (t > 1) t = 1;
  auto ch = [t](uint8_t x, uint8_t y) {
    const float v = std::round(float(x) + (float(y) - float(x)) * t);  // halves away from zero
    return uint8_t(std::clamp(v, 0.0f, 255.0f));
  };
  return Color{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

Color from_premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (a == 0) return TRANSPARENT;
  // Adding half the alpha rounds to nearest: 64 at alpha 128 gives 16384 / 128 = 128.
  auto un = [a](uint8_t c) { return uint8_t(std::min(255, (int(c) * 255 + a / 2) / int(a))); };
  return Color{un(r), un(g), un(b), a};
}

}  // namespace client::theme
