// Two application objects in one room on the Node test relay (127.0.0.1): the time from a
// broadcast of one new mark until the update waits in the other object's incoming queue.
// Prints the median and the 90th percentile of 300 rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "client/app/pdf_viewer_app.h"
#include "client/sync/room_sync.h"
#include "tests/net/relay_peer.h"

namespace {

using client::app::PdfViewerApp;
namespace msg = shared::messages;
using Clock = std::chrono::steady_clock;

// The scratch folder's name carries the member name and the process id, so the two members, or two
// runs at once, don't share one.
std::unique_ptr<PdfViewerApp> member(const std::string& name, uint64_t id, const std::string& url) {
  auto app = PdfViewerApp::with_session(
      {std::filesystem::temp_directory_path() / ("net-loopback-" + name + std::to_string(::getpid())), name,
       shared::sys::system_clock(), id, {}, true});
  app->room_sync.relay_url = url;
  // The hook is stored in the very app it points to, so the raw pointer stays good while that app
  // lives. It only keeps the bytes; the hook itself starts no page stream.
  app->room_sync.hooks.load_pdf = [a = app.get()](std::vector<uint8_t> b) {
    a->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::move(b));
  };
  return app;
}

}  // namespace

int main() {
  net_test::RelayPeer relay;
  auto a = member("ana", 1, relay.url()), b = member("ben", 2, relay.url());
  a->mode.value = client::app::AppMode::LocalDocument{};
  client::sync::share_room_with_code(*a, "AB12", std::nullopt, std::nullopt);
  // The relay must have the room before b asks to join it, so begin_room waits for InitRoom to
  // arrive.
  if (!relay.wait_recv("InitRoom")) return 1;
  client::sync::begin_room(*b, "AB12", std::nullopt);
  // Both sessions up and resynchronised; b's queue is then read by hand.
  const auto ready_by = Clock::now() + std::chrono::seconds(20);
  while (!(a->room_sync.handle->generation() && b->room_sync.handle->generation() && b->mode.is_room() &&
           a->room_sync.last_announced_generation && b->room_sync.last_announced_generation)) {
    client::sync::drain_network(*a);
    client::sync::drain_network(*b);
    if (Clock::now() > ready_by) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Whatever arrived during set-up is thrown away: a leftover SyncUpdate would end the first round
  // too early.
  while (b->room_sync.incoming.try_recv()) {
  }
  std::vector<double> ms;
  for (int i = 0; i < 300; ++i) {
    shared::model::StrokeData s;
    s.id = "s" + std::to_string(i);
    s.author = "ana";
    s.points = {{0.1f, 0.2f}, {0.3f, 0.4f}};
    a->write_one_step(s);
    // The mark is already written when the clock starts, so a round covers the broadcast and the
    // trip but not the local write.
    const auto t0 = Clock::now();
    client::sync::broadcast_crdt_update(*a);
    msg::MessagePayload m;
    while (true) {
      // Polls without sleeping, so no wake-up delay enters the figure. Messages of other kinds are
      // taken out and dropped.
      if (b->room_sync.incoming.try_recv(m) == shared::RecvStatus::Value && std::holds_alternative<msg::SyncUpdate>(m))
        break;
      if (Clock::now() - t0 > std::chrono::seconds(5)) return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  // With 300 sorted values the indexes are 150 and 270, that is the 151st and the 271st smallest.
  std::printf("loopback broadcast to the other app's queue: median %.3f ms, p90 %.3f ms (%zu rounds)\n",
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.size());
  return 0;
}
