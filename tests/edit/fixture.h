/*
 * Builds a fresh PdfViewerApp for each test and destroys it before deleting its folder. Tests call
 * the client::app operations on app directly, then compare the document (stored, doc_has,
 * doc_len), the snapshot from app->sidecar() and the queue behind sent_count. The put helpers
 * write straight into the document's maps, which seeds records or imitates a change made
 * elsewhere. The queue exists only after join_room.
 */
#pragma once
// A sandboxed application object on a fake clock, in local-document mode, with helpers to look
// at the document and at what was sent to the room.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "client/app/markup_ops.h"
#include "shared/channel.h"
#include "shared/sys/clock.h"

namespace edit_test {

using namespace std::chrono_literals;
using client::app::PdfViewerApp;
using shared::model::Color;
using shared::model::PagePoint;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; the removal below clears what an earlier
    // run with the same id may have left.
    folder_ = std::filesystem::temp_directory_path() /
              ("cantelior-edit-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    clock = std::make_shared<shared::sys::FakeClock>();
    app = PdfViewerApp::with_session({folder_, "ana", clock, 7});
    app->mode.value = client::app::AppMode::LocalDocument{};
  }
  void TearDown() override {
    // The application goes first, so that nothing it may still do while closing meets a deleted
    // folder.
    app.reset();
    std::filesystem::remove_all(folder_);
  }

  client::app::MarkupState& m() { return client::app::markup(*app); }

  // Room mode with a live outgoing queue.
  void join_room() {
    app->mode.value = client::app::AppMode::Room{"ROOM1", std::nullopt};
    auto [tx, rx] = shared::channel<shared::messages::MessagePayload>();
    app->room_sync.outgoing = std::move(tx);
    sent = std::make_unique<shared::Receiver<shared::messages::MessagePayload>>(std::move(rx));
  }
  // Counting empties the queue, so a second call reports only what arrived since the first.
  // Without a room the answer is 0.
  size_t sent_count() {
    size_t n = 0;
    while (sent && sent->try_recv()) ++n;
    return n;
  }

  size_t doc_len(std::string_view map) {
    auto mref = app->doc().get_map(map);
    if (!mref) return 0;
    auto t = app->doc().transact();
    return t.len(*mref);
  }
  bool doc_has(std::string_view map, std::string_view key) {
    auto mref = app->doc().get_map(map);
    if (!mref) return false;
    auto t = app->doc().transact();
    return t.contains(*mref, key);
  }
  template <class T>
  std::optional<T> stored(std::string_view map, std::string_view id) {
    // Empty for a missing entry and for one that does not decode; doc_has tells the two apart.
    return client::app::read_stored<T>(*app, map, id);
  }
  template <class T>
  void put(std::string_view map, const T& rec) {
    // The record's own id is the key, so putting the same id again replaces the entry. Tests that
    // need it in the snapshot call refresh_snapshot_from_doc afterwards.
    auto mref = app->doc().get_or_insert_map(map);
    auto t = app->doc().transact_mut();
    t.insert(mref, rec.id, shared::encode(rec));
    t.commit();
  }
  void put_bytes(std::string_view map, std::string_view key, std::vector<uint8_t> bytes) {
    auto mref = app->doc().get_or_insert_map(map);
    auto t = app->doc().transact_mut();
    t.insert(mref, key, bytes);
    t.commit();
  }
  void put_text(std::string_view map, std::string_view key, std::string_view text) {
    auto mref = app->doc().get_or_insert_map(map);
    auto t = app->doc().transact_mut();
    t.insert_text(mref, key, text);
    t.commit();
  }
  // Moves on past the undo manager's capture time-out.
  void later() { clock->advance(1000ms); }

  std::shared_ptr<shared::sys::FakeClock> clock;
  std::unique_ptr<PdfViewerApp> app;
  // Null until join_room; resetting it closes the receiving end.
  std::unique_ptr<shared::Receiver<shared::messages::MessagePayload>> sent;

 private:
  std::filesystem::path folder_;
};

}  // namespace edit_test
