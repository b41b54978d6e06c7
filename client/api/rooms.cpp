/*
 * Sends room and invitation requests to the service and turns the answers into typed results. Each
 * request goes through call, which joins the path to the base address and passes the token along.
 * The recent-room requests then share rooms_call, so fetching, pushing, syncing, archiving and
 * deleting end in one reading of a "rooms" list. The invitation and access requests read their
 * answers themselves, since their bodies and error texts differ. A room code that goes into a path
 * is first passed through room_code_segment, and a refused code fails before anything is sent. No
 * state is kept between calls.
 */
#include "client/api/rooms.h"

namespace client::api {

using namespace detail;

namespace {

constexpr const char* kReachService = "Could not reach the service: ";

// Redirects count as failures too: 299 passes, 304 does not.
bool ok(long status) { return status >= 200 && status <= 299; }

shared::Result<HttpResponse> call(std::string method, const std::string& path, const std::string& token,
                                  std::optional<std::string> body) {
  return request(HttpRequest{std::move(method), auth_base_url() + path, token, std::move(body)});
}

RoomList rooms_call(std::string method, const std::string& path, const std::string& token,
                    std::optional<std::string> body) {
  auto res = call(std::move(method), path, token, std::move(body));
  // Only a request that got no answer ends here. An HTTP error status still arrives as a response
  // and is judged by recent_rooms_from_response.
  if (!res) return shared::fail(res.error());
  return recent_rooms_from_response(*res);
}

RoomList rooms_call_on(const std::string& method, const std::string& before, const std::string& code,
                       const std::string& after, const std::string& token) {
  // The code stands between two fixed path parts: "/api/rooms/recent/", AB12 and "/archive" give
  // /api/rooms/recent/AB12/archive. The encoded segment must be used here, not the raw code, or a
  // slash in a code would split the path.
  auto seg = room_code_segment(code);
  if (!seg) return shared::fail(kInvalidRoomCode);
  return rooms_call(method, before + *seg + after, token, std::nullopt);
}

}  // namespace

std::optional<std::string> room_code_segment(std::string_view code) {
  // Dots are unreserved characters in a URL, so percent encoding alone would not stop "." or ".."
  // from being resolved as path steps.
  if (code.empty() || code == "." || code == "..") return std::nullopt;
  return percent_encode(code);
}

JsonBody recent_room_sync_body(const RemoteRecentRoom& room) {
  return JsonBody()
      .str("room_code", room.room_code)
      .str("joined_as", room.joined_as)
      .opt_str("room_name", room.room_name)
      .boolean("host", room.hosted)
      .boolean("archived", room.archived)
      .integer("last_joined_ms", room.last_joined_ms);
}

// Only a non-empty room_code is required. Other fields that are missing or of the wrong type fall
// back to defaults, so one odd field does not lose the room.
std::optional<RemoteRecentRoom> recent_room_from_json(const Json& e) {
  auto code = get_str(e, "room_code");
  if (!code || code->empty()) return std::nullopt;
  RemoteRecentRoom r;
  r.room_code = *code;
  r.joined_as = get_str(e, "joined_as").value_or("");
  // A name of nothing but white space is treated as no name. Any other name is kept as received,
  // outer spaces included.
  if (auto n = get_str(e, "room_name"); n && !only_space(*n)) r.room_name = *n;
  r.hosted = get_bool(e, "hosted").value_or(false);
  r.last_joined_ms = get_i64(e, "last_joined_ms").value_or(0);
  r.archived = get_bool(e, "archived").value_or(false);
  // Using find on e is fine at this point: get_str found a code above, which it does only for an
  // object.
  if (auto it = e.find("members"); it != e.end() && it->is_array()) {
    for (const auto& m : *it) {
      if (!m.is_string()) continue;
      // Members are trimmed and blank ones dropped, so [" Ann ", "", 7] yields just "Ann". Order
      // and duplicates are kept.
      std::string t = trim(m.get<std::string>());
      if (!t.empty()) r.members.push_back(std::move(t));
    }
  }
  return r;
}

RoomList recent_rooms_from_response(const HttpResponse& answer) {
  // Must come before the general status check, which would otherwise turn a 404 into a plain "HTTP
  // 404" text.
  if (answer.status == 404) return shared::fail(kRoomSyncOutOfDate);
  if (!ok(answer.status)) return shared::fail("recent rooms: HTTP " + status_text(answer.status));
  auto j = parse(answer.body);
  if (!j) return shared::fail(j.error());
  // From here on the result is a success. A valid JSON answer without a "rooms" array gives an
  // empty list, and elements that are not objects or have no code are skipped, so callers cannot
  // tell those cases from a list with no rooms.
  std::vector<RemoteRecentRoom> out;
  if (j->is_object()) {
    if (auto it = j->find("rooms"); it != j->end() && it->is_array())
      for (const auto& e : *it)
        if (e.is_object())
          if (auto r = recent_room_from_json(e)) out.push_back(std::move(*r));
  }
  return out;
}

RoomList fetch_recent_rooms(const std::string& token) { return rooms_call("GET", "/api/rooms/recent", token, std::nullopt); }

// Sends a single room without its archived flag and last_joined_ms, which only the sync body
// carries.
RoomList push_recent_room(const std::string& token, const RemoteRecentRoom& room) {
  auto body = JsonBody()
                  .str("room_code", room.room_code)
                  .str("joined_as", room.joined_as)
                  .opt_str("room_name", room.room_name)
                  .boolean("host", room.hosted)
                  .text();
  return rooms_call("POST", "/api/rooms/recent", token, body);
}

// Puts the whole list into one request. An empty list is still sent, and the answer's list comes
// back in the result.
RoomList sync_recent_rooms(const std::string& token, const std::vector<RemoteRecentRoom>& rooms) {
  std::vector<JsonBody> items;
  for (const auto& r : rooms) items.push_back(recent_room_sync_body(r));
  return rooms_call("POST", "/api/rooms/recent/sync", token, JsonBody().array("rooms", items).text());
}

RoomList archive_recent_room(const std::string& token, const std::string& code) {
  return rooms_call_on("POST", "/api/rooms/recent/", code, "/archive", token);
}
RoomList unarchive_recent_room(const std::string& token, const std::string& code) {
  return rooms_call_on("POST", "/api/rooms/recent/", code, "/unarchive", token);
}
// The path has no "recent" part and nothing after the code, so unlike archiving this addresses the
// room itself.
RoomList delete_room(const std::string& token, const std::string& code) {
  return rooms_call_on("DELETE", "/api/rooms/", code, "", token);
}

// Needs an id and a room code. An element that is not an object fails both lookups, which is why
// invitations_in passes elements on without checking their type.
std::optional<auth::PendingInvitation> invitation_from_json(const Json& e) {
  auto id = get_i64(e, "id");
  auto code = get_str(e, "room_code");
  if (!id || !code) return std::nullopt;
  auth::PendingInvitation p;
  p.id = *id;
  p.room_code = *code;
  if (auto n = get_str(e, "room_name"); n && !n->empty()) p.room_name = *n;
  // The sender's name is optional in the answer; this fallback keeps the field filled for display.
  p.from = get_str(e, "from").value_or("Someone");
  return p;
}

std::optional<SentInvite> sent_invite_from_json(const Json& e) {
  auto id = get_i64(e, "id");
  auto user = get_str(e, "username");
  auto status = get_str(e, "status");
  // All three fields are required here, with no fallbacks. The status stays the service's own text
  // and is not checked against known values.
  if (!id || !user || !status) return std::nullopt;
  return SentInvite{*id, *user, *status};
}

Outcome<std::vector<auth::PendingInvitation>> fetch_invitations(const std::string& token) {
  auto res = call("GET", "/api/invitations", token, std::nullopt);
  if (!res) return shared::fail(res.error());
  // The status is checked before parsing, so an error page that is not JSON is reported by its
  // HTTP number and not as a parse error.
  if (!ok(res->status)) return shared::fail("invitations: HTTP " + status_text(res->status));
  auto j = parse(res->body);
  if (!j) return shared::fail(j.error());
  return invitations_in(*j);
}

std::vector<auth::PendingInvitation> invitations_in(const detail::Json& answer) {
  std::vector<auth::PendingInvitation> out;
  if (answer.is_object())
    if (auto it = answer.find("invitations"); it != answer.end() && it->is_array())
      for (const auto& e : *it)
        if (auto p = invitation_from_json(e)) out.push_back(std::move(*p));
  return out;
}

// Returns the room code named in the answer. A refused status and an answer without a code give
// the same message, while connection and parse failures keep their own text.
Outcome<std::string> accept_invitation(const std::string& token, int64_t id) {
  auto res = call("POST", "/api/invitations/" + std::to_string(id) + "/accept", token, std::nullopt);
  if (!res) return shared::fail(res.error());
  if (!ok(res->status)) return shared::fail("That invitation is no longer available.");
  auto j = parse(res->body);
  if (!j) return shared::fail(j.error());
  auto code = get_str(*j, "room_code");
  if (!code) return shared::fail("That invitation is no longer available.");
  return *code;
}

Done decline_invitation(const std::string& token, int64_t id) {
  auto res = call("POST", "/api/invitations/" + std::to_string(id) + "/decline", token, std::nullopt);
  if (!res) return shared::fail(res.error());
  return shared::Ok{};
}

Outcome<std::string> invite_user(const std::string& token, const std::string& code,
                                 const std::optional<std::string>& room_name, const std::string& username,
                                 bool read_only) {
  auto seg = room_code_segment(code);
  if (!seg) return shared::fail(kInvalidRoomCode);
  auto body = JsonBody().str("username", username).opt_str("room_name", room_name).boolean("read_only", read_only).text();
  auto res = call("POST", "/api/rooms/" + *seg + "/invite", token, body);
  // The prefix separates a failed connection from a refusal by the service, whose message is shown
  // as it came.
  if (!res) return shared::fail(kReachService + res.error());
  // Parsed before the status check because both outcomes read from it: "message" on failure,
  // "invited" on success. A body that is not JSON becomes an empty object, so a 500 with an HTML
  // page still gives the fixed text below.
  Json j = parse_or_empty(res->body);
  if (!ok(res->status)) return shared::fail(get_str(j, "message").value_or("Could not send that invitation."));
  // Prefers the name the service reports and falls back to the one asked for, so a success always
  // names someone to show.
  return get_str(j, "invited").value_or(username);
}

Outcome<std::vector<SentInvite>> fetch_room_invitations(const std::string& token, const std::string& code) {
  auto seg = room_code_segment(code);
  if (!seg) return shared::fail(kInvalidRoomCode);
  auto res = call("GET", "/api/rooms/" + *seg + "/invitations", token, std::nullopt);
  if (!res) return shared::fail(res.error());
  auto j = parse(res->body);
  if (!j) return shared::fail(j.error());
  if (!j->is_object()) return shared::fail("Malformed response from server.");
  auto it = j->find("invitations");
  // Stricter than invitations_in: a missing array is an error here, so an empty result means the
  // array held no readable invitation.
  if (it == j->end() || !it->is_array()) return shared::fail("Malformed response from server.");
  std::vector<SentInvite> out;
  for (const auto& e : *it)
    if (auto s = sent_invite_from_json(e)) out.push_back(std::move(*s));
  return out;
}

Done revoke_invitation(const std::string& token, int64_t id) {
  auto res = call("POST", "/api/invitations/" + std::to_string(id) + "/revoke", token, std::nullopt);
  if (!res) return shared::fail(res.error());
  return shared::Ok{};
}

// Both flags go out with every call, so a caller that changes one must also pass the value wanted
// for the other.
Done set_room_access(const std::string& token, const std::string& code, bool invite_only, bool read_only_code,
                     const std::optional<std::string>& room_name) {
  auto seg = room_code_segment(code);
  if (!seg) return shared::fail(kInvalidRoomCode);
  auto body = JsonBody()
                  .boolean("invite_only", invite_only)
                  .boolean("read_only_code", read_only_code)
                  .opt_str("room_name", room_name)
                  .text();
  auto res = call("POST", "/api/rooms/" + *seg + "/access", token, body);
  if (!res) return shared::fail(kReachService + res.error());
  if (!ok(res->status))
    return shared::fail(get_str(parse_or_empty(res->body), "message").value_or("Could not set who may join this room."));
  return shared::Ok{};
}

}  // namespace client::api
