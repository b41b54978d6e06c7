// Undo manager behaviour on its own (timelines against yjs are in peer_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/ydoc/script.h"
#include "ydoc/ydoc.h"

namespace ydoc_test {
namespace {

using ydoc::Bytes;
using ydoc::Doc;
using ydoc::DocOptions;
using ydoc::UndoManager;

// Drives an undo manager against one document with two root maps, of which only stamps is in the
// manager's scope. Each set() is a write transaction of its own that commits when its local handle
// is destroyed, and that commit is what the manager sees. Time is the plain counter now, read
// through the injected clock, so tests place changes inside or outside the capture window by
// adding to it between calls. Results are checked through stack depths and the sorted JSON from
// dump().
struct Fixture {
  Doc doc{DocOptions{1, true}};
  ydoc::MapRef stamps = doc.get_or_insert_map("piano_stamps_map");
  ydoc::MapRef audios = doc.get_or_insert_map("audios_map");
  std::uint64_t now = 5000;
  std::unique_ptr<UndoManager> um;

  explicit Fixture(UndoManager::Options o = {}) {
    // Captures this, so the fixture has to stay where it was constructed.
    o.clock = [this] { return now; };
    um = std::make_unique<UndoManager>(doc, stamps, std::move(o));
  }
  void set(ydoc::MapRef m, const std::string& k, Bytes v) {
    auto t = doc.transact_mut();
    t.insert(m, k, v);
  }
  std::string dump(ydoc::MapRef m) { return doc.transact().to_json(m); }
};

TEST(Undo, EmptyStacksReportNoChange) {
  Fixture f;
  EXPECT_FALSE(f.um->undo());
  EXPECT_FALSE(f.um->redo());
  EXPECT_FALSE(f.um->can_undo());
}

TEST(Undo, OutOfScopeChangeUndoesTheStepBeforeIt) {
  Fixture f;
  f.set(f.stamps, "s", Bytes{1});
  f.now += 1000;
  f.set(f.audios, "clip", Bytes{2});
  // The audios change adds no step, so undo() reaches past it to "s" and leaves "clip" in place.
  EXPECT_EQ(f.um->undo_depth(), 1u);
  EXPECT_TRUE(f.um->undo());
  EXPECT_EQ(f.dump(f.stamps), "{}");
  EXPECT_EQ(f.dump(f.audios), R"({"clip":{"bin":"02"}})");
  EXPECT_FALSE(f.um->undo());
}

TEST(Undo, CaptureTimeoutAndStopCapturing) {
  Fixture f;
  f.set(f.stamps, "a", Bytes{1});
  f.now += 499;
  f.set(f.stamps, "b", Bytes{2});  // joins the first step
  EXPECT_EQ(f.um->undo_depth(), 1u);
  f.now += 10;
  f.um->stop_capturing();
  f.set(f.stamps, "c", Bytes{3});  // a step of its own despite the short gap
  EXPECT_EQ(f.um->undo_depth(), 2u);
  f.now += 500;
  f.set(f.stamps, "d", Bytes{4});  // exactly the timeout: a new step
  EXPECT_EQ(f.um->undo_depth(), 3u);
}

TEST(Undo, ReplacedValueComesBackAfterGc) {
  Fixture f;
  // The document runs with gc on, so the overwritten 64 bytes must survive the second commit for
  // undo() to restore them.
  Bytes big(64, 7);
  f.set(f.stamps, "k", big);
  f.now += 1000;
  f.set(f.stamps, "k", Bytes{1});
  ASSERT_TRUE(f.um->undo());
  auto t = f.doc.transact();
  auto v = t.get(f.stamps, "k");
  ASSERT_TRUE(v && v->is_bytes());
  EXPECT_EQ(Bytes(v->bytes.begin(), v->bytes.end()), big);
}

TEST(Undo, RedoStackClearedByNewChangeAndByClear) {
  Fixture f;
  f.set(f.stamps, "a", Bytes{1});
  ASSERT_TRUE(f.um->undo());
  EXPECT_TRUE(f.um->can_redo());
  f.now += 1000;
  f.set(f.stamps, "b", Bytes{2});
  EXPECT_FALSE(f.um->can_redo());
  f.um->clear();
  EXPECT_FALSE(f.um->can_undo());
  EXPECT_FALSE(f.um->undo());
  // clear() forgets the steps but leaves the content they made, so "b" remains.
  EXPECT_EQ(f.dump(f.stamps), R"({"b":{"bin":"02"}})");
}

TEST(Undo, OnlyTrackedOriginsAreRecorded) {
  UndoManager::Options o;
  o.tracked_origins = {std::string("local")};
  Fixture f(std::move(o));
  // set() passes no origin, which is not in tracked_origins, so this write gives no step.
  f.set(f.stamps, "untagged", Bytes{1});
  {
    // The inner block ends the transaction, so its commit has run before the depth is read.
    auto t = f.doc.transact_mut(std::string("local"));
    t.insert(f.stamps, "tagged", Bytes{2});
  }
  EXPECT_EQ(f.um->undo_depth(), 1u);
  ASSERT_TRUE(f.um->undo());
  EXPECT_EQ(f.dump(f.stamps), R"({"untagged":{"bin":"01"}})");
}

TEST(Undo, ReceivedUpdateIsAStep) {
  Fixture f;
  // Client id 2 keeps the remote items' ids apart from those of the fixture's client 1.
  Doc remote(DocOptions{2, true});
  {
    auto t = remote.transact_mut();
    t.insert(remote.get_or_insert_map("piano_stamps_map"), "r", Bytes{9});
  }
  ASSERT_TRUE(f.doc.apply_update(remote.encode_state_as_update()).ok());
  ASSERT_TRUE(f.um->undo());
  EXPECT_EQ(f.dump(f.stamps), "{}");
  ASSERT_TRUE(f.um->redo());
  EXPECT_EQ(f.dump(f.stamps), R"({"r":{"bin":"09"}})");
}

TEST(Undo, RefusedWhileATransactionIsOpen) {
  Fixture f;
  f.set(f.stamps, "a", Bytes{1});
  // Even a read transaction blocks undo(); once end() releases it, the same step can still be
  // undone.
  auto t = f.doc.transact();
  EXPECT_THROW(f.um->undo(), ydoc::TransactionError);
  t.end();
  EXPECT_TRUE(f.um->undo());
}

TEST(Undo, AddedScopeIsTracked) {
  Fixture f;
  auto strokes = f.doc.get_or_insert_map("strokes_map");
  f.um->add_to_scope(strokes);
  f.um->add_to_scope(strokes);  // twice is harmless
  f.set(strokes, "s", Bytes{1});
  ASSERT_TRUE(f.um->undo());
  EXPECT_EQ(f.dump(strokes), "{}");
}

TEST(Undo, ManagerMayOutliveDocHandle) {
  auto doc = std::make_unique<Doc>(DocOptions{1, true});
  auto m = doc->get_or_insert_map("m");
  UndoManager um(*doc, m);
  {
    auto t = doc->transact_mut();
    t.insert(m, "k", Bytes{1});
  }
  // Destroys only the handle; the manager must still reach the document state to undo.
  doc.reset();
  EXPECT_TRUE(um.undo());
}

}  // namespace
}  // namespace ydoc_test
