#pragma once
// The thread that holds the invitation stream open for one token: reports each event's list,
// signs out on 401, falls back to polling on 404, and reconnects after a back-off otherwise.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/auth/auth_controller.h"
#include "shared/sys/clock.h"

namespace client::auth {

// Exactly 500 ms at attempt 0; else uniform whole milliseconds from 500 to min(500 × 2^min(attempt, 6), 5000).
// `below(n)` gives a uniform number under n; empty: the thread's own generator.
std::chrono::milliseconds next_backoff(uint32_t attempt, const std::function<uint64_t(uint64_t)>& below = {});

// Runs the watch on the calling thread until the stop flag is seen or the stream ends for good.
// Waits between connections run on `clock` and end early when the flag is set.
void run_invitation_watch(const AuthEventSender& events, const std::string& token, const std::atomic<bool>& stop,
                          const shared::sys::Clock& clock);

// The launcher the controller uses by default: the watch on a detached thread.
StreamLauncher default_stream_launcher(std::shared_ptr<shared::sys::Clock> clock);

}  // namespace client::auth
