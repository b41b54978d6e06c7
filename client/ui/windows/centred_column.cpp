/*
 * Centres items of differing widths in a column whose width is known only once they have all been
 * placed. Each frame centres against the width stored by an earlier one, while centre() gathers
 * the widest item. The destructor stores that and asks for another frame if it changed, so the
 * layout settles a frame later.
 */
#include "client/ui/windows/centred_column.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "client/theme/style.h"
#include "platform/gui/gui_context.h"

namespace client::ui {

using platform::gui::Family;

// The key ignores ImGui's ID stack, so columns with equal ids share one stored width. A positive
// fixed_width only selects the mode: the width itself is the room left in the window.
CentredColumn::CentredColumn(std::string_view id, float fixed_width)
    : key_(ImHashStr(id.data(), id.size(), ImHashStr("##centred_column"))),
      left_(ImGui::GetCursorScreenPos().x),
      fixed_(fixed_width > 0) {
  auto& values = platform::gui::gui().values;
  width_ = fixed_ ? std::max(0.0f, ImGui::GetContentRegionAvail().x) : float(values[key_]);
}

CentredColumn::~CentredColumn() {
  if (fixed_) return;
  auto& stored = platform::gui::gui().values[key_];
  if (float(stored) != widest_) {
    stored = widest_;
    platform::gui::gui().repaint->request();
  }
}

// In a column 300 wide an item of 100 starts 100 in; one wider than the column starts at its left
// edge.
void CentredColumn::centre(float width) {
  widest_ = std::max(widest_, width);
  const float x = left_ + std::max(0.0f, (width_ - width) * 0.5f);
  const ImGuiWindow* w = ImGui::GetCurrentWindow();
  const bool same_line = w->DC.CursorPos.y == w->DC.CursorPosPrevLine.y && w->DC.CursorPos.x > w->DC.CursorPosPrevLine.x;
  if (same_line) return;  // the rest of a row already placed
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
}

theme::Response CentredColumn::text(std::string_view s, float size, theme::Color color, float wrap) {
  ImFont* f = theme::font(Family::Proportional, size, s);
  const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, wrap, s.data(), s.data() + s.size());
  centre(ts.x);
  const theme::Response r = theme::allocate(ImVec2(ts.x, std::max(ts.y, size)), theme::Sense::Hover);
  if (!s.empty() && ImGui::IsRectVisible(r.rect.min, r.rect.max))
    theme::painter().text(r.rect.min, Family::Proportional, size, color, s, wrap);
  return r;
}

theme::Response CentredColumn::button(const theme::Button& b, bool enabled) {
  centre(button_width(b));
  return theme::add(b, enabled);
}

float button_width(const theme::Button& b) {
  const ImVec2 ts = theme::text_size(Family::Proportional, b.text_size, theme::display_text(b.label));
  return std::max(ts.x + 2 * theme::spacing().button_padding.x, b.min_size.x);
}

}  // namespace client::ui
