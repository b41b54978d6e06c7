// A generated document with three comments by "ana" on an application object over an in-memory
// user state that counts its writes.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "client/app/pdf_viewer_app.h"
#include "client/credentials/credential_store.h"
#include "shared/sys/clock.h"
#include "tests/history/test_support.h"

using client::app::AppMode;
using client::app::PdfViewerApp;
using shared::model::CommentData;

// The helpers write to the document alone; app->sidecar() holds a separate snapshot that follows
// after refresh_snapshot_from_doc. A test that plants a value with put or put_bytes must refresh
// if it needs the snapshot to agree.
class CommentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    storage = std::make_shared<history_test::MemoryStorage>();
    auto clock = std::make_shared<shared::sys::FakeClock>();
    auto history = client::history::HistoryManager::at("/mem/history.json", {storage, clock});
    // Set before history is moved into the app. The name equals the author of c1 to c3, which
    // makes them the user's own comments.
    history.config.username = "ana";
    client::app::AppSession session;
    session.clock = clock;
    session.client_id = 7;
    app = PdfViewerApp::from_parts(std::move(history), std::make_unique<client::credentials::MemoryStore>(),
                                   std::move(session));
    app->mode.value = AppMode::LocalDocument{};
    for (const char* id : {"c1", "c2", "c3"}) {
      CommentData c{id, "ana", 2, {0.25f, 0.5f}, std::string("text of ") + id, {1, 2, 3, 255}, 1700000000000ULL};
      put(c);
    }
    app->refresh_snapshot_from_doc();
  }

  void put(const CommentData& c) {
    auto map = app->doc().get_or_insert_map("comments_map");
    auto t = app->doc().transact_mut();
    t.insert(map, c.id, shared::encode(c));
    t.commit();
  }
  // Stores the bytes as given, without shared::encode, so a test can plant a value that does not
  // decode as a comment.
  void put_bytes(std::string_view key, std::vector<uint8_t> bytes) {
    auto map = app->doc().get_or_insert_map("comments_map");
    auto t = app->doc().transact_mut();
    t.insert(map, key, bytes);
    t.commit();
  }
  // Uses get_map, not get_or_insert_map, so asking does not create the map; a missing map gives
  // false.
  bool in_doc(std::string_view id) {
    auto map = app->doc().get_map("comments_map");
    auto t = app->doc().transact();
    return map && t.contains(*map, id);
  }
  void join_room() { app->mode.value = AppMode::Room{"ROOM1", std::nullopt}; }

  // Kept here as well as in history, so tests can read its writes and files.
  std::shared_ptr<history_test::MemoryStorage> storage;
  std::unique_ptr<PdfViewerApp> app;
};

