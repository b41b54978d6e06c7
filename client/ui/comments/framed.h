// A framed group: content laid out inside inner margins, then the frame (shadow, fill, stroke)
// painted behind it in a reserved slot, so its size follows the content of this very frame.
#pragma once
#include <imgui.h>

#include "client/theme/painter.h"

namespace client::ui::comments {

struct FrameLook {
  float left = 0, right = 0, top = 0, bottom = 0;  // inner margins
  float rounding = 0;
  theme::Stroke stroke{};
  theme::Color fill = theme::TRANSPARENT;
  theme::Color shadow = theme::TRANSPARENT;  // none when transparent
  ImVec2 shadow_offset{0, 0};
  float shadow_blur = 0, shadow_spread = 0;
  static FrameLook uniform(float margin, float rounding) { return {margin, margin, margin, margin, rounding}; }
};

class FramedGroup {
 public:
  // Starts the content at the cursor plus the margins; `inner_width` > 0 fixes the content width.
  FramedGroup(const FrameLook& look, float inner_width = 0);
  // Paints the frame and advances the cursor past it; the frame's outer rectangle.
  theme::Rect end();
  ~FramedGroup();

 private:
  FrameLook look_;
  theme::Painter painter_;
  theme::Slot slot_;
  ImVec2 origin_;
  float inner_width_;
  bool ended_ = false;
};

// The frame's look painted into a rectangle (for windows whose size ImGui keeps).
void paint_frame(theme::Painter& p, const theme::Rect& r, const FrameLook& look);

}  // namespace client::ui::comments
