#pragma once
// Browser sign-in: PKCE (S256) through the service's desktop page, a one-shot listener on
// 127.0.0.1 for the browser's callback, and the code exchanged for a session.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/api/account.h"
#include "shared/sys/clock.h"

namespace client::api {

// The 66 characters a verifier and a state are drawn from.
inline constexpr std::string_view kUnreserved =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

std::string new_verifier();  // 64 characters
std::string new_state();     // 32 characters
std::string b64url(std::string_view bytes);
std::string challenge_for(std::string_view verifier);
std::string start_url(std::string_view provider, uint16_t port, std::string_view challenge, std::string_view state);

std::string urldecode(std::string_view text);
// (code, state) of a "/callback?…" target.
std::optional<std::pair<std::string, std::string>> parse_callback_target(std::string_view target);
bool is_acceptable_host(std::string_view host, uint16_t port);

// The exact bytes `respond` writes.
std::string response_bytes(std::string_view status, std::string_view body);
// Writes one answer and closes the connection; write errors are ignored.
void respond(int fd, std::string_view status, std::string_view body);
extern const std::string_view kSignedInPage;

// What the wait reads besides the socket: the deadline's clock, the pause between accepts, and
// the flag that abandons the attempt.
struct WaitSeams {
  std::shared_ptr<shared::sys::Clock> clock = shared::sys::system_clock();
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: a real sleep
  std::shared_ptr<const std::atomic<bool>> stop;         // set: the attempt ends at once
};

inline constexpr const char* kTimedOut = "Timed out waiting for the browser.";
inline constexpr const char* kAbandoned = "Sign-in was abandoned.";

class LoopbackListener {
 public:
  static shared::Result<LoopbackListener> bind(std::string state);
  LoopbackListener(LoopbackListener&& o) noexcept;
  LoopbackListener& operator=(LoopbackListener&& o) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  uint16_t port() const { return port_; }
  // The code of the first valid callback before the time limit; the listener is closed after it.
  Outcome<std::string> wait_for_code(std::chrono::milliseconds limit, const WaitSeams& seams = {});
  void close();

 private:
  LoopbackListener(int fd, uint16_t port, std::string state) : fd_(fd), port_(port), state_(std::move(state)) {}
  // An answered or dropped connection gives nothing; a valid callback gives its code.
  std::optional<std::string> serve(int conn);
  int fd_ = -1;
  uint16_t port_ = 0;
  std::string state_;
};

// POST "/api/auth/desktop/exchange" with the code and the verifier.
Outcome<auth::Identity> exchange(const std::string& code, const std::string& verifier);

// Opens a URL in the browser: nothing, or the error's text.
using BrowserOpener = std::function<std::optional<std::string>(const std::string& url)>;

// One whole attempt for a provider: listener, browser, wait (300 s), exchange.
Outcome<auth::Identity> browser_sign_in(const std::string& provider, const BrowserOpener& open,
                                        const WaitSeams& seams = {});

}  // namespace client::api
