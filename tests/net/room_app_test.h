#pragma once
// A room member's application object for room tests: a sandboxed object in room "AB12" whose
// queue ends are the test's (what it sends, what the relay delivers) with a handle held, and
// hooks that record what reaches the user state and the page stream. The account hooks stay real.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "client/sync/room_sync.h"

namespace room_test {

namespace msg = shared::messages;

inline std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// An update from another member that sets key in map.
inline std::vector<uint8_t> peer_update(ydoc::Doc& peer, const std::string& map, const std::string& key,
                                        std::string_view value) {
  auto before = peer.state_vector();
  {
    auto t = peer.transact_mut();
    t.insert(peer.get_or_insert_map(map), key, bytes(value));
  }
  return peer.encode_state_as_update(before);
}

class RoomAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::temp_directory_path() /
             ("room-app-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(folder);
    app = client::app::PdfViewerApp::with_session({folder, "ana", clock, 7});
    auto [otx, orx] = shared::channel<msg::MessagePayload>();
    auto [itx, irx] = shared::channel<msg::MessagePayload>();
    app->room_sync.outgoing = std::move(otx);
    app->room_sync.incoming = std::move(irx);
    app->room_sync.handle = client::sync::NetHandle{};
    sent = std::move(orx);
    relay = std::move(itx);
    app->mode.value = client::app::AppMode::Room{"AB12", std::nullopt};
    auto& h = app->room_sync.hooks;
    h.record_user_interactions = [this](const std::vector<std::pair<std::string, std::optional<std::string>>>& met) {
      for (const auto& [n, r] : met) interactions.push_back(n + "@" + r.value_or("-"));
    };
    h.track_room = [this](const std::string& c, const std::string& n, float) { tracked.push_back(c + ":" + n); };
    h.screen_width = [] { return 1000.0f; };
    h.load_pdf = [this](std::vector<uint8_t> b) { loaded.push_back(std::move(b)); };  // no page stream
    interactions.clear();
    tracked.clear();
    loaded.clear();
    peer = ydoc::Doc{ydoc::DocOptions{99}};
  }
  void TearDown() override {
    app.reset();
    std::filesystem::remove_all(folder);
  }

  std::vector<msg::MessagePayload> take_sent() {
    std::vector<msg::MessagePayload> out;
    while (auto m = sent.try_recv()) out.push_back(std::move(*m));
    return out;
  }
  bool has_key(const std::string& map, const std::string& key) {
    auto m = app->doc().get_map(map);
    if (!m) return false;
    auto t = app->doc().transact();
    return t.contains(*m, key);
  }
  void local_write(const std::string& key) {
    auto t = app->doc().transact_mut();
    t.insert(app->doc().get_or_insert_map("texts_map"), key, bytes("local"));
  }
  void hold_pdf() { app->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(bytes("%PDF-1.4")); }
  // What a room start leaves behind, then the next frame's room reset.
  void enter_room(const std::string& code, bool joining) {
    app->mode.value = client::app::AppMode::Room{code, std::nullopt};
    app->room_sync.joining = joining;
    client::sync::reset_room_scoped_state(*app);
  }
  std::string toast() const { return app->status.status ? app->status.status->text : ""; }

  std::filesystem::path folder;
  std::shared_ptr<shared::sys::FakeClock> clock = std::make_shared<shared::sys::FakeClock>();
  std::unique_ptr<client::app::PdfViewerApp> app;
  shared::Receiver<msg::MessagePayload> sent;
  shared::Sender<msg::MessagePayload> relay;
  std::vector<std::string> interactions, tracked;
  std::vector<std::vector<uint8_t>> loaded;
  ydoc::Doc peer{ydoc::DocOptions{99}};
};

}  // namespace room_test
