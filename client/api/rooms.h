/*
 * Declares the requests a signed-in client makes about rooms and invitations, along with the
 * converters between JSON and the client's types. Requests take the token on each call and report
 * failure through their result, with a text as the error. The converters need no connection, so
 * they can be used on a body obtained elsewhere.
 */
#pragma once
// Room and invitation requests of the service.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/api/account.h"
#include "client/api/http.h"
#include "client/api/sent_invite.h"
#include "client/api/service_json.h"
#include "client/api/identity.h"
#include "client/history/history_item.h"

namespace client::api {

using history::RemoteRecentRoom;
using RoomList = Outcome<std::vector<RemoteRecentRoom>>;

// Given for a 404 on any request that returns a RoomList.
inline constexpr const char* kRoomSyncOutOfDate = "This server is out of date and does not sync rooms yet.";
// Returned without contacting the service when room_code_segment refuses the code.
inline constexpr const char* kInvalidRoomCode = "That room code is not valid.";

RoomList fetch_recent_rooms(const std::string& token);
RoomList push_recent_room(const std::string& token, const RemoteRecentRoom& room);
// Each room is written by recent_room_sync_body, so a field added there goes out with every sync
// but not with push_recent_room, which builds its own body.
RoomList sync_recent_rooms(const std::string& token, const std::vector<RemoteRecentRoom>& rooms);
RoomList archive_recent_room(const std::string& token, const std::string& code);
RoomList unarchive_recent_room(const std::string& token, const std::string& code);
RoomList delete_room(const std::string& token, const std::string& code);

JsonBody recent_room_sync_body(const RemoteRecentRoom& room);
RoomList recent_rooms_from_response(const HttpResponse& answer);
// None when the element has no usable room code; the list reader then skips it.
std::optional<RemoteRecentRoom> recent_room_from_json(const detail::Json& element);

Outcome<std::vector<auth::PendingInvitation>> fetch_invitations(const std::string& token);
Outcome<std::string> accept_invitation(const std::string& token, int64_t id);
std::optional<auth::PendingInvitation> invitation_from_json(const detail::Json& element);
// The answer's "invitations" array, elements that are no invitation skipped; empty without one.
std::vector<auth::PendingInvitation> invitations_in(const detail::Json& answer);
Done decline_invitation(const std::string& token, int64_t id);

// On success holds the invited user's name. The error text is either the service's message or a
// fixed sentence.
Outcome<std::string> invite_user(const std::string& token, const std::string& code,
                                 const std::optional<std::string>& room_name, const std::string& username,
                                 bool read_only);
std::optional<SentInvite> sent_invite_from_json(const detail::Json& element);
Outcome<std::vector<SentInvite>> fetch_room_invitations(const std::string& token, const std::string& code);
Done revoke_invitation(const std::string& token, int64_t id);
Done set_room_access(const std::string& token, const std::string& code, bool invite_only, bool read_only_code,
                     const std::optional<std::string>& room_name);

// A room code as one path segment; none for codes that would name another path ("", ".", "..").
std::optional<std::string> room_code_segment(std::string_view code);

}  // namespace client::api
