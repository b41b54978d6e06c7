/*
 * Defines the message types of a room connection, the variant that holds one of them, and the
 * functions that turn it into a binary frame and back. Apart from the reserved type, each message
 * describes itself to the codec through a tuple of named member pointers. A type's place in the
 * variant is its number, counted from 0, so new messages belong at the end. The reserved type
 * holds its place with a codec specialisation that refuses to read it.
 */
#pragma once
// The messages of a room connection: one per WebSocket binary frame, shared with the relay and
// the other clients, so the variant numbers and field orders are a wire contract.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "shared/codec/codec.h"

namespace shared::messages {

using codec::field;
using Bytes = std::vector<uint8_t>;
using F32Pair = std::pair<float, float>;

inline constexpr std::string_view kClientVersion = "0.1.43";

// Values follow the position, 0 to 3, so ServerShutdown is 3. The reserved entries must stay, or
// the reasons after them would take new numbers.
enum class TerminationReason : uint32_t { Reserved0, AuthExpired, Reserved2, ServerShutdown };
// Names stand in enumerator order, so a name's index is its enumerator's value; a new reason needs
// a name at the same place and a larger array.
constexpr std::array<std::string_view, 4> codec_variant_names(TerminationReason) {
  return {"Reserved0", "AuthExpired", "Reserved2", "ServerShutdown"};
}

// Brings the document bytes and the starting state along with the room code. The token and version
// are optional, so leaving one out differs from sending an empty string.
struct InitRoom {
  std::string room_code;
  Bytes pdf_bytes;
  Bytes initial_crdt_state;
  std::optional<std::string> auth_token;
  std::optional<std::string> client_version;
  static constexpr std::string_view variant_name = "InitRoom";
  // The order in this tuple is the one that counts for the codec; keep the members above in step
  // with it for readers.
  static constexpr auto fields = std::tuple{field("room_code", &InitRoom::room_code), field("pdf_bytes", &InitRoom::pdf_bytes),
                                            field("initial_crdt_state", &InitRoom::initial_crdt_state),
                                            field("auth_token", &InitRoom::auth_token),
                                            field("client_version", &InitRoom::client_version)};
  bool operator==(const InitRoom&) const = default;
};

// Has the room code, token and version of InitRoom but no document or state. The token is
// therefore the second field here and the fourth there, so the two layouts cannot stand in for
// each other.
struct JoinRoom {
  std::string room_code;
  std::optional<std::string> auth_token;
  std::optional<std::string> client_version;
  static constexpr std::string_view variant_name = "JoinRoom";
  static constexpr auto fields = std::tuple{field("room_code", &JoinRoom::room_code), field("auth_token", &JoinRoom::auth_token),
                                            field("client_version", &JoinRoom::client_version)};
  bool operator==(const JoinRoom&) const = default;
};

// Names no room, so a receiver has to know from elsewhere, such as the connection, which room the
// state belongs to.
struct RoomState {
  Bytes pdf_bytes;
  Bytes initial_crdt_state;
  static constexpr std::string_view variant_name = "RoomState";
  static constexpr auto fields =
      std::tuple{field("pdf_bytes", &RoomState::pdf_bytes), field("initial_crdt_state", &RoomState::initial_crdt_state)};
  bool operator==(const RoomState&) const = default;
};

// The delta is held as plain bytes; this type neither looks inside it nor checks it.
struct SyncUpdate {
  std::string room_code;
  Bytes crdt_delta;
  static constexpr std::string_view variant_name = "SyncUpdate";
  static constexpr auto fields =
      std::tuple{field("room_code", &SyncUpdate::room_code), field("crdt_delta", &SyncUpdate::crdt_delta)};
  bool operator==(const SyncUpdate&) const = default;
};

// Only the room, user and page index are plain values. The rest are optional, so a sender can
// report a page without a cursor or a viewport.
struct ViewportUpdate {
  std::string room_code;
  std::string user;
  uint64_t page_index = 0;
  std::optional<F32Pair> cursor_pos;
  // Being optional, it can tell "no viewport page" from page 0, which page_index cannot: that one
  // is 0 by default.
  std::optional<uint64_t> viewport_page;
  std::optional<F32Pair> viewport_center;
  std::optional<F32Pair> viewport_span;
  // Width and height are separate optionals, unlike the pairs above, so one may arrive without the
  // other and a reader must test both.
  std::optional<float> client_screen_width;
  std::optional<float> client_screen_height;
  static constexpr std::string_view variant_name = "ViewportUpdate";
  static constexpr auto fields = std::tuple{
      field("room_code", &ViewportUpdate::room_code),
      field("user", &ViewportUpdate::user),
      field("page_index", &ViewportUpdate::page_index),
      field("cursor_pos", &ViewportUpdate::cursor_pos),
      field("viewport_page", &ViewportUpdate::viewport_page),
      field("viewport_center", &ViewportUpdate::viewport_center),
      field("viewport_span", &ViewportUpdate::viewport_span),
      field("client_screen_width", &ViewportUpdate::client_screen_width),
      field("client_screen_height", &ViewportUpdate::client_screen_height)};
  bool operator==(const ViewportUpdate&) const = default;
};

struct Error {
  std::string text;
  static constexpr std::string_view variant_name = "Error";
  // Set on the messages with a single field: this one, ReadOnlyMode and HostGranted.
  static constexpr bool transparent = true;
  static constexpr auto fields = std::tuple{field("text", &Error::text)};
  bool operator==(const Error&) const = default;
};

// None of the strings is optional, so a sender with no value for one can only leave it empty.
struct UpdateRequired {
  std::string latest_version;
  std::string download_url;
  std::string message;
  static constexpr std::string_view variant_name = "UpdateRequired";
  static constexpr auto fields =
      std::tuple{field("latest_version", &UpdateRequired::latest_version),
                 field("download_url", &UpdateRequired::download_url), field("message", &UpdateRequired::message)};
  bool operator==(const UpdateRequired&) const = default;
};

// Names no room; the report is tied to a user and a system only.
struct CrashReport {
  std::string user;
  std::string os;
  std::string backtrace;
  static constexpr std::string_view variant_name = "CrashReport";
  static constexpr auto fields = std::tuple{field("user", &CrashReport::user), field("os", &CrashReport::os),
                                            field("backtrace", &CrashReport::backtrace)};
  bool operator==(const CrashReport&) const = default;
};

// Equality covers the name as well as the id, so the same id under another name is a different
// message.
struct RequestToPresent {
  std::string room_code;
  std::string from_user_id;
  std::string from_username;
  static constexpr std::string_view variant_name = "RequestToPresent";
  static constexpr auto fields =
      std::tuple{field("room_code", &RequestToPresent::room_code), field("from_user_id", &RequestToPresent::from_user_id),
                 field("from_username", &RequestToPresent::from_username)};
  bool operator==(const RequestToPresent&) const = default;
};

// Carries a state vector instead of a delta: in CRDT syncing, such a vector sums up what a peer
// already has, so that the other side can work out what is missing.
struct Resync {
  std::string room_code;
  std::string user;
  Bytes state_vector;
  static constexpr std::string_view variant_name = "Resync";
  static constexpr auto fields = std::tuple{field("room_code", &Resync::room_code), field("user", &Resync::user),
                                            field("state_vector", &Resync::state_vector)};
  bool operator==(const Resync&) const = default;
};

// The users form a plain list: order and repeats are kept and count in comparisons, so {a, b} is
// not equal to {b, a}.
struct Presence {
  std::string room_code;
  std::vector<std::string> users;
  static constexpr std::string_view variant_name = "Presence";
  static constexpr auto fields = std::tuple{field("room_code", &Presence::room_code), field("users", &Presence::users)};
  bool operator==(const Presence&) const = default;
};

// The new document and its delta share one frame, so a receiver gets both or neither.
struct ReplaceDocument {
  std::string room_code;
  Bytes pdf_bytes;
  Bytes crdt_delta;
  static constexpr std::string_view variant_name = "ReplaceDocument";
  static constexpr auto fields = std::tuple{field("room_code", &ReplaceDocument::room_code),
                                            field("pdf_bytes", &ReplaceDocument::pdf_bytes),
                                            field("crdt_delta", &ReplaceDocument::crdt_delta)};
  bool operator==(const ReplaceDocument&) const = default;
};

// Index 12: reserved by the protocol; a frame carrying it never decodes.
struct Reserved12 {
  // Its place in the variant keeps SessionTerminated at 13; taking the type out would renumber the
  // four messages after it.
  static constexpr std::string_view variant_name = "Reserved12";
  bool operator==(const Reserved12&) const = default;
};

struct SessionTerminated {
  // Defaults to a reserved value, so a sender has to set a real reason.
  TerminationReason reason = TerminationReason::Reserved0;
  std::string text;
  static constexpr std::string_view variant_name = "SessionTerminated";
  static constexpr bool tuple_form = true;
  static constexpr auto fields =
      std::tuple{field("reason", &SessionTerminated::reason), field("text", &SessionTerminated::text)};
  bool operator==(const SessionTerminated&) const = default;
};

// Holds the state itself rather than a switch of it, so a repeated message says the same thing
// again.
struct ReadOnlyMode {
  bool read_only = false;
  static constexpr std::string_view variant_name = "ReadOnlyMode";
  static constexpr bool transparent = true;
  static constexpr auto fields = std::tuple{field("read_only", &ReadOnlyMode::read_only)};
  bool operator==(const ReadOnlyMode&) const = default;
};

// Holds one bool like ReadOnlyMode, so only the variant number, 15 against 14, tells the two
// apart.
struct HostGranted {
  bool granted = false;
  static constexpr std::string_view variant_name = "HostGranted";
  static constexpr bool transparent = true;
  static constexpr auto fields = std::tuple{field("granted", &HostGranted::granted)};
  bool operator==(const HostGranted&) const = default;
};

// The last alternative, number 16. Position and radius are not optional: left unset they are (0,
// 0) and 0, which a reader cannot tell from real values.
struct PresenterFlash {
  std::string room_code;
  std::string user;
  uint64_t page_index = 0;
  F32Pair pos{};
  float radius_pts = 0;
  static constexpr std::string_view variant_name = "PresenterFlash";
  static constexpr auto fields =
      std::tuple{field("room_code", &PresenterFlash::room_code), field("user", &PresenterFlash::user),
                 field("page_index", &PresenterFlash::page_index), field("pos", &PresenterFlash::pos),
                 field("radius_pts", &PresenterFlash::radius_pts)};
  bool operator==(const PresenterFlash&) const = default;
};

using MessagePayload =
    std::variant<InitRoom, JoinRoom, RoomState, SyncUpdate, ViewportUpdate, Error, UpdateRequired, CrashReport,
                 RequestToPresent, Resync, Presence, ReplaceDocument, Reserved12, SessionTerminated, ReadOnlyMode,
                 HostGranted, PresenterFlash>;

// The bytes of one binary frame; cannot fail for this type.
std::vector<uint8_t> encode(const MessagePayload& m);
size_t encoded_size(const MessagePayload& m);
// A frame that does not decode comes back as a DecodeError in the result, so check it before using
// the message.
shared::Result<MessagePayload, codec::DecodeError> decode(std::span<const uint8_t> frame);

}  // namespace shared::messages

namespace shared::codec {

// The reserved index reads as an unknown variant and is never written by this client.
template <>
struct Codec<messages::Reserved12> {
  // Must agree with write below, which puts out no bytes.
  static size_t size(const messages::Reserved12&) { return 0; }
  static void write(Writer&, const messages::Reserved12&) {}
  // 12 is this type's index in MessagePayload and 17 matches its number of alternatives, 0 to 16;
  // adding a message means raising the 17.
  static bool read(Reader& r, messages::Reserved12&) { return r.fail(DecodeErrorKind::InvalidVariant, 12, 17); }
  static void from_json(const JsonTape&, size_t, messages::Reserved12&) {
    // This function returns nothing, so a refusal has to be thrown, while the binary read reports
    // it through its bool.
    throw JsonDecodeError("unknown variant `Reserved12`");
  }
  // Writes null because there is no way to refuse here, and a value left out could break the JSON
  // around it.
  static void to_json(JsonWriter& w, const messages::Reserved12&) { w.null(); }
};

}  // namespace shared::codec
