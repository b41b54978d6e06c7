// The presenter's view reaching a follower over loopback: a presenter object and a follower on
// the frame harness in one room on the Node test relay (127.0.0.1, port 0). Timed from the
// presenter's viewport message being queued until the follower's drain has set `pending_follow`;
// then the follower's next frames are checked to centre the followed point.
#include <cmath>
#include <cstdio>

#include <imgui_internal.h>

#include "bench/rooms/rooms_rig.h"
#include "client/actions/presenter_role.h"
#include "tests/net/relay_peer.h"

using namespace rooms_bench;

namespace {
int fail(int stage) {
  std::fprintf(stderr, "follow bench: stage %d did not finish\n", stage);
  return 2;
}
}  // namespace

int main() {
  net_test::RelayPeer relay;
  auto presenter = member("ana", 1, relay.url());
  ShellRig follower("ben", 5);
  auto& f = follower.app();
  f.room_sync.relay_url = relay.url();

  presenter->mode.value = client::app::AppMode::LocalDocument{};
  // The relay names each member after its token.
  client::sync::share_room_with_code(*presenter, "FOLLOW01", std::string("Trio"), std::string("ana"));
  if (!relay.wait_recv("InitRoom")) return fail(1);
  client::sync::begin_room(f, "FOLLOW01", std::string("ben"));
  if (!until([&] { return connected(*presenter) && connected(f); }, std::chrono::seconds(20), [&] {
        client::sync::drain_network(*presenter);
        follower.frame();
      }))
    return fail(2);
  // The presenter takes the floor; the follower starts following when the update lands.
  std::get<client::app::AppMode::Room>(presenter->mode.value).is_room_host = true;
  client::app::trigger_start_presenting(*presenter);
  if (!until([&] { return f.presence.follow_presenter; }, std::chrono::seconds(10), [&] { follower.frame(); })) return fail(3);
  for (int i = 0; i < 5; ++i) follower.frame();

  auto view = [&](int i) {
    const float cx = 0.3f + 0.001f * float(i % 200), cy = 0.6f;
    return msg::ViewportUpdate{"FOLLOW01", "ana", 2, std::pair{cx, cy}, uint64_t(2), std::pair{cx, cy},
                               std::pair{0.5f, 0.4f}, 1200.0f, 800.0f};
  };
  std::vector<double> ms;
  for (int i = 0; i < 500; ++i) {
    f.presence.pending_follow.reset();
    const auto v = view(i);
    const auto t0 = Clock::now();
    (void)presenter->room_sync.outgoing.send(v);
    while (!(f.presence.pending_follow && f.presence.pending_follow->center.x == v.viewport_center->first)) {
      client::sync::drain_network(f);
      if (Clock::now() - t0 > std::chrono::seconds(5)) return fail(4);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // Between rounds the presenter waits a frame, as a real board does.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // One more view; the follower's next frame adopts the zoom and scrolls, the toolkit shows the
  // scroll from the frame after: the followed point then sits at the board's centre.
  const auto v = view(7);
  f.presence.pending_follow.reset();  // the last round's, never drawn
  (void)presenter->room_sync.outgoing.send(v);
  if (!until([&] { return f.presence.pending_follow && f.presence.pending_follow->center.x == v.viewport_center->first; },
             std::chrono::seconds(5), [&] { client::sync::drain_network(f); }))
    return fail(5);
  // Frames drawn from then until the followed point sits at the board's centre: the first adopts
  // the zoom and asks the toolkit to scroll, which shows from the frame after. Within 8 points: the
  // horizontal scroll bar that the wider page brings moves the centre by half its height.
  auto centre_offset = [&] {
    const auto& r = f.document.page_rects.at(2);
    const float px = r[0] + (r[2] - r[0]) * v.viewport_center->first;
    const float py = r[1] + (r[3] - r[1]) * v.viewport_center->second;
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll"))
        return std::hypot(px - (w->InnerClipRect.Min.x + w->InnerClipRect.Max.x) / 2,
                          py - (w->InnerClipRect.Min.y + w->InnerClipRect.Max.y) / 2);
    return 1e9f;
  };
  follower.frame();
  const bool consumed = !f.presence.pending_follow;
  const float want_zoom = f.board.viewport_size->first / (0.5f * 600.0f);
  int frames_to_centre = 1;
  std::vector<float> offsets{centre_offset()};
  while (offsets.back() > 8.0f && frames_to_centre < 6) {
    follower.frame();
    ++frames_to_centre;
    offsets.push_back(centre_offset());
  }
  std::printf("rounds: p90 %.3f ms, p95 %.3f ms, max %.3f ms; offset from the centre by frame:", percentile(ms, 0.9),
              percentile(ms, 0.95), percentile(ms, 1.0));
  for (float o : offsets) std::printf(" %.1f pt", o);
  std::printf("\n");

  std::printf("| %-58s | %16s | %19s | %-6s |\n", "presenter's view to a follower", "measured", "target", "");
  bool ok = report("queued to pending_follow set, median (500 rounds)", median(ms), "ms", "<=", 3.0);
  ok &= report("queued to pending_follow set, p99", percentile(ms, 0.99), "ms", "<=", 10.0);
  ok &= report("next frame consumes pending_follow (1 = yes)", consumed ? 1 : 0, "", ">=", 1);
  ok &= report("follow zoom: board width / (0.5 x 600) minus zoom", std::fabs(f.zoom - want_zoom), "", "<=", 0.001);
  ok &= report("frames until the followed point is centred (within 8 pt)", frames_to_centre, "", "<=", 2);
  return ok ? 0 : 1;
}
