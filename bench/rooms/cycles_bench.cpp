// 200 join/leave cycles of one member in a room that another member hosts on the Node test relay
// (127.0.0.1, port 0). Each cycle joins, waits for the room's state, then leaves by closing the
// document (Close drops the room's queue ends, so its network thread ends). The process's threads
// come back to what they were before the first join, and its resident memory stays near cycle 10's.
#include "bench/rooms/rooms_rig.h"
#include "client/actions/toolbar_ops.h"
#include "tests/net/relay_peer.h"

using namespace rooms_bench;

int main() {
  net_test::RelayPeer relay;
  auto host = member("ana", 1, relay.url());
  fill_marks(*host, 500, 4);
  host->mode.value = client::app::AppMode::LocalDocument{};
  client::sync::share_room_with_code(*host, "CYCLE001", std::string("Trio"), std::nullopt);
  if (!until([&] { return connected(*host); }, std::chrono::seconds(20), [&] { client::sync::drain_network(*host); }))
    return 2;
  auto guest = member("ben", 2, relay.url());
  const size_t threads0 = thread_count();

  size_t rss10 = 0, rss_max_after10 = 0;
  std::vector<double> ms;
  for (int cycle = 1; cycle <= 200; ++cycle) {
    const auto t0 = Clock::now();
    client::sync::begin_room(*guest, "CYCLE001", std::nullopt);
    // Joined once the room's state has been applied (the joining flag drops with it).
    if (!until([&] { return connected(*guest) && !guest->room_sync.joining; }, std::chrono::seconds(20), [&] {
          client::sync::drain_network(*guest);
          client::sync::drain_network(*host);
        }))
      return 2;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!client::app::close_from_toolbox(*guest)) return 2;
    client::sync::drain_network(*host);
    if (cycle == 10) rss10 = rss_bytes();
    if (cycle > 10) rss_max_after10 = std::max(rss_max_after10, rss_bytes());
  }
  // The last network thread ends once it sees its queue closed.
  until([&] { return thread_count() <= threads0; }, std::chrono::seconds(10), [&] { client::sync::drain_network(*host); });
  const size_t threads_end = thread_count();
  const double grown = (double(rss_max_after10) - double(rss10)) / (1 << 20);

  std::printf("threads before %zu, after %zu; RSS at cycle 10 %.1f MiB, highest after %.1f MiB; join median %.2f ms\n",
              threads0, threads_end, double(rss10) / (1 << 20), double(rss_max_after10) / (1 << 20), median(ms));
  std::printf("| %-58s | %16s | %19s | %-6s |\n", "200 join/leave cycles", "measured", "target", "");
  bool ok = report("threads after the cycles minus before", double(threads_end) - double(threads0), "", "<=", 0);
  ok &= report("RSS above cycle 10's (highest, cycles 11-200)", grown, "MiB", "<=", 16);
  return ok ? 0 : 1;
}
