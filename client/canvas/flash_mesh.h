#pragma once
// Presenter and comment-jump flashes: their fading by age and the soft red disc that draws one.
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "client/theme/painter.h"

namespace client::canvas {

// Presenter flash: 1 up to 800 ms, a linear fade to 0 at 1000 ms.
float alpha_at(uint64_t age_ms);
// Comment jump: two pulses of 1300 ms (full to 700, fade to 1000, pause to 1300); 0 from 2300 ms.
float comment_jump_alpha_at(uint64_t age_ms);

// A solid red core of 0.65 of the radius fading to transparent at the rim, 48 segments (97
// vertices); empty when the radius or alpha is not positive (or not finite).
void flash_mesh(ImVec2 centre, float radius, float alpha, std::vector<theme::MeshVertex>& vertices,
                std::vector<uint32_t>& indices);

}  // namespace client::canvas
