#pragma once
// The share-room window's flags, the access switches and invitees of a room being made, and what
// the window shows of the room's invitations.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/api/sent_invite.h"
#include "client/app/room_share_state.h"

namespace client::app {

struct ShareWindowState {
  bool room_window_open = false;
  bool room_window_live = true;
  bool code_sharing_enabled = true;
  bool code_read_only = false;
  std::vector<std::string> pending_invitees;
  std::vector<std::string> pending_read_only_invitees;
  ui::room_share::RoomShareState form;
  std::vector<api::SentInvite> sent_invitations;  // the room's, as last fetched
  // Results of sent batches not yet shown as the message line, oldest first.
  std::vector<ui::room_share::InvitesResult> invite_results;
};

}  // namespace client::app
