/*
 * Signs a user in through the browser and receives the result on a short-lived loopback port.
 * browser_sign_in makes a random verifier and state, binds the listener before opening the browser
 * because the start address must carry the port, waits up to 300 seconds for the callback, and
 * trades its code and the verifier for an identity. Connections are served one at a time: the head
 * is read, then host, target and state are checked in that order. A refused request does not end
 * the wait, so a stray connection leaves the sign-in running.
 */
#include "client/api/browser_sign_in.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>
#include <thread>

#include "client/bidi/utf8.h"
#include "shared/panic.h"

namespace client::api {

namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Uniform over the 66 characters: bytes at or above 198 (3 × 66) are drawn again.
std::string random_unreserved(size_t n) {
  // Drawing again keeps the choice even: 256 is 3 × 66 + 58, so without it the first 58 characters
  // would come up more often than the other 8. A byte of 67 picks index 1.
  std::string out;
  out.reserve(n);
  unsigned char buf[64];
  while (out.size() < n) {
    // Stops the program instead of going on, since buf would hold no random data and both the
    // verifier and the state are made from it.
    if (RAND_bytes(buf, sizeof buf) != 1) shared::panic("no random bytes");
    for (unsigned char b : buf) {
      if (b >= 198) continue;
      out.push_back(kUnreserved[b % 66]);
      if (out.size() == n) break;
    }
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_view(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Request line and headers together (browsers send every cookie they hold for 127.0.0.1, tens
// of KiB for anyone who runs other local web apps); a request that needs more is dropped.
constexpr size_t kHeadLimit = 64 * 1024;
// Covers the whole head from the moment the reader is made, not each read, so a client that sends
// a byte now and then cannot stretch it.
constexpr auto kConnectionLimit = std::chrono::seconds(5);
// After an answer: how long unread bytes are read and thrown away, so the close is not a reset.
constexpr auto kDrainLimit = std::chrono::milliseconds(1000);
// Also sets how soon wait_for_code notices a stop or its deadline while nobody connects.
constexpr auto kAcceptPause = std::chrono::milliseconds(80);

// Reads a connection's request line and headers within the byte and time limits. Each line
// keeps its line feed; a connection that ends early gives the lines read so far.
class HeadReader {
 public:
  explicit HeadReader(int fd) : fd_(fd), deadline_(std::chrono::steady_clock::now() + kConnectionLimit) {}
  // A line up to and including its line feed, the last bytes before the end, or nothing when the
  // connection ended, failed, timed out or passed the limit.
  std::optional<std::string> line() {
    for (;;) {
      // The search starts at scanned_, so bytes known to hold no line feed are not looked at again
      // when a long line arrives in pieces. Once a line is cut out, the rest has not been searched
      // and scanned_ goes back to 0.
      if (auto nl = buf_.find('\n', scanned_); nl != std::string::npos) {
        std::string l = buf_.substr(0, nl + 1);
        buf_.erase(0, nl + 1);
        scanned_ = 0;
        return l;
      }
      scanned_ = buf_.size();
      // Bytes left without a line feed come out once as the last line; the next call finds the
      // buffer empty and gives nothing.
      if (ended_) {
        if (buf_.empty()) return std::nullopt;
        std::string l = std::move(buf_);
        buf_.clear();
        scanned_ = 0;
        return l;
      }
      if (!fill()) return std::nullopt;
    }
  }

 private:
  // True means that bytes were added or the end was seen, so line can look again. False means the
  // limit, the deadline or an error, and line then gives nothing even if part of a line is
  // buffered.
  bool fill() {
    if (total_ >= kHeadLimit) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r <= 0) return false;
    char tmp[1024];
    // Asks for no more than what is left of the limit, so total_ can reach 65536 but not pass it.
    ssize_t n = ::recv(fd_, tmp, std::min(sizeof tmp, kHeadLimit - total_), 0);
    if (n < 0) return false;
    if (n == 0) {
      ended_ = true;
      return true;
    }
    total_ += static_cast<size_t>(n);
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  std::chrono::steady_clock::time_point deadline_;
  std::string buf_;
  size_t scanned_ = 0;
  size_t total_ = 0;
  bool ended_ = false;
};

// Picks the target out of a request line: "GET /callback?code=a HTTP/1.1" gives
// "/callback?code=a". A line with fewer than two words gives an empty view, which
// parse_callback_target refuses. The result points into the argument, which must outlive it.
std::string_view second_word(std::string_view line) {
  auto skip = [&](bool space) {
    while (!line.empty() && is_space(line.front()) == space) line.remove_prefix(1);
  };
  skip(true);
  skip(false);
  skip(true);
  size_t e = 0;
  while (e < line.size() && !is_space(line[e])) ++e;
  return line.substr(0, e);
}

}  // namespace

const std::string_view kSignedInPage =
    "<!doctype html><meta charset=utf-8><title>Signed in</title>"
    "<body style=\"font-family:system-ui;background:#1a1613;color:#ede4d6;display:grid;place-items:center;"
    "height:100vh;margin:0\"><div style=\"text-align:center\"><h1 style=\"font-weight:600\">You're signed in</h1>"
    "<p style=\"opacity:.7\">You can close this tab and go back to ZorvyVemu.</p></div>";

std::string new_verifier() { return random_unreserved(64); }
std::string new_state() { return random_unreserved(32); }

std::string b64url(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The exact length without padding: 32 bytes give (128 + 2) / 3 = 43 characters, and 1 byte
  // gives 2.
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // One byte left over needs two characters and two bytes need three, with the missing low bits as
  // zeros and no padding sign added. The single byte "M" becomes "TQ".
  if (bytes.size() - i == 1) {
    uint32_t v = at(i) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (bytes.size() - i == 2) {
    uint32_t v = at(i) << 16 | at(i + 1) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

// Encodes the 32 raw digest bytes, not their hex form, which gives 43 characters. Only this hash
// passes through the browser; exchange sends the verifier itself later.
std::string challenge_for(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return b64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Appends its parts without escaping. The challenge and state come from alphabets that need none,
// but a provider must already be fit for a query.
std::string start_url(std::string_view provider, uint16_t port, std::string_view challenge, std::string_view state) {
  std::string u = auth_base_url();
  u += "/api/auth/desktop/start?provider=";
  u += provider;
  u += "&port=" + std::to_string(port);
  u += "&challenge=";
  u += challenge;
  u += "&state=";
  u += state;
  return u;
}

std::string urldecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size()) {
      // An unsigned parse of the two bytes, which takes a leading "+".
      std::string_view hex = text.substr(i + 1, 2);
      // from_chars accepts no plus sign, so it is taken off by hand: "%+9" decodes to the byte 9.
      if (hex.front() == '+') hex.remove_prefix(1);
      unsigned v = 0;
      auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
      if (!hex.empty() && ec == std::errc() && p == hex.data() + hex.size() && v <= 255) {
        out.push_back(static_cast<char>(v));
        i += 2;
      } else {
        // Only the percent sign is copied, and the characters after it go through the loop as
        // usual. "%zz" stays as it is, and "%%41" becomes "%A".
        out.push_back('%');
      }
    } else {
      out.push_back(c);
    }
  }
  // Done once on the whole text, because one character can be spread over several escapes, as in
  // "%C3%A9".
  std::string valid;
  bidi::append_valid_utf8(valid, out);
  return valid;
}

std::optional<std::pair<std::string, std::string>> parse_callback_target(std::string_view target) {
  size_t q = target.find('?');
  if (q == std::string_view::npos || !target.substr(0, q).starts_with("/callback")) return std::nullopt;
  std::optional<std::string> code, state;
  std::string_view rest = target.substr(q + 1);
  // Reads the pairs from left to right, so a repeated key keeps its last value. A piece without an
  // equals sign is skipped, while "code=" counts as present with an empty value.
  for (;;) {
    size_t amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    if (size_t eq = piece.find('='); eq != std::string_view::npos) {
      std::string_view key = piece.substr(0, eq), value = piece.substr(eq + 1);
      if (key == "code") code = urldecode(value);
      if (key == "state") state = urldecode(value);
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  if (!code || !state) return std::nullopt;
  return std::pair{std::move(*code), std::move(*state)};
}

// The port must be there and match: with port 50123, "localhost:50123" passes and "localhost"
// alone does not. A request that reached the port under some other host name is refused.
bool is_acceptable_host(std::string_view host, uint16_t port) {
  const std::string p = std::to_string(port);
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

std::string response_bytes(std::string_view status, std::string_view body) {
  std::string r = "HTTP/1.1 ";
  r += status;
  r += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
       "\r\nConnection: close\r\n\r\n";
  r += body;
  return r;
}

// Takes over fd and closes it on every path, so the caller must not use it afterwards.
void respond(int fd, std::string_view status, std::string_view body) {
  const std::string bytes = response_bytes(status, body);
  size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE could
    // end the program.
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  // Closing with unread bytes makes the kernel send a reset, which can throw the answer away:
  // end our side, then read until the client closes or the drain time is up.
  ::shutdown(fd, SHUT_WR);
  const auto until = std::chrono::steady_clock::now() + kDrainLimit;
  char sink[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    // Zero is the client's own close, the normal end. Passing errors go round again until the
    // drain time is up.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
  }
  ::close(fd);
}

shared::Result<LoopbackListener> LoopbackListener::bind(std::string state) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return shared::fail(errno_text(errno));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free one; getsockname below then writes the chosen number into
  // a.
  a.sin_port = 0;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    // Saved first, as close may overwrite errno.
    int err = errno;
    ::close(fd);
    return shared::fail(errno_text(err));
  }
  return LoopbackListener(fd, ntohs(a.sin_port), std::move(state));
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
LoopbackListener::LoopbackListener(LoopbackListener&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), port_(o.port_), state_(std::move(o.state_)) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    port_ = o.port_;
    state_ = std::move(o.state_);
  }
  return *this;
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
  // Leaves -1 behind, so closing again does nothing. The destructor relies on this after
  // wait_for_code has already closed the socket.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

// Handles one connection to its end and closes it, directly or through respond. An empty result
// means it was not the awaited callback, and the caller goes on accepting.
std::optional<std::string> LoopbackListener::serve(int conn) {
  HeadReader in(conn);
  auto request_line = in.line();
  if (!request_line) {
    ::close(conn);
    return std::nullopt;
  }
  std::optional<std::string> host;
  while (auto l = in.line()) {
    std::string_view line = *l;
    if (trim_view(line).empty()) break;
    if (line.size() > 5 && (line.starts_with("Host: ") || line.starts_with("host: ")))
      host = std::string(trim_view(line.substr(6)));
  }
  if (!host || !is_acceptable_host(*host, port_)) {
    respond(conn, "400 Bad Request", "bad host");
    return std::nullopt;
  }
  auto parsed = parse_callback_target(second_word(*request_line));
  if (!parsed) {
    respond(conn, "404 Not Found", "not found");
    return std::nullopt;
  }
  // The state ties the callback to this attempt, so one left over from an earlier sign-in does not
  // hand out its code.
  if (parsed->second != state_) {
    respond(conn, "400 Bad Request", "state mismatch");
    return std::nullopt;
  }
  respond(conn, "200 OK", kSignedInPage);
  return std::move(parsed->first);
}

Outcome<std::string> LoopbackListener::wait_for_code(std::chrono::milliseconds limit, const WaitSeams& seams) {
  // A listener serves for one wait: every return below closes it, so a second call ends here with
  // the text for EBADF.
  if (fd_ < 0) return shared::fail(errno_text(EBADF));
  auto& clock = seams.clock ? seams.clock : shared::sys::system_clock();
  // With a non-blocking accept the loop keeps coming back to check stop and the deadline.
  if (int fl = ::fcntl(fd_, F_GETFL); fl < 0 || ::fcntl(fd_, F_SETFL, fl | O_NONBLOCK) != 0) {
    int err = errno;
    close();
    return shared::fail(errno_text(err));
  }
  const auto deadline = clock->steady_now() + limit;
  for (;;) {
    if (seams.stop && seams.stop->load()) {
      close();
      return shared::fail(kAbandoned);
    }
    if (clock->steady_now() >= deadline) {
      close();
      return shared::fail(kTimedOut);
    }
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        if (seams.sleep)
          seams.sleep(kAcceptPause);
        else
          std::this_thread::sleep_for(kAcceptPause);
        continue;
      }
      int err = errno;
      close();
      return shared::fail(errno_text(err));
    }
    // Runs inside the loop, so meanwhile no other connection is accepted and neither stop nor the
    // deadline is checked. The head limit of 5 seconds and the drain limit of 1 keep that to about
    // 6 seconds.
    if (auto code = serve(conn)) {
      close();
      return std::move(*code);
    }
  }
}

Outcome<auth::Identity> browser_sign_in(const std::string& provider, const BrowserOpener& open,
                                        const WaitSeams& seams) {
  const std::string verifier = new_verifier();
  const std::string challenge = challenge_for(verifier);
  const std::string state = new_state();
  auto listener = LoopbackListener::bind(state);
  if (!listener) return shared::fail("Could not open a local port for sign-in: " + listener.error());
  // A value from open is an error text. Returning here destroys the listener, which frees the
  // port.
  if (auto err = open(start_url(provider, listener->port(), challenge, state)))
    return shared::fail("Could not open your browser: " + *err);
  auto code = listener->wait_for_code(std::chrono::seconds(300), seams);
  if (!code) return shared::fail(code.error());
  return api::exchange(*code, verifier);
}

}  // namespace client::api
