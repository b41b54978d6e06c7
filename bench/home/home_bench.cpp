// The home-screen frame: 100 recent items (90 rooms, 10 scores), 5 people, 3 invitations, 20 live
// rooms and a search typed, drawn through the real prologue of a signed-in application object.
#include <benchmark/benchmark.h>

#include "client/auth/auth_controller.h"
#include "client/theme/painter.h"
#include "bench/home/home_rig.h"

namespace {

// The base constructor has already built the application and its page sink, so this body only
// fills in state, all of it before the first frame is drawn.
struct HomeRig : bench_home::HomeScreenRig {
  HomeRig() {
    app->account.auth->state.value = client::auth::AuthState::SignedIn{{"tok", "anna@x", "anna", std::nullopt}};
    auto& items = app->history().config.items;
    for (int i = 0; i < 100; ++i) {
      client::history::HistoryItem it;
      // Items 0 to 89 become rooms and 90 to 99 score files, which keep the default item type.
      // Each item is 600 seconds older than the one before, so the list is built newest first:
      // item 99 lies 59,400 seconds behind item 0.
      if (i < 90) {
        it.id = "ROOM" + std::to_string(i);
        it.item_type = client::history::ItemType::RemoteRoom;
        it.name = "Quartet " + std::to_string(i);
        it.tags = {"baroque", "strings"};
        it.members = {"ben", "cy", "dee"};
        it.owner = "anna";
        if (i < 20) app->room.room_statuses[it.id] = {"ben"};
      } else {
        it.id = "/scores/Etude " + std::to_string(i) + ".pdf";
      }
      it.last_accessed = 1'700'000'000 - uint64_t(i) * 600;
      items.push_back(std::move(it));
    }
    for (int i = 0; i < 5; ++i)
      app->history().config.connected_users.push_back({"friend" + std::to_string(i), 1'700'000'000, {"ROOM1"}});
    for (int i = 0; i < 3; ++i)
      app->account.auth->invitations.push_back({i + 1, "INV" + std::to_string(i), "Trio", "ben"});
    app->home.room_search = "quartet";
    client::theme::set_shape_log(nullptr);
  }
};

void BM_HomeFrame(benchmark::State& state) {
  HomeRig r;
  for (int i = 0; i < 40; ++i) r.frame();  // past the entrance
  for (auto _ : state) r.frame();
}
// Process CPU time counts the work of every thread, so work a frame hands to another thread is
// included.
BENCHMARK(BM_HomeFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
