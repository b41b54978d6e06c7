#pragma once
// The account page of the account window: who is signed in, sign out, close, and the account
// deletion behind a typed confirmation.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/app/home_state.h"
#include "client/api/identity.h"

namespace client::ui::settings {

using app::SettingsAction;

struct SettingsInputs {
  const auth::Identity& identity;
  const std::optional<std::pair<std::string, bool>>& notice;  // text, is an error
  bool busy = false;
};

std::optional<SettingsAction> render(const SettingsInputs& in, app::SettingsState& state);

// Both trimmed, not empty, equal with ASCII letters compared without case.
bool delete_confirmation_matches(std::string_view typed, std::string_view email);

}  // namespace client::ui::settings
