/*
 * Reads the invitation stream over one long request and turns it into lists of invitations. Chunks
 * from the HTTP client reach a sink, which feeds a reader that rebuilds lines and joins them into
 * events; each event that parses as JSON is delivered at once, on the calling thread. The stop
 * flag is checked between these steps, and once the transfer ends the status and the sink's state
 * decide how the end is reported.
 */
#include "client/api/invitation_stream.h"

#include "client/api/account.h"
#include "client/api/rooms.h"
#include "client/api/service_json.h"

namespace client::api {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Data lines are joined with nothing between them: "data: [1," and "data: 2]" give "[1,2]". Other
// fields and comment lines are ignored, and a blank line with no data gathered does nothing.
bool EventReader::line(std::string_view l) {
  while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.remove_suffix(1);
  if (l.empty()) {
    if (event_.empty()) return true;
    // The text is taken out and event_ emptied before the callback, so the next event starts clean
    // whatever it returns.
    const std::string text = std::move(event_);
    event_.clear();
    return on_event_(text);
  }
  if (l.size() >= 5 && l.substr(0, 5) == "data:") {
    l.remove_prefix(5);
    while (!l.empty() && is_space(l.front())) l.remove_prefix(1);
    if (event_.size() + l.size() > kStreamLineLimit) {
      too_long_ = true;
      return false;
    }
    event_.append(l);
  }
  return true;
}

bool EventReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t nl = bytes.find('\n');
    const std::string_view part = bytes.substr(0, nl == std::string_view::npos ? bytes.size() : nl + 1);
    bytes.remove_prefix(part.size());
    // Checked before appending, so line_ stays bounded even if no newline comes. The part still
    // carries its line ending, hence 2 extra bytes for "\r\n".
    if (line_.size() + part.size() > kStreamLineLimit + 2) {
      too_long_ = true;
      return false;
    }
    if (nl == std::string_view::npos) {
      // An unfinished tail waits for the next chunk: "ab\ncd" handles "ab" now, and a following
      // "e\n" completes "cde".
      line_.append(part);
      break;
    }
    bool go;
    if (line_.empty()) {
      go = line(part);
    } else {
      line_.append(part);
      go = line(line_);
      line_.clear();
    }
    if (!go) return false;
  }
  return true;
}

HttpClient stream_client() {
  ClientOptions o;
  o.timeout = std::chrono::milliseconds(0);
  o.tcp_keep_alive_idle = std::chrono::seconds(30);
  // HttpClient can be neither copied nor moved, so it must be built in the return statement
  // itself.
  return HttpClient(o);
}

namespace {

// Holds references to the flag and the callback, which must outlive it, and its reader captures
// this, so the object must stay where it was built. A new sink for each connection keeps half an
// event from leaking into the next.
class InvitationSink final : public StreamSink {
 public:
  InvitationSink(const std::atomic<bool>& stop, const std::function<void(std::vector<auth::PendingInvitation>)>& deliver)
      : stop_(stop), deliver_(deliver), reader_([this](std::string_view e) { return event(e); }) {}

  bool head(long status) override {
    status_ = status;
    // Refusing here keeps an error page out of the reader; the status is saved first for the
    // caller to judge.
    if (status < 200 || status > 299) return false;
    if (stop_.load()) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  bool chunk(std::string_view bytes) override {
    if (!reader_.feed(bytes)) return false;
    if (stop_.load()) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  bool keep_going() override {
    if (!stop_.load()) return true;
    stopped_ = true;
    return false;
  }
  long status() const { return status_; }
  bool stopped() const { return stopped_; }
  bool too_long() const { return reader_.too_long(); }

 private:
  bool event(std::string_view text) {
    auto j = detail::parse(text);
    if (!j) return true;  // not JSON: dropped
    // One chunk can hold several events, so the flag is checked again before each delivery.
    if (stop_.load()) {
      stopped_ = true;
      return false;
    }
    deliver_(invitations_in(*j));
    return true;
  }
  const std::atomic<bool>& stop_;
  const std::function<void(std::vector<auth::PendingInvitation>)>& deliver_;
  EventReader reader_;
  long status_ = 0;
  bool stopped_ = false;
};

}  // namespace

StreamEnd stream_invitations(HttpClient& client, const std::string& token, const std::atomic<bool>& stop,
                             const std::function<void(std::vector<auth::PendingInvitation>)>& deliver) {
  using K = StreamEnd::Kind;
  InvitationSink sink(stop, deliver);
  auto r = client.stream(HttpRequest{"GET", auth_base_url() + "/api/invitations/stream", token, std::nullopt}, sink);
  // Only transport errors and refused addresses land here. A transfer the sink ended counts as
  // success, which is why a bad status and an overlong line are tested separately below.
  if (!r) return {K::Failed, std::move(r.error())};
  const long status = sink.status() ? sink.status() : *r;
  if (status == 401) return {K::Unauthorised, {}};
  if (status == 404) return {K::Unsupported, {}};
  if (status < 200 || status > 299) return {K::Failed, "stream: HTTP " + status_text(status)};
  if (sink.too_long()) return {K::Failed, "stream: a line passed 1 MiB"};
  return {K::Closed, {}};
}

}  // namespace client::api
