/*
 * Draws the account page anew each frame and reports at most one action, which the caller carries
 * out. What must last between frames, the open confirmation and the typed text, lives in the
 * caller's SettingsState. Deletion takes two stages: the first button only opens the confirmation,
 * and the second works only while the typed text matches the account's email and no request is
 * running.
 */
#include "client/ui/account_page.h"

#include <imgui.h>

#include <algorithm>

#include "client/history/text_rules.h"
#include "client/theme/controls.h"
#include "client/theme/icons.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"

namespace client::ui::settings {

namespace th = client::theme;
using platform::gui::Family;

namespace {

constexpr th::Color kWarn = th::rgb(0xD66A54);
constexpr th::Color kGreen = th::rgb(0xA7C878);
constexpr th::ButtonSkin kSignOut{th::rgb(0x141110), th::rgb(0xF2DDB8), th::rgb(0x5A4A38), 13, false};
constexpr th::ButtonSkin kDelete{th::rgb(0x141110), kWarn, th::rgb(0x2E2721), 14, false};

// The part of the label after "##" is not shown but keeps the control's id distinct, as is usual
// in ImGui.
bool muted_link(const char* label, float size) {
  th::Button b = th::link_button(label);
  b.text_size = size;
  b.text_color = th::MUTED;
  return th::add(b).clicked;
}

}  // namespace

bool delete_confirmation_matches(std::string_view typed, std::string_view email) {
  const std::string_view a = history::trim_white_space(typed), b = history::trim_white_space(email);
  // Checking one side for empty is enough, since an equal email is then not empty either. A blank
  // email can thus never be confirmed by a blank field.
  return !a.empty() && history::ascii_iequal(a, b);
}

std::optional<SettingsAction> render(const SettingsInputs& in, app::SettingsState& state) {
  std::optional<SettingsAction> out;
  th::Region page(std::min(360.0f, std::max(0.0f, th::available_width())));
  th::eyebrow("ACCOUNT");
  th::add_space(8);
  th::label(in.identity.email, 15, th::IVORY);
  th::label("@" + in.identity.roster_name(), 13, th::MUTED);
  th::add_space(12);
  th::string_divider();
  th::add_space(12);
  if (in.notice) {
    th::add_space(8);
    // The notice's flag picks the colour: warning for an error, green otherwise.
    th::label(in.notice->first, 12, in.notice->second ? kWarn : kGreen);
  }
  th::add_space(12);
  th::string_divider();
  th::add_space(12);
  th::control_row(34, [&] {
    th::Button sign_out = th::chip("Sign out##account_sign_out", kSignOut);
    sign_out.min_size.y = 34;
    if (th::add(sign_out).clicked) out = SettingsAction::SignOut;
    // Pushes Close to the right by leaving 60 for it plus one item spacing. With 250 left and a
    // spacing of 8 the gap is 182; in a narrow window it stops at 0.
    th::add_space(std::max(0.0f, th::available_width() - 60 - th::spacing().item_spacing.x));
    if (muted_link("Close##account_close", 14)) out = SettingsAction::Close;
  });
  th::add_space(12);
  if (!state.confirming) {
    // Only changes the state; the branch is already chosen, so the confirmation appears on the
    // next frame.
    if (th::add(th::chip("Delete account##account_delete", kDelete)).clicked) state.confirming = true;
  } else {
    th::label("This erases your account and everything on it, permanently. Rooms you own stay open for the people "
              "in them.",
              15, th::MUTED);
    th::add_space(4);
    th::label("Type " + in.identity.email + " to confirm", 12, th::MUTED);
    th::add_space(4);
    th::TextEdit e;
    e.id = "##account_delete_confirm";
    // The field edits the state's string in place, so the text must outlive this call. It is drawn
    // before the button, whose match test reads the same string.
    e.text = &state.typed;
    th::field_inner(e, std::min(th::available_width(), 320.0f), 12);
    th::add_space(4);
    th::control_row(34, [&] {
      const bool enabled = !in.busy && delete_confirmation_matches(state.typed, in.identity.email);
      if (th::add(th::chip("Delete account##account_delete_confirmed", kDelete), enabled).clicked)
        out = SettingsAction::DeleteAccount;
      th::add_space(8);
      if (muted_link("Keep my account##account_keep", 14)) state.reset();
    });
  }
  page.end();
  return out;
}

}  // namespace client::ui::settings
