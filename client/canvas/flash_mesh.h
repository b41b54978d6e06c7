#pragma once
// The soft red disc that draws one presenter or comment-jump flash.
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "client/theme/painter.h"

namespace client::canvas {

// A solid red core of 0.65 of the radius fading to transparent at the rim, 48 segments (97
// vertices); empty when the radius or alpha is not positive (or not finite).
void flash_mesh(ImVec2 centre, float radius, float alpha, std::vector<theme::MeshVertex>& vertices,
                std::vector<uint32_t>& indices);

}  // namespace client::canvas
