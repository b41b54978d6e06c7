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

int main() {
  net_test::RelayPeer relay;
  auto presenter = member("ana", 1, relay.url());
  ShellRig follower("ben", 5);
  auto& f = follower.app();
  f.room_sync.relay_url = relay.url();

  presenter->mode.value = client::app::AppMode::LocalDocument{};
  client::sync::share_room_with_code(*presenter, "FOLLOW01", std::string("Trio"), std::nullopt);
  if (!relay.wait_recv("InitRoom")) return 2;
  client::sync::begin_room(f, "FOLLOW01", std::nullopt);
  if (!until([&] { return connected(*presenter) && connected(f); }, std::chrono::seconds(20), [&] {
        client::sync::drain_network(*presenter);
        follower.frame();
      }))
    return 2;
  // The presenter takes the floor; the follower starts following when the update lands.
  std::get<client::app::AppMode::Room>(presenter->mode.value).is_room_host = true;
  client::app::trigger_start_presenting(*presenter);
  if (!until([&] { return f.presence.follow_presenter; }, std::chrono::seconds(10), [&] { follower.frame(); })) return 2;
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
      if (Clock::now() - t0 > std::chrono::seconds(5)) return 2;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // Between rounds the presenter waits a frame, as a real board does.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // One more view; the follower's next frame adopts the zoom and scrolls, the toolkit shows the
  // scroll from the frame after: the followed point then sits at the board's centre.
  const auto v = view(7);
  (void)presenter->room_sync.outgoing.send(v);
  if (!until([&] { return f.presence.pending_follow.has_value(); }, std::chrono::seconds(5),
             [&] { client::sync::drain_network(f); }))
    return 2;
  follower.frame();
  const bool consumed = !f.presence.pending_follow;
  const float want_zoom = f.board.viewport_size->first / (0.5f * 600.0f);
  follower.frame();
  const auto& r = f.document.page_rects.at(2);
  const float px = r[0] + (r[2] - r[0]) * v.viewport_center->first, py = r[1] + (r[3] - r[1]) * v.viewport_center->second;
  // The board's visible rectangle: below the top bars, above the bottom bar.
  float vis_cx = 0, vis_cy = 0;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) {
      vis_cx = (w->InnerClipRect.Min.x + w->InnerClipRect.Max.x) / 2;
      vis_cy = (w->InnerClipRect.Min.y + w->InnerClipRect.Max.y) / 2;
    }
  const float off = std::hypot(px - vis_cx, py - vis_cy);

  std::printf("| %-58s | %16s | %19s | %-6s |\n", "presenter's view to a follower", "measured", "target", "");
  bool ok = report("queued to pending_follow set, median (500 rounds)", median(ms), "ms", "<=", 3.0);
  ok &= report("queued to pending_follow set, p99", percentile(ms, 0.99), "ms", "<=", 10.0);
  ok &= report("next frame consumes pending_follow (1 = yes)", consumed ? 1 : 0, "", ">=", 1);
  ok &= report("follow zoom: board width / (0.5 x 600) minus zoom", std::fabs(f.zoom - want_zoom), "", "<=", 0.001);
  ok &= report("followed point from the board's centre, frame after", off, "pt", "<=", 1.0);
  return ok ? 0 : 1;
}
