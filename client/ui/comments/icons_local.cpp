#include "client/ui/comments/icons_local.h"

namespace client::ui::comments {

bool close_icon_button(const char* id, float size, theme::Color color) {
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(size, size));
  const theme::Rect r{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  theme::Painter p(ImGui::GetWindowDrawList());
  if (ImGui::IsItemHovered()) p.rect_filled(r, 4, theme::rgba(255, 255, 255, 16));
  const float in = r.width() * 0.32f;
  const theme::Stroke s{1.4f, color};
  p.line_segment(ImVec2(r.min.x + in, r.min.y + in), ImVec2(r.max.x - in, r.max.y - in), s);
  p.line_segment(ImVec2(r.max.x - in, r.min.y + in), ImVec2(r.min.x + in, r.max.y - in), s);
  return clicked;
}

void chevron(theme::Painter& p, ImVec2 c, bool open, theme::Color color) {
  const float d = open ? -2.0f : 2.0f;
  const ImVec2 pts[] = {ImVec2(c.x - 4, c.y - d), ImVec2(c.x, c.y + d), ImVec2(c.x + 4, c.y - d)};
  p.polyline(pts, false, {1.5f, color});
}

void check_mark(theme::Painter& p, ImVec2 c, theme::Color color) {
  const ImVec2 pts[] = {ImVec2(c.x - 4, c.y), ImVec2(c.x - 1, c.y + 3), ImVec2(c.x + 4, c.y - 3)};
  p.polyline(pts, false, {1.6f, color});
}

}  // namespace client::ui::comments
