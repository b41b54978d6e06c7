#pragma once
// The account side of the application object: the controller, the stored session and the
// account windows' flags.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "client/api/identity.h"
#include "client/app/room_intent.h"
#include "client/app/sign_in_state.h"
#include "client/credentials/credential_store.h"

namespace client::auth {
class AuthController;
}

namespace client::app {

// A banner or dashboard answer to an invitation, carried out in the next frame.
struct InvitationAnswer {
  bool accept = false;
  int64_t id = 0;
  bool operator==(const InvitationAnswer&) const = default;
};

struct AccountState {
  // Made by the object's assembly, defined by the auth feature; shared_ptr binds its deleter
  // where it is made, so the object never needs the type.
  std::shared_ptr<auth::AuthController> auth;
  std::unique_ptr<credentials::CredentialStore> credential_store;
  std::optional<auth::RoomIntent> pending_room_intent;
  bool sign_in_open = false;       // the sign-in prompt
  auth::EmailFormState sign_in_form;
  bool sign_out_requested = false;  // performed by the next frame's prologue
  bool bootstrapped = false;        // the stored session was looked at once
  std::set<uint64_t> announced_invitation_ids;
  bool invitations_primed = false;
  std::optional<auth::PendingInvitation> banner_invitation;
  std::optional<InvitationAnswer> invitation_answer;
};

}  // namespace client::app
