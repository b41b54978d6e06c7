/*
 * Gives each test a fresh app in its own temporary folder, opened as a local document. Tests put
 * records straight into the shared document's maps, drive the app, then look at the maps. After
 * join_room the fixture holds the receiving end of the app's outgoing channel, so updates() sees
 * what was queued without a network.
 */
#pragma once
// A sandboxed application object on a fake clock with a few blank pages, and helpers to store
// marks and to read what the room was sent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/markup_ops.h"
#include "shared/channel.h"
#include "shared/messages/messages.h"
#include "shared/sys/clock.h"

namespace interact_test {

using namespace std::chrono_literals;
using client::app::PdfViewerApp;
using shared::model::PagePoint;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;
using client::tools::ToolType;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps test processes running at once out of each other's files.
    folder_ = std::filesystem::temp_directory_path() /
              ("cantelior-interact-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    clock = std::make_shared<shared::sys::FakeClock>();
    app = PdfViewerApp::with_session({folder_, "ana", clock, 7});
    app->mode.value = client::app::AppMode::LocalDocument{};
    app->document.pages.page_textures.resize(3);
  }
  void TearDown() override {
    // The app goes first, so it is gone before its folder is deleted.
    app.reset();
    std::filesystem::remove_all(folder_);
  }

  // The channel belongs to the current app: a test that replaces app must call this again.
  void join_room() {
    app->mode.value = client::app::AppMode::Room{"ROOM1", std::nullopt};
    auto [tx, rx] = shared::channel<shared::messages::MessagePayload>();
    app->room_sync.outgoing = std::move(tx);
    sent = std::make_unique<shared::Receiver<shared::messages::MessagePayload>>(std::move(rx));
  }
  // The SyncUpdates queued since the last call.
  std::vector<shared::messages::SyncUpdate> updates() {
    // Without a room the result is empty; messages of other kinds are taken off the queue and
    // dropped.
    std::vector<shared::messages::SyncUpdate> out;
    while (sent) {
      auto m = sent->try_recv();
      if (!m) break;
      if (auto* u = std::get_if<shared::messages::SyncUpdate>(&*m)) out.push_back(*u);
    }
    return out;
  }

  template <class T>
  void put(std::string_view map, const T& rec) {
    auto mref = app->doc().get_or_insert_map(map);
    auto t = app->doc().transact_mut();
    // Keyed by the record's own id, so a second put with that id replaces the first.
    t.insert(mref, rec.id, shared::encode(rec));
  }
  void put_bytes(std::string_view map, std::string_view key, std::vector<uint8_t> bytes) {
    auto mref = app->doc().get_or_insert_map(map);
    auto t = app->doc().transact_mut();
    t.insert(mref, key, bytes);
  }
  template <class T>
  std::optional<T> stored(std::string_view map, std::string_view id) {
    return client::app::read_stored<T>(*app, map, id);
  }
  // Tests for the key alone, without decoding its value; a missing map counts as false.
  bool has(std::string_view map, std::string_view key) {
    auto mref = app->doc().get_map(map);
    if (!mref) return false;
    auto t = app->doc().transact();
    return t.contains(*mref, key);
  }

  std::filesystem::path folder_;
  std::shared_ptr<shared::sys::FakeClock> clock;
  std::unique_ptr<PdfViewerApp> app;
  std::unique_ptr<shared::Receiver<shared::messages::MessagePayload>> sent;
};

}  // namespace interact_test
