#pragma once
// The sign-in modal (log in, sign up, the e-mail code, the password reset, the browser wait) and
// the home screen's invitation cards. Both draw one frame and return what the user chose.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "client/auth/auth_controller.h"
#include "client/app/sign_in_state.h"
#include "client/ui/frame.h"

namespace client::ui::onboarding {

std::optional<auth::SignInChoice> render_sign_in(FrameEnv& env, const auth::AuthState& state, auth::EmailFormState& form,
                                                 const auth::Providers& providers);

enum class InvitationChoice { Join, Dismiss };
std::optional<std::pair<InvitationChoice, int64_t>> render_invitations(const std::vector<auth::PendingInvitation>& list);

}  // namespace client::ui::onboarding
