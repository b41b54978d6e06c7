#pragma once
// The share-room window's content: the share form before a room exists, the room view inside
// one. It draws one frame and returns what the user did; the shell carries it out.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/api/sent_invite.h"
#include "client/app/room_share_state.h"

namespace client::ui::room_share {

struct RoomShareView {
  std::optional<std::string> room_code;
  std::optional<std::string> account_user_name;
  std::optional<std::string> active_presenter;
  std::vector<std::string> connected_users;
  std::string local_name;
  std::vector<std::string> recent_collaborators;
  const std::vector<api::SentInvite>* sent_invitations = nullptr;
  const std::deque<std::pair<std::string, std::string>>* presenter_requests = nullptr;  // id, name; oldest first
  bool room_view = false;
  bool is_host = false;
  bool following = false;
  bool can_invite = false;
  bool code_shared = true;
  bool presence_known = true;  // false while the room's connection is down
};

namespace act {
struct Share {
  std::string room_name;
  std::vector<std::string> editors, read_only;
  bool code_sharing = true, read_only_code = false;
};
struct Invite {
  std::vector<std::string> editors, read_only;
};
struct Revoke {
  int64_t id = 0;
};
struct CopyCode {};
struct SetPresenter {
  std::string user;
};
struct StopPresenting {};
struct ToggleFollow {};
struct ApprovePresenter {
  std::string from_user_id, from_username;
};
struct DenyPresenter {
  size_t index = 0;
};
struct AskToPresent {};
struct CloseWindow {};
}  // namespace act

using RoomShareAction = std::variant<act::Share, act::Invite, act::Revoke, act::CopyCode, act::SetPresenter,
                                     act::StopPresenting, act::ToggleFollow, act::ApprovePresenter,
                                     act::DenyPresenter, act::AskToPresent, act::CloseWindow>;

// One frame of the content in the current window, at most 360 points wide.
std::optional<RoomShareAction> render(const RoomShareView& view, RoomShareState& state);

// The room code as a QR image: byte mode, level M, the smallest version; 4 pixels a module and a
// quiet zone of 2 modules. Empty when it cannot be encoded.
struct QrImage {
  uint32_t side = 0;  // pixels
  std::vector<uint8_t> rgba;
};
QrImage qr_image(const std::string& code);

}  // namespace client::ui::room_share
