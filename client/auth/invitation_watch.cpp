/*
 * Keeps an invitation stream open on a detached thread and reports to the controller through its
 * event sender. The loop reconnects after a randomised wait that grows with consecutive failures,
 * and ends when the stop flag is raised or the service answers that the token or the stream is not
 * accepted.
 */
#include "client/auth/invitation_watch.h"

#include <algorithm>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

#include "client/api/invitation_stream.h"
#include "shared/panic.h"

namespace client::auth {

using std::chrono::milliseconds;

// Attempt 0 gives exactly 500 ms. Attempt 3 has a ceiling of 4000, so span is 3501 and the result
// lies between 500 and 4000; from attempt 4 the ceiling stays at 5000. Capping the shift at 6
// keeps large attempts from overflowing it.
std::chrono::milliseconds next_backoff(uint32_t attempt, const std::function<uint64_t(uint64_t)>& below) {
  const uint64_t ceiling = std::min<uint64_t>(500ULL << std::min<uint32_t>(attempt, 6), 5000);
  if (ceiling <= 500) return milliseconds(500);
  const uint64_t span = ceiling - 500 + 1;
  uint64_t pick;
  if (below) {
    pick = below(span);
  } else {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    pick = std::uniform_int_distribution<uint64_t>(0, span - 1)(rng);  // unbiased
  }
  // Clamps a pick from `below` that falls outside the span.
  return milliseconds(500 + std::min(pick, span - 1));
}

namespace {

// Sleeps `d` on the clock; false when the stop flag ended it.
bool wait_for(const shared::sys::Clock& clock, milliseconds d, const std::atomic<bool>& stop) {
  const auto until = clock.steady_now() + d;
  while (clock.steady_now() < until) {
    if (stop.load()) return false;
    // Short sleeps let a raised flag end the wait early.
    std::this_thread::sleep_for(milliseconds(5));
  }
  return !stop.load();
}

}  // namespace

void run_invitation_watch(const AuthEventSender& events, const std::string& token, const std::atomic<bool>& stop,
                          const shared::sys::Clock& clock) {
  using K = api::StreamEnd::Kind;
  api::HttpClient client = api::stream_client();
  uint32_t attempt = 0;
  const std::function<void(std::vector<PendingInvitation>)> deliver = [&](std::vector<PendingInvitation> list) {
    events.send(ev::InvitationsFetched{std::move(list)});
  };
  while (!stop.load()) {
    const auto end = api::stream_invitations(client, token, stop, deliver);
    if (end.kind == K::Unauthorised) {
      // The event carries the generation this watch started in, so apply ignores a refusal that
      // arrives after sign_out.
      events.send(ev::SignedOut{});
      return;
    }
    if (end.kind == K::Unsupported) {
      events.send(ev::StreamUnsupported{});
      return;
    }
    if (end.kind == K::Closed)
      attempt = 0;
    else if (attempt < std::numeric_limits<uint32_t>::max())
      ++attempt;
    // A closed stream retries after 500 ms, a first failure after 500 to 1000.
    if (stop.load() || !wait_for(clock, next_backoff(attempt), stop)) return;
  }
}

StreamLauncher default_stream_launcher(std::shared_ptr<shared::sys::Clock> clock) {
  return [clock](AuthEventSender events, std::string token, std::shared_ptr<std::atomic<bool>> stop) {
    api::init_http();
    try {
      // The detached thread owns everything it uses, since it can outlive the controller. A Panic
      // is caught inside because an exception leaving a thread ends the process.
      std::thread([clock, events = std::move(events), token = std::move(token), stop = std::move(stop)] {
        try {
          run_invitation_watch(events, token, *stop, *clock);
        } catch (const shared::Panic&) {
        }
      }).detach();
    } catch (const std::system_error&) {
      shared::panic("failed to spawn thread");
    }
  };
}

}  // namespace client::auth
