/*
 * Draws a frame behind content whose size is known only after layout. The constructor reserves a
 * painter slot and opens an ImGui group inset by the margins; end() closes the group, measures it
 * and paints into that slot, so the frame lies under the content. Groups must close in reverse
 * order of opening.
 */
#include "client/ui/comments/framed.h"

#include <algorithm>

namespace client::ui::comments {

void paint_frame(theme::Painter& p, const theme::Rect& r, const FrameLook& look) {
  if (look.shadow.a) p.shadow(r, look.rounding, look.shadow_offset, look.shadow_blur, look.shadow_spread, look.shadow);
  if (look.fill.a) p.rect_filled(r, look.rounding, look.fill);
  if (look.stroke.width > 0 && look.stroke.color.a) p.rect_stroke(r, look.rounding, look.stroke);
}

FramedGroup::FramedGroup(const FrameLook& look, float inner_width)
    : look_(look), painter_(ImGui::GetWindowDrawList()), inner_width_(inner_width) {
  slot_ = painter_.reserve();
  origin_ = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(origin_.x + look.left, origin_.y + look.top));
  ImGui::BeginGroup();
  if (inner_width_ > 0) ImGui::PushItemWidth(inner_width_);
}

theme::Rect FramedGroup::end() {
  if (inner_width_ > 0) {
    ImGui::PopItemWidth();
    ImGui::Dummy(ImVec2(inner_width_, 0));  // the group is at least that wide
  }
  ImGui::EndGroup();
  const ImVec2 inner_max = ImGui::GetItemRectMax();
  const theme::Rect r{origin_, ImVec2(inner_max.x + look_.right, inner_max.y + look_.bottom)};
  painter_.begin_fill(slot_);
  if (ImGui::IsRectVisible(r.min, r.max)) paint_frame(painter_, r, look_);  // none out of sight
  painter_.end_slot(slot_);
  ended_ = true;
  // Back to the origin, so that one item covers margins too: 100 by 20 content with margins of 10
  // advances the layout by 120 by 40.
  ImGui::SetCursorScreenPos(origin_);
  ImGui::Dummy(ImVec2(r.width(), r.height()));
  return r;
}

FramedGroup::~FramedGroup() {
  if (!ended_) end();
}

}  // namespace client::ui::comments
