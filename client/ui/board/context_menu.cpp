/*
 * Draws the small Delete window at the anchor while a context target is set, then decides whether
 * this frame's input closes it. Resetting the target is what closes the menu, and the remembered
 * box is cleared with it. The box is measured inside the window, so the click test has to come
 * after the drawing.
 */
#include "client/ui/board/context_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>

#include "client/actions/epilogue.h"
#include "client/app/markup_ops.h"
#include "client/theme/painter.h"
#include "platform/gui/gui_context.h"

namespace client::ui {

void show_context_menu(app::PdfViewerApp& app, FrameEnv& env) {
  auto& target = app.tools.page.context_target;
  if (!target) return;
  const auto [ax, ay] = app.tools.page.context_anchor;
  ImGui::SetNextWindowPos(ImVec2(ax, ay), ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(26, 23, 20, 255));
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(52, 45, 38, 255));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing;
  bool deleted = false;
  // Starts as an empty rectangle at the anchor, which stands if Begin returns false and nothing is
  // measured.
  theme::Rect menu{ImVec2(ax, ay), ImVec2(ax, ay)};
  if (ImGui::Begin("##mark_context_menu", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::PushFont(theme::font(platform::gui::Family::Proportional, 13));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(235, 205, 150, 255));
    deleted = ImGui::Button("Delete");
    ImGui::PopStyleColor();
    ImGui::PopFont();
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    menu = theme::Rect{pos, ImVec2(pos.x + size.x, pos.y + size.y)};
  }
  // End and the pops run whatever Begin returned, as ImGui requires.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  auto& box = app.tools.page.context_menu_box;
  const auto shown = std::array{menu.min.x, menu.min.y, menu.max.x, menu.max.y};
  // The frames that place and size it come at once; after that only input changes it.
  if (box != shown) env.gui.repaint->request();
  box = shown;
  if (deleted) {
    // Deletes the selection, not the target; the page's secondary click sets both to the same
    // mark.
    app::delete_selected_markup(app);
    target.reset();
    box.reset();
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  // These are presses, while the menu opens on the release of the secondary button, so the press
  // that opened it does not close it.
  const bool clicked = io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2];
  if (!clicked) return;
  std::optional<std::pair<float, float>> p;
  if (ImGui::IsMousePosValid()) p = std::pair{io.MousePos.x, io.MousePos.y};
  if (app::click_closes_context_menu({menu.min.x, menu.min.y, menu.max.x, menu.max.y}, p)) {
    target.reset();
    box.reset();
  }
}

}  // namespace client::ui
