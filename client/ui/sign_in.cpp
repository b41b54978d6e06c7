// The sign-in modal and the invitation cards. Every user text (addresses, names, service
// sentences) is drawn as plain text, never as a label that could carry an id.
#include "client/ui/sign_in.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/ui/keys.h"
#include "client/history/text_rules.h"
#include "shared/signup/signup_rules.h"

namespace client::ui::onboarding {

namespace th = client::theme;
namespace rules = shared::signup_rules;
using auth::AuthState;
using auth::SignInChoice;
using platform::gui::Key;

namespace {

constexpr float kContentWidth = 420 - 48;
constexpr float kFieldWidth = 320;
constexpr th::Color kTitle = th::rgb(0xF2DDB8);
constexpr th::Color kLight = th::rgb(0xEDE4D6);
constexpr th::Color kMuted = th::rgb(0x968E84);
constexpr th::Color kGold = th::rgb(0xD2A05C);
constexpr th::Color kRed = th::rgb(0xD66A54);

void space(float n) { th::add_space(n); }
void muted(std::string_view text, float size) { th::label(text, size, kMuted); }
void error_line(std::string_view text) { th::label(text, 13, kRed); }

// A sentence from the service: at most 240 high, scrolling beyond that, so a long one (an HTML
// error page from a proxy, say) cannot push the buttons off the screen.
constexpr float kServerTextMax = 240;
// Measures the text wrapped at the available width, in the size error_line draws with, and opens a
// scrolling child only when it is taller than the limit. The id names that child, so each caller
// passes its own.
void server_error_line(const char* id, std::string_view text) {
  // ImGui takes a wrap width of zero as no wrapping, which would measure a long text as a single
  // line; the minimum of 1 prevents that.
  const float w = std::max(1.0f, th::available_width());
  ImFont* f = th::font(platform::gui::Family::Proportional, 13, text);
  const ImVec2 ts = f->CalcTextSizeA(13, FLT_MAX, w, text.data(), text.data() + text.size());
  if (ts.y <= kServerTextMax) {
    error_line(text);
    return;
  }
  // EndChild must follow BeginChild even when it returns false, so only the text depends on the
  // result.
  if (ImGui::BeginChild(id, ImVec2(w, kServerTextMax), false, ImGuiWindowFlags_NoBackground)) error_line(text);
  ImGui::EndChild();
}

bool link(std::string_view label, th::Color color = kGold) {
  th::Button b = th::link_button(label);
  b.text_color = color;
  return th::add(b).clicked;
}

// The field works on the caller's string through a pointer, so what is typed lands directly in the
// form state and is still there in the next frame.
void text_field(const char* id, std::string& text, std::string_view hint, bool password = false) {
  th::TextEdit e;
  e.id = id;
  e.text = &text;
  e.hint = th::StyledText{std::string(hint), kMuted, 15};
  e.password = password;
  th::field(e, kFieldWidth);
}

// Spaces and dashes go, letters are upper-cased, six characters stay.
void code_field(std::string& code) {
  // The clean-up runs after the field in each frame, so a pasted code is cut to its first six
  // characters only once it has been normalized.
  text_field("##sign_in_code", code, "000000");
  code = rules::normalize_verification_code(code);
  if (code.size() > 6) code.resize(6);
}

// Reports nothing until both password fields hold text, so a half-filled form shows no error. An
// empty result therefore does not mean that the passwords are acceptable, and the submit buttons
// ask signup_password_problem themselves.
std::optional<rules::PasswordProblem> password_problem(const auth::EmailFormState& f) {
  if (f.password.empty() || f.confirm_password.empty()) return std::nullopt;
  return rules::signup_password_problem(f.password, f.confirm_password);
}

// The gap belongs to the message: without a problem nothing is drawn and the layout below does not
// shift.
void problem_line(const auth::EmailFormState& f) {
  if (auto p = password_problem(f)) {
    space(4);
    error_line(rules::password_problem_text(*p));
  }
}

using Choice = std::optional<SignInChoice>;

// Each of the screen functions below draws one frame and writes to out only when the user chose
// something; a later write in the same frame replaces an earlier one.
void signing_in_screen(Choice& out) {
  th::control_row(24, [&] {
    th::spinner(18);
    space(8);
    th::label("Waiting for your browser\u2026", 15, kLight, platform::gui::Family::Proportional, false);
  });
  space(12);
  if (th::secondary("Open the link again").clicked) out = SignInChoice{SignInChoice::ReopenBrowser{}};
  space(8);
  // The part after ## is the id and is not displayed. Other screens reuse this id, which cannot
  // clash because render_sign_in draws only one screen a frame.
  if (link("Cancel##sign_in_cancel", kMuted)) out = SignInChoice{SignInChoice::Close{}};
}

void verification_screen(const AuthState::AwaitingVerification& v, auth::EmailFormState& f, Choice& out) {
  th::label("Check your email", 17, kLight);
  space(8);
  muted("We sent a six-digit code to " + v.email + ". Enter it here, or open the link in the message.", 14);
  space(16);
  code_field(f.code);
  space(16);
  // A click with an implausible code leaves out unset, so the caller sees no choice and the screen
  // stays.
  if (th::primary("Verify", ImVec2(0, 0)).clicked && rules::is_plausible_verification_code(f.code))
    out = SignInChoice{SignInChoice::VerifyEmail{v.email, f.code}};
  space(12);
  // The countdown takes the link's place: at 12 the line reads "12s", and at 0 the link comes
  // back.
  if (v.resend_in_secs > 0)
    muted("You can send it again in " + std::to_string(v.resend_in_secs) + "s", 13);
  else if (link("Send it again"))
    out = SignInChoice{SignInChoice::ResendVerification{v.email}};
  space(12);
  if (link("Cancel##sign_in_cancel", kMuted)) out = SignInChoice{SignInChoice::Close{}};
}

void reset_screen(const AuthState::AwaitingResetCode& r, auth::EmailFormState& f, Choice& out) {
  // render_sign_in picks forgot_screen by this flag, so it is cleared here; otherwise leaving the
  // reset would lead back to the request for a code instead of the log-in form.
  f.forgot = false;
  muted("Enter the 6-digit code sent to " + r.email + " and your new password.", 14);
  space(16);
  code_field(f.code);
  space(8);
  // The new password uses the same form fields as logging in and signing up, which lets
  // problem_line and the password rule work on it unchanged.
  text_field("##sign_in_new_password", f.password, "New password", true);
  space(8);
  text_field("##sign_in_new_confirm", f.confirm_password, "Confirm new password", true);
  problem_line(f);
  space(16);
  // While a reset is under way the spinner replaces the button, so it cannot be submitted twice.
  // Otherwise a click counts only if the code is plausible and the password rule finds no problem.
  if (r.submitting) {
    th::spinner(24);
  } else if (th::primary("Reset Password", ImVec2(0, 0)).clicked && rules::is_plausible_reset_code(f.code) &&
             !rules::signup_password_problem(f.password, f.confirm_password)) {
    out = SignInChoice{SignInChoice::ResetPassword{r.email, f.code, f.password, f.confirm_password}};
  }
  if (r.error) {
    space(12);
    server_error_line("##sign_in_reset_error", *r.error);
  }
  space(12);
  if (r.resend_in_secs > 0)
    muted("Resend code in " + std::to_string(r.resend_in_secs) + "s", 13);
  else if (link("Send it again"))
    out = SignInChoice{SignInChoice::ResendResetCode{r.email}};
  space(12);
  if (link("< Back to Log In", kMuted)) out = SignInChoice{SignInChoice::BackToLogIn{}};
}

// Draws something only in the Failed state. That state has no screen of its own: it falls through
// to the forgot or the log-in form, and both call this.
void failure_line(const AuthState& state) {
  if (auto* f = std::get_if<AuthState::Failed>(&state.value)) {
    space(12);
    server_error_line("##sign_in_failure", f->text);
  }
}

void forgot_screen(const AuthState& state, auth::EmailFormState& f, Choice& out) {
  muted("Enter your email to receive recovery instructions.", 14);
  space(16);
  text_field("##sign_in_email", f.email, "Email");
  space(16);
  if (th::primary("Send Recovery Code", ImVec2(0, 0)).clicked) {
    // An own copy, made before forget_secrets changes the form. An address of nothing but white
    // space ends up empty and sends nothing.
    std::string trimmed(history::trim_white_space(f.email));
    if (!trimmed.empty()) {
      f.forget_secrets();
      out = SignInChoice{SignInChoice::SendResetCode{std::move(trimmed)}};
    }
  }
  failure_line(state);
  space(12);
  if (link("< Back to Log In", kMuted)) out = SignInChoice{SignInChoice::BackToLogIn{}};
}

// One form serves logging in and signing up, chosen by f.sign_up. Both modes edit the same e-mail
// and password strings, so what was typed survives a switch; the username and the confirmation are
// shown only for signing up.
void form_screen(const AuthState& state, auth::EmailFormState& f, const auth::Providers& providers, Choice& out) {
  text_field("##sign_in_email", f.email, f.sign_up ? "Email" : "Email or Username");
  space(8);
  if (f.sign_up) {
    text_field("##sign_in_username", f.username, "Username");
    space(8);
  }
  text_field("##sign_in_password", f.password, "Password", true);
  if (!f.sign_up) {
    space(4);
    if (link("Forgot password?")) {
      // The flag brings up forgot_screen from the next frame on; the rest of this form is still
      // drawn in the current one.
      f.forgot = true;
      f.password.clear();
      out = SignInChoice{SignInChoice::ForgotPassword{}};
    }
  } else {
    space(8);
    text_field("##sign_in_confirm", f.confirm_password, "Confirm password", true);
    problem_line(f);
  }
  space(16);
  if (th::primary(f.sign_up ? "Sign Up" : "Log In", ImVec2(0, 0)).clicked) {
    // Logging in passes on what was typed without a check here, while signing up is held back
    // until the password rule finds no problem.
    if (!f.sign_up)
      out = SignInChoice{SignInChoice::EmailSignIn{f.email, f.password}};
    else if (!rules::signup_password_problem(f.password, f.confirm_password))
      out = SignInChoice{SignInChoice::EmailSignUp{f.email, f.username, f.password, f.confirm_password}};
  }
  space(12);
  // The title and the fields above are already drawn, so the other mode shows from the next frame.
  if (link(f.sign_up ? "Already have an account? Log In" : "Don't have an account? Sign Up")) f.sign_up = !f.sign_up;
  space(12);
  th::rule();
  space(12);
  // The gap is added only when both provider buttons are drawn.
  if (providers.google) {
    if (th::provider_button(nullptr, "Continue with Google", th::SKIN_SECONDARY).clicked)
      out = SignInChoice{SignInChoice::Google{}};
    if (providers.apple_web) space(8);
  }
  if (providers.apple_web) {
    // The button gets a pointer into this optional, so it has to outlive the call; without a logo
    // the pointer is null.
    auto logo = th::apple_logo();
    if (th::provider_button(logo ? &*logo : nullptr, "Sign in with Apple", th::SKIN_SECONDARY).clicked)
      out = SignInChoice{SignInChoice::Apple{}};
  }
  failure_line(state);
  space(12);
  th::rule();
  space(16);
  if (link("Cancel##sign_in_cancel", kMuted)) out = SignInChoice{SignInChoice::Close{}};
}

// The order matters: the reset state wins over the form's flags, and sign_up wins over forgot,
// just as render_sign_in chooses its screen.
std::string_view title_for(const AuthState& state, const auth::EmailFormState& f) {
  if (state.is<AuthState::AwaitingResetCode>()) return "Reset Your Password";
  if (f.sign_up) return "Create an account";
  if (f.forgot) return "Forgot your password?";
  return "Sign in to collaborate";
}

}  // namespace

// Draws the modal for one frame and returns at most one choice. What is typed stays in form, which
// the caller keeps between frames.
std::optional<SignInChoice> render_sign_in(FrameEnv& env, const AuthState& state, auth::EmailFormState& form,
                                           const auth::Providers& providers) {
  th::shield("sign_in_shield");
  Choice out;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoScrollbar;
  if (th::begin_framed_window("sign_in", nullptr, th::modal_frame(), flags)) {
    // Done in every frame, so a window that was raised in the meantime cannot cover the modal.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    th::Region content(kContentWidth);
    // An item without height but 372 wide holds the automatically sized window at one width,
    // whichever screen is shown.
    ImGui::Dummy(ImVec2(kContentWidth, 0));
    space(8);
    th::label(title_for(state, form), 22, kTitle);
    space(8);
    muted("Local editing stays free forever. Sign in only to share a document or join someone else's room.", 14);
    space(24);
    // The service's state is asked first and the form's flags only after it, so a pending code or
    // a browser wait is shown whatever the user had been filling in.
    if (state.is_signing_in())
      signing_in_screen(out);
    else if (auto* v = std::get_if<AuthState::AwaitingVerification>(&state.value))
      verification_screen(*v, form, out);
    else if (auto* r = std::get_if<AuthState::AwaitingResetCode>(&state.value))
      reset_screen(*r, form, out);
    else if (form.forgot && !form.sign_up)
      forgot_screen(state, form, out);
    else
      form_screen(state, form, providers, out);
    space(8);
    content.end();
  }
  th::end_framed_window();
  // Tested last, so Escape replaces a button's choice made in the same frame.
  if (env.gui.input.key_pressed(Key::Escape)) out = SignInChoice{SignInChoice::Close{}};
  return out;
}

// Draws one card for each invitation and returns the pressed button with that invitation's id. An
// empty list draws nothing, not even the spacing.
std::optional<std::pair<InvitationChoice, int64_t>> render_invitations(const std::vector<auth::PendingInvitation>& list) {
  std::optional<std::pair<InvitationChoice, int64_t>> out;
  if (list.empty()) return out;
  space(4);
  const th::FrameStyle card{.inner = {16, 16, 12, 12},
                            .radius = 20,
                            .fill = th::rgb(0x1A1613),
                            .stroke = {1, th::Color{79, 63, 14, 30}}};
  for (const auto& inv : list) {
    // PushID takes an int, so the 64-bit id goes in as two halves; with the low half alone, ids 1
    // and 2^32 + 1 would share their buttons' state.
    ImGui::PushID(static_cast<int>(inv.id));
    ImGui::PushID(static_cast<int>(inv.id >> 32));
    th::framed(card, [&] {
      // The summary is laid out before the buttons, so their widths are worked out first: the text
      // at the size set below plus the padding on both sides.
      const float join_w = th::text_size(platform::gui::Family::Proportional, 13, "Join").x +
                           2 * th::spacing().button_padding.x;
      const float dismiss_w = th::text_size(platform::gui::Family::Proportional, 13, "Dismiss").x +
                              2 * th::spacing().button_padding.x;
      th::control_row(28, [&] {
        {
          // The 16 is the gap of 8 between the buttons and 8 between them and the text. With 400
          // available and buttons 40 and 60 wide the text gets 284 and the buttons 108. The inner
          // braces end the region before the buttons are placed.
          th::Region text(std::max(0.0f, th::available_width() - join_w - dismiss_w - 16));
          th::label(inv.summary(), 14, kLight);
        }
        th::push_right(dismiss_w + 8 + join_w);
        th::Button dismiss = th::plain_button("Dismiss##invitation_dismiss");
        dismiss.text_size = 13;
        dismiss.text_color = kMuted;
        if (th::add(dismiss).clicked) out = std::pair{InvitationChoice::Dismiss, inv.id};
        space(8);
        th::Button join = th::plain_button("Join##invitation_join");
        join.text_size = 13;
        join.text_color = kLight;
        if (th::add(join).clicked) out = std::pair{InvitationChoice::Join, inv.id};
      });
    });
    // Two pops, one for each half of the id.
    ImGui::PopID();
    ImGui::PopID();
    space(4);
  }
  return out;
}

}  // namespace client::ui::onboarding
