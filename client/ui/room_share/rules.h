#pragma once
// The share-room window's rules without drawing: invite names, the batch sentence, the rows of
// sent invitations, the roster and the predicates of the window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/api/sent_invite.h"
#include "client/app/room_share_state.h"

namespace client::ui::room_share {

// User names in typed text: split at spaces, commas, semicolons and White_Space code points;
// trimmed; leading at signs dropped; ASCII lower-cased; the first of each kept, in order.
std::vector<std::string> parse_invite_input(std::string_view text);
// The editors: the typed names, then the ticked collaborators, once each.
std::vector<std::string> pending_invitees(const RoomShareState& state);
std::vector<std::string> pending_read_only_invitees(const RoomShareState& state);
// The result line of one batch of invitations.
std::string invite_summary(uint64_t invited, const std::vector<std::pair<std::string, std::string>>& failures);
// "… joined", "… declined" or "… — invited"; `summary_into` writes it over `out`.
std::string summary(const api::SentInvite& invite);
void summary_into(const api::SentInvite& invite, std::string& out);
bool is_revocable(const api::SentInvite& invite);

// The names to show for the people present: the local user once, as its local name; the others
// trimmed, without blanks and without repeats ignoring ASCII case.
std::vector<std::string> live_roster(const std::vector<std::string>& names, const std::string& local_name,
                                     const std::optional<std::string>& account_user_name);
// The same over `out`, whose strings are reused.
void live_roster_into(const std::vector<std::string>& names, const std::string& local_name,
                      const std::optional<std::string>& account_user_name, std::vector<std::string>& out);

bool can_complete_share(const RoomShareState& state);
bool can_show_room_code(const std::optional<std::string>& room_code, bool is_host, bool code_shared);
bool can_request_present(const std::optional<std::string>& active_presenter, const std::string& local_name);
bool offers_set_presenter(bool is_host, bool is_local, bool is_presenter);

}  // namespace client::ui::room_share
