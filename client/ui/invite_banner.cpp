/*
 * Shows the account's banner invitation in a window pinned to the top-right corner and turns a
 * click into account state. The invitation is first checked against the controller's list and
 * dropped if it is gone. Buttons only record a choice during layout; after the window is closed,
 * the choice becomes the invitation answer and the banner is cleared.
 */
#include "client/ui/invite_banner.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "client/auth/auth_controller.h"
#include "client/history/text_rules.h"
#include "client/theme/controls.h"
#include "client/theme/layout.h"

namespace client::ui {

namespace th = client::theme;
using platform::gui::Family;

void render_invite_banner(app::PdfViewerApp& app) {
  auto& acc = app.account;
  if (!acc.banner_invitation) return;
  const auto inv = *acc.banner_invitation;
  const auto& listed = acc.auth->invitations;
  // Matched by id, so an invitation that has left the list takes its banner away without an
  // answer.
  if (std::none_of(listed.begin(), listed.end(), [&](const auto& i) { return i.id == inv.id; })) {
    acc.banner_invitation.reset();
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 16, vp->Pos.y + 16), ImGuiCond_Always, ImVec2(1, 0));
  th::FrameStyle frame;
  frame.inner = th::Margin{16, 16, 12, 12};
  frame.radius = 20;
  frame.fill = th::rgb(0x1A1613);
  frame.stroke = th::Stroke{1, th::from_premultiplied(79, 63, 14, 30)};
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse;
  // One value for the frame, acted on only after end_framed_window, so no account state changes
  // while the window is being built.
  enum class Choice { None, Join, Dismiss, Hide } choice = Choice::None;
  if (th::begin_framed_window("invitation_banner", nullptr, frame, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    th::Region body(320);
    // A missing room name and one of white space alone both end up empty and choose the sentence
    // without a room.
    const std::string room = inv.room_name ? std::string(history::trim_white_space(*inv.room_name)) : std::string();
    const std::string line = room.empty() ? inv.from + " invited you to join a room"
                                          : inv.from + " invited you to join room " + room;
    th::label(line, 14, th::IVORY, Family::Proportional, true);
    th::add_space(8);
    th::control_row(32, [&] {
      if (th::add(th::skinned("Join##banner_join", th::ButtonSkin{th::BRASS, th::INK, th::EDGE, 16, true})).clicked)
        choice = Choice::Join;
      th::add_space(8);
      th::Button dismiss;
      dismiss.label = "Dismiss##banner_dismiss";
      dismiss.text_size = 13;
      dismiss.text_color = th::MUTED;
      dismiss.frame = false;
      if (th::add(dismiss).clicked) choice = Choice::Dismiss;
      th::add_space(8);
      const th::Response close = th::icon_button_sized(th::icon_close, th::MUTED, 22, "##banner_close");
      if (close.hovered) ImGui::SetTooltip("%s", "Hide this. The invitation stays on your dashboard.");
      if (close.clicked) choice = Choice::Hide;
    });
    body.end();
  }
  th::end_framed_window();
  if (choice == Choice::None) return;
  // Join stores true and Dismiss false with the invitation's id. Hide stores no answer, so the
  // invitation itself is left unanswered.
  if (choice != Choice::Hide) acc.invitation_answer = app::InvitationAnswer{choice == Choice::Join, inv.id};
  acc.banner_invitation.reset();
}

}  // namespace client::ui
