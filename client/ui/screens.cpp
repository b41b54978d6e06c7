#include <imgui.h>

#include <cmath>

#include "client/actions/documents.h"
#include "client/actions/dashboard_actions.h"
#include "client/auth/auth_controller.h"
#include "client/theme/controls.h"
#include "client/theme/painter.h"
#include "client/theme/style.h"
#include "client/ui/frame.h"
#include "client/ui/account_window.h"
#include "client/ui/activity_page.h"
#include "client/ui/dashboard.h"
#include "client/ui/panels.h"
#include "client/ui/startup.h"

namespace client::ui {

using platform::gui::Family;

void show_status_message(app::PdfViewerApp& app, FrameEnv& env) {
  if (app::StatusMessage* m = app::visible_status(app)) {
    // A message set before the window could draw (an open at start-up) still shows its full time.
    if (!m->drawn) {
      m->drawn = true;
      m->at = app.clock()->steady_now();
    }
    // The windows drawn this frame that must stay readable whole (the share window's code and QR
    // code, the update window's title and heading).
    paint_status_message(m->text.data(), m->text.size(), status_message_keep_clear());
    env.gui.repaint->request();
  }
}

void wait_screen(FrameEnv& env) {
  begin_central_panel("##wait", theme::visuals().panel_fill);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  theme::Painter p(ImGui::GetWindowDrawList());
  const float cx = vp->Pos.x + vp->Size.x * 0.5f;
  float y = vp->Pos.y + vp->Size.y * 0.35f;
  // A spinner 45 points in size: a three-quarter arc that turns once a second.
  const float r = 45.0f * 0.5f;
  theme::paint_spinner(p, ImVec2(cx, y + r), 45.0f, float(std::fmod(env.gui.time(), 1.0)),
                       theme::visuals().noninteractive.fg_stroke.color);
  y += 45.0f + 20.0f;
  const char* text = "Converting image to PDF while you wait...";
  const auto f = theme::text_style(theme::TextStyle::Heading);
  const ImVec2 ts = theme::text_size(f.family, f.size, text);
  p.text(ImVec2(cx - ts.x * 0.5f, y), f.family, f.size, theme::visuals().noninteractive.fg_stroke.color, text);
  end_central_panel();
}

void home_screen(app::PdfViewerApp& app, FrameEnv& env) {
  auto& home = app.home;
  // 27. The activity page replaces the dashboard.
  if (home.activity_page) {
    activity_page(app, env);
    return;
  }
  // 28. Inputs: the lists are borrowed, the two texts moved out for the call and back.
  app::expire_archive_undo(app);
  const auto people = app.history().get_recent_connected_users(5);
  std::string join_code = std::move(home.join_code), room_search = std::move(home.room_search);
  const auto logo = theme::png_texture(kDashboardLogo, embedded_icon_png());
  const uint64_t wall = app.clock()->wall_millis();
  dashboard::DashboardInputs in{app.account.auth->invitations,
                                app.history().config.items,
                                people,
                                app.room.room_statuses,
                                join_code,
                                room_search,
                                app.account.auth->state.identity(),
                                std::nullopt,
                                logo ? &*logo : nullptr,
                                wall ? std::optional<uint64_t>(wall / 1000) : std::nullopt};
  if (home.archive_undo) in.archived_notice = std::pair{home.archive_undo->code, home.archive_undo->label};
  // 29.
  begin_central_panel("##home", theme::visuals().panel_fill);
  auto action = dashboard::render(in);
  end_central_panel();
  home.join_code = std::move(join_code);
  home.room_search = std::move(room_search);
  home.settings_button_rect = dashboard::settings_button_rect();
  // 30.
  if (action) app::apply_dashboard_action(app, std::move(*action));
  // 31.
  if (home.room_delete_request) {
    const bool signed_in = app.account.auth->state.identity() != nullptr;
    auto decision = dashboard::render_delete_room_confirm(home.room_delete_request->label, signed_in);
    if (decision == dashboard::DeleteRoomDecision::Delete)
      app::confirm_room_delete(app);
    else if (decision == dashboard::DeleteRoomDecision::Keep || env.gui.input.key_pressed(platform::gui::Key::Escape))
      home.room_delete_request.reset();
  }
  // 33. (32, the blank-pages dialog, follows in the prologue.)
  account_window(app, env);
}

}  // namespace client::ui
