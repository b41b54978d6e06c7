#pragma once
// The account side of the application object that the shell keeps itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <memory>
#include <set>

#include "client/auth/room_intent.h"
#include "client/credentials/credential_store.h"

namespace client::app {

struct AccountState {
  std::unique_ptr<credentials::CredentialStore> credential_store;
  // TODO: the account controller (`auth`, client/auth) once the shell's prologue drives it.
  std::optional<auth::RoomIntent> pending_room_intent;
  std::set<uint64_t> announced_invitation_ids;
  bool invitations_primed = false;
  size_t activity_shown = 20;  // entries the activity page shows
};

}  // namespace client::app
