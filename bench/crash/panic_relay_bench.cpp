// The crash hook's cost on a loopback relay: from the panic until the hook installed before it
// runs (the report encoded, sent as one frame and closed). Prints the median of 100 panics.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "client/crash/crash_hook.h"
#include "shared/panic.h"
#include "tests/net/relay_peer.h"

int main() {
  net_test::RelayPeer relay;
  ::setenv("CRDT_SERVER_URL", relay.url().c_str(), 1);
  using Clock = std::chrono::steady_clock;
  Clock::time_point at_prev;
  shared::set_crash_hook([&](const shared::PanicInfo&) { at_prev = Clock::now(); });
  client::crash::install_panic_hook();
  std::vector<double> ms;
  for (int i = 0; i < 100; ++i) {
    const auto t0 = Clock::now();
    shared::run_guarded([] { shared::panic("bench panic in /home/u1/score.pdf"); });
    ms.push_back(std::chrono::duration<double, std::milli>(at_prev - t0).count());
  }
  int received = 0;
  while (relay.wait_recv("CrashReport", std::chrono::seconds(2))) ++received;
  std::sort(ms.begin(), ms.end());
  std::printf("panic to the previous hook: median %.2f ms, p90 %.2f ms; %d of 100 reports at the relay\n",
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], received);
  return received == 100 ? 0 : 1;
}
