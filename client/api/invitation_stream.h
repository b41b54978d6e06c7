#pragma once
// The invitation event stream: one long GET whose "data:" lines, up to a blank line, form one
// event holding the user's whole list of pending invitations.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/api/http.h"
#include "client/api/identity.h"

namespace client::api {

// A line, or the text of one event, longer than this fails the connection.
inline constexpr size_t kStreamLineLimit = size_t(1) << 20;

struct StreamEnd {
  enum class Kind { Closed, Unauthorised, Unsupported, Failed };
  Kind kind = Kind::Closed;
  std::string text;  // Failed: why
  bool operator==(const StreamEnd&) const = default;
};

// Splits streamed bytes into event texts. Feed chunks as they come; `on_event` gets each
// complete event's text (non-empty). False once a line or an event passes the limit.
class EventReader {
 public:
  explicit EventReader(std::function<bool(std::string_view event)> on_event) : on_event_(std::move(on_event)) {}
  // False when the stream is to end: too long, or `on_event` asked for it.
  bool feed(std::string_view bytes);
  bool too_long() const { return too_long_; }

 private:
  bool line(std::string_view l);
  std::function<bool(std::string_view)> on_event_;
  std::string line_, event_;
  bool too_long_ = false;
};

// The client for the stream: no overall time-out, keep-alive probes after 30 s of silence.
HttpClient stream_client();

// One connection: each event's list goes to `deliver` (not after `stop` is seen). A set stop
// flag ends a blocked read within about a second.
StreamEnd stream_invitations(HttpClient& client, const std::string& token, const std::atomic<bool>& stop,
                             const std::function<void(std::vector<auth::PendingInvitation>)>& deliver);

}  // namespace client::api
