// Whether a screen area is drawn at full resolution, read from a frame's draw list: at points
// across the area, the topmost textured quad must carry at least the expected texels per screen
// point, each way. It knows nothing of the page textures: a texture's size comes from the caller.
#pragma once
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace harness {

struct DrawnQuad {
  ImVec2 min, max;  // on screen, within its clip rectangle
  float texels_x = 0, texels_y = 0;  // per screen point
};

// The textured rectangles of `list` in drawing order. `size_of(id)`: the texture's pixel size, or
// none for textures that are not page images (fonts and the like, left out).
template <class SizeOf>
std::vector<DrawnQuad> drawn_quads(const ImDrawList& list, SizeOf&& size_of) {
  std::vector<DrawnQuad> out;
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (cmd.UserCallback || cmd.ElemCount < 6) continue;
    const std::optional<std::pair<uint32_t, uint32_t>> size = size_of(cmd.TextureId);
    if (!size) continue;
    for (unsigned e = 0; e + 6 <= cmd.ElemCount; e += 6) {
      ImVec2 pmin(1e30f, 1e30f), pmax(-1e30f, -1e30f), tmin(1e30f, 1e30f), tmax(-1e30f, -1e30f);
      for (unsigned j = 0; j < 6; ++j) {
        const ImDrawVert& v = list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + e + j)])];
        pmin = ImVec2(std::min(pmin.x, v.pos.x), std::min(pmin.y, v.pos.y));
        pmax = ImVec2(std::max(pmax.x, v.pos.x), std::max(pmax.y, v.pos.y));
        tmin = ImVec2(std::min(tmin.x, v.uv.x), std::min(tmin.y, v.uv.y));
        tmax = ImVec2(std::max(tmax.x, v.uv.x), std::max(tmax.y, v.uv.y));
      }
      if (!(pmax.x > pmin.x) || !(pmax.y > pmin.y)) continue;
      DrawnQuad q;
      q.texels_x = (tmax.x - tmin.x) * float(size->first) / (pmax.x - pmin.x);
      q.texels_y = (tmax.y - tmin.y) * float(size->second) / (pmax.y - pmin.y);
      q.min = ImVec2(std::max(pmin.x, cmd.ClipRect.x), std::max(pmin.y, cmd.ClipRect.y));
      q.max = ImVec2(std::min(pmax.x, cmd.ClipRect.z), std::min(pmax.y, cmd.ClipRect.w));
      if (q.max.x > q.min.x && q.max.y > q.min.y) out.push_back(q);
    }
  }
  return out;
}

// Whether at every point `step` apart across [min, max) the topmost quad has at least the texels
// per point given (1 % spared for rounding).
inline bool area_sharp(const std::vector<DrawnQuad>& quads, ImVec2 min, ImVec2 max, float texels_x, float texels_y,
                       float step = 8) {
  for (float y = min.y + step * 0.5f; y < max.y; y += step) {
    for (float x = min.x + step * 0.5f; x < max.x; x += step) {
      const DrawnQuad* top = nullptr;
      for (auto it = quads.rbegin(); it != quads.rend() && !top; ++it)
        if (x >= it->min.x && x < it->max.x && y >= it->min.y && y < it->max.y) top = &*it;
      if (!top || top->texels_x < texels_x * 0.99f || top->texels_y < texels_y * 0.99f) return false;
    }
  }
  return true;
}

}  // namespace harness
