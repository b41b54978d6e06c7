#include "client/canvas/flash_mesh.h"

#include <algorithm>
#include <cmath>

namespace client::canvas {

void flash_mesh(ImVec2 c, float radius, float alpha, std::vector<theme::MeshVertex>& v, std::vector<uint32_t>& idx) {
  v.clear();
  idx.clear();
  if (!(radius > 0) || !(alpha > 0) || !std::isfinite(radius) || !std::isfinite(c.x) || !std::isfinite(c.y)) return;
  radius = std::min(radius, 1e6f);
  const long a = std::clamp(std::lround(std::min(alpha, 1.0f) * 255.0f), 0L, 255L);
  // Full red premultiplied in linear light: red = sRGB encoding of a / 255. Our renderer blends
  // straight alpha, so the colour is given as the straight equivalent (red clamps at 255).
  const double lin = double(a) / 255.0;
  const double srgb = lin <= 0.0031308 ? lin * 12.92 : 1.055 * std::pow(lin, 1 / 2.4) - 0.055;
  const uint8_t r = uint8_t(std::lround(srgb * 255.0));
  const theme::Color col = a == 0 ? theme::TRANSPARENT : theme::from_premultiplied(r, 0, 0, uint8_t(a));
  const theme::Color clear = theme::TRANSPARENT;
  constexpr int kSegments = 48;
  v.push_back({c, col});
  for (int i = 0; i < kSegments; ++i) {
    const float ang = float(i) / kSegments * 6.2831853f;
    const float cs = std::cos(ang), sn = std::sin(ang);
    v.push_back({ImVec2(c.x + 0.65f * radius * cs, c.y + 0.65f * radius * sn), col});
    v.push_back({ImVec2(c.x + radius * cs, c.y + radius * sn), clear});
  }
  for (uint32_t i = 0; i < kSegments; ++i) {
    const uint32_t j = (i + 1) % kSegments;
    const uint32_t in_i = 1 + 2 * i, out_i = 2 + 2 * i, in_j = 1 + 2 * j, out_j = 2 + 2 * j;
    idx.insert(idx.end(), {0, in_i, in_j, in_i, out_i, out_j, in_i, out_j, in_j});
  }
}

}  // namespace client::canvas
