#pragma once
// The share-room window's switches and pending invitees.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/api/sent_invite.h"

namespace client::app {

struct ShareWindowState {
  bool room_window_open = false;
  bool room_window_live = true;
  bool code_sharing_enabled = true;
  bool code_read_only = false;
  std::vector<std::string> pending_invitees;
  std::vector<std::string> pending_read_only_invitees;
  std::string room_name_input;  // the share form's room name
  std::optional<std::pair<std::string, bool>> message;  // text, is an error
  std::vector<api::SentInvite> sent_invitations;     // the room's, as last fetched
};

}  // namespace client::app
