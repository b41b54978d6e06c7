/*
 * Shows the account page in a floating window and decides when that window closes. Each frame it
 * checks that the window is open and someone is signed in, places and draws it, then applies the
 * page's action. Escape and outside clicks are looked at last, and only if the action left the
 * window open.
 */
#include "client/ui/account_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "client/actions/dashboard_actions.h"
#include "client/auth/auth_controller.h"
#include "client/theme/layout.h"
#include "client/ui/account_page.h"
#include "client/ui/keys.h"

namespace client::ui {

namespace th = client::theme;

void account_window(app::PdfViewerApp& app, FrameEnv& env) {
  auto& home = app.home;
  if (!home.account_window_open) return;
  const auth::Identity* id = app.account.auth->state.identity();
  if (!id) {
    app::close_settings(app);
    return;
  }
  // A copy, because the page's inputs hold the identity by reference while the original belongs to
  // the auth state.
  const auth::Identity identity = *id;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot (1, 0) pins the window's top right corner. With the gear's right edge at 900 and its
  // bottom at 60, the window spans x 520 to 900 and starts at y 68. Without a known gear, the
  // corner of the viewport serves instead.
  if (const auto& gear = home.settings_button_rect)
    ImGui::SetNextWindowPos(ImVec2(gear->x1, gear->y1 + 8), ImGuiCond_Always, ImVec2(1, 0));
  else
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 24, vp->Pos.y + 80), ImGuiCond_Always, ImVec2(1, 0));
  ImGui::SetNextWindowSize(ImVec2(380, 0));  // 380 wide, as tall as its content
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
  std::optional<app::SettingsAction> action;
  app::GearRect window{};
  if (th::begin_framed_window("Account settings", nullptr, th::modal_frame(), flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    action = settings::render({identity, app.account.auth->account_notice, app.account.auth->account_busy}, home.settings);
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    window = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
  th::end_framed_window();
  // Applied after the window has ended, so that a state change cannot disturb a half-drawn window.
  if (action) app::apply_settings_action(app, *action);
  // The action may have closed the window already; a second close is avoided.
  if (!home.account_window_open) return;
  if (env.gui.input.key_pressed(platform::gui::Key::Escape)) {
    app::close_settings(app);
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  // Uses the position of the press itself. A press on the gear does not count as outside.
  if (io.MouseClicked[0] && ImGui::IsMousePosValid(&io.MouseClickedPos[0])) {
    const ImVec2 at = io.MouseClickedPos[0];
    const bool on_gear = home.settings_button_rect && home.settings_button_rect->contains(at.x, at.y);
    if (!window.contains(at.x, at.y) && !on_gear) app::close_settings(app);
  }
}

}  // namespace client::ui
