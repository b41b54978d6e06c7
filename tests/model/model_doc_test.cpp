// The shared document's organisation: root maps, reading one mark, the undo scope, the one-step
// write and the application object's core.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "client/app/pdf_viewer_app.h"
#include "client/model/map_value.h"
#include "client/model/root_maps.h"
#include "client/model/undo_scope.h"

namespace {
using namespace client;
using namespace client::model;
using shared::piano::PianoStampData;
using shared::sys::FakeClock;

// The set drops repeats, so its size of 22 counts distinct names. In the loop a name's index
// doubles as its MarkKind, so moving an entry among the first kMarkKindCount names of the table
// changes which kind its map stands for.
TEST(RootMaps, NamesOrderAndScope) {
  std::set<std::string_view> seen(kRecordRootMaps.begin(), kRecordRootMaps.end());
  EXPECT_EQ(seen.size(), 22u);
  EXPECT_EQ(kRecordRootMaps.front(), "strokes_map");
  EXPECT_EQ(kRecordRootMaps[4], "audios_map");
  EXPECT_EQ(kRecordRootMaps.back(), "piano_keyboards_map");
  for (size_t i = 0; i < kMarkKindCount; ++i) {
    EXPECT_TRUE(kRecordRootMaps[i].ends_with("_map"));
    EXPECT_EQ(kind_of_root_map(kRecordRootMaps[i]), static_cast<MarkKind>(i));
  }
  // The room's metadata map belongs to no mark kind, so the lookup comes back empty.
  EXPECT_FALSE(kind_of_root_map(kRoomMetadata));
  // The undo manager's creation order is a permutation with audios last.
  std::set<std::string_view> scope(kUndoScopeOrder.begin(), kUndoScopeOrder.end());
  // Sets compare members without their order, so the two checks after this one pin the ends of the
  // creation order separately.
  EXPECT_EQ(scope, seen);
  EXPECT_EQ(kUndoScopeOrder.back(), kAudiosMap);
  EXPECT_EQ(kUndoScopeOrder.front(), "strokes_map");
}

// A record is read leniently at its end but not when cut short: extra trailing bytes are ignored,
// while a missing byte, a non-byte value, an unknown key or an absent map each give an empty
// result.
TEST(MapValue, OnlyDecodableBuffersAreRecords) {
  ydoc::Doc doc;
  PianoStampData s;
  s.id = "piano-1";
  auto good = shared::encode(s);
  auto longer = good;
  longer.insert(longer.end(), {9, 9, 9});
  auto bad = good;
  // One byte short of a full encoding is enough to make the decode fail.
  bad.resize(bad.size() - 1);
  auto map = doc.get_or_insert_map("piano_stamps_map");
  {
    // The write transaction ends with this block, before the read transaction below is opened.
    auto t = doc.transact_mut();
    t.insert(map, "good", good);
    t.insert(map, "longer", longer);
    t.insert(map, "bad", bad);
    t.insert_text(map, "text", "not bytes");
  }
  auto t = doc.transact();
  EXPECT_EQ(read_record<PianoStampData>(doc, t, "piano_stamps_map", "good"), s);
  EXPECT_EQ(read_record<PianoStampData>(doc, t, "piano_stamps_map", "longer"), s);
  EXPECT_FALSE(read_record<PianoStampData>(doc, t, "piano_stamps_map", "bad"));
  EXPECT_FALSE(read_record<PianoStampData>(doc, t, "piano_stamps_map", "text"));
  EXPECT_FALSE(read_record<PianoStampData>(doc, t, "piano_stamps_map", "none"));
  // The key exists, but in another map; records are looked up by map name and key together.
  EXPECT_FALSE(read_record<PianoStampData>(doc, t, "piano_marks_map", "good"));
  EXPECT_FALSE(doc.get_map("piano_marks_map"));  // reading created nothing
  EXPECT_EQ(t.len(map), 4u);                      // and left every entry in place
}

// Each test gets a new app on a fake clock, so time moves only when a test advances it. The undo
// tests rely on this, because edits are grouped into steps by elapsed time.
struct Fixture : ::testing::Test {
  // Declared before the app because members are initialised in order and the app's initialiser
  // takes this clock.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<app::PdfViewerApp> app =
      app::PdfViewerApp::with_session({.folder = {}, .user_name = "ana", .clock = clock, .client_id = 7});

  // Varying x lets a test tell two versions of a stamp with the same id apart.
  PianoStampData stamp(std::string id, float x = 0.5f) {
    PianoStampData s;
    s.id = std::move(id);
    s.author = app->user_name();
    s.pos = {x, 0.5f};
    return s;
  }
  // An edit that does not reset the capture.
  void plain_insert(std::string_view map, std::string_view key, const std::vector<uint8_t>& bytes) {
    // The transaction ends when the function returns, so each call is an edit of its own. It
    // writes to the document alone and leaves the sidecar to a later refresh or undo.
    auto t = app->doc().transact_mut();
    t.insert(app->doc().get_or_insert_map(map), key, bytes);
  }
  // A map that does not exist counts as empty, and asking for its length does not create it.
  size_t len(std::string_view map) {
    auto m = app->doc().get_map(map);
    if (!m) return 0;
    return app->doc().transact().len(*m);
  }
};

// The record maps exist before anything is written to them, and creating them leaves no undo step.
// The metadata map is absent at this point.
TEST_F(Fixture, FreshObject) {
  EXPECT_TRUE(app->mode.is_home());
  EXPECT_EQ(app->zoom, 1.0f);
  EXPECT_FALSE(app->read_only);
  EXPECT_FALSE(app->selection);
  EXPECT_FALSE(app->last_placed);
  EXPECT_EQ(app->sidecar(), sidecar::SidecarState{});
  auto roots = app->doc().root_names();
  for (auto name : kRecordRootMaps) EXPECT_NE(std::find(roots.begin(), roots.end(), name), roots.end()) << name;
  EXPECT_EQ(std::find(roots.begin(), roots.end(), kRoomMetadata), roots.end());
  EXPECT_FALSE(app->undo_mgr().can_undo());
}

TEST_F(Fixture, AudioIsOutsideTheScope) {
  plain_insert("audios_map", "a1", shared::encode(shared::model::AudioData{"a1", "ana", 0, {}, {1, 2}}));
  EXPECT_FALSE(app->undo_mgr().can_undo());
  plain_insert("piano_keyboards_map", "k1", shared::encode(shared::piano::PianoKeyboardData{}));
  EXPECT_EQ(app->undo_mgr().undo_depth(), 1u);
  plain_insert(kRoomMetadata, "room_name", {1});
  EXPECT_EQ(app->undo_mgr().undo_depth(), 1u);
}

// A one-step write closes the capture on both sides. Three edits at the same instant therefore
// give three steps, where plain edits alone would have merged into one.
TEST_F(Fixture, OneStepWritesAreStepsOfTheirOwn) {
  app->write_one_step(stamp("piano-1"));
  app->write_one_step(stamp("piano-2"));  // no time passes
  EXPECT_EQ(app->undo_mgr().undo_depth(), 2u);
  EXPECT_EQ(app->sidecar().piano_stamps.size(), 2u);
  // A plain edit right after does not merge into the write's step.
  plain_insert("strokes_map", "s1", shared::encode(shared::model::StrokeData{}));
  EXPECT_EQ(app->undo_mgr().undo_depth(), 3u);
  // Steps come off newest first: the stroke, then piano-2, which leaves piano-1. The sidecar
  // follows each undo and redo.
  EXPECT_TRUE(app->undo());
  EXPECT_EQ(len("strokes_map"), 0u);
  EXPECT_TRUE(app->undo());
  EXPECT_EQ(len("piano_stamps_map"), 1u);
  EXPECT_EQ(app->sidecar().piano_stamps.count("piano-1"), 1u);
  EXPECT_EQ(app->sidecar().piano_stamps.count("piano-2"), 0u);
  EXPECT_TRUE(app->redo());
  EXPECT_EQ(app->sidecar().piano_stamps.count("piano-2"), 1u);
}

// The second edit comes 499 ms after the first and joins its step. The third comes at 1000 ms, 501
// ms after the second, and starts a new one. The first undo therefore removes t3 alone, the next
// removes t1 and t2 together, and a third finds nothing and returns false.
TEST_F(Fixture, PlainEditsWithin500msAreOneStep) {
  plain_insert("texts_map", "t1", shared::encode(shared::model::TextData{}));
  clock->advance(std::chrono::milliseconds(499));
  plain_insert("texts_map", "t2", shared::encode(shared::model::TextData{}));
  EXPECT_EQ(app->undo_mgr().undo_depth(), 1u);
  clock->advance(std::chrono::milliseconds(501));
  plain_insert("texts_map", "t3", shared::encode(shared::model::TextData{}));
  EXPECT_EQ(app->undo_mgr().undo_depth(), 2u);
  EXPECT_TRUE(app->undo());
  EXPECT_EQ(len("texts_map"), 2u);
  EXPECT_TRUE(app->undo());
  EXPECT_EQ(len("texts_map"), 0u);
  EXPECT_FALSE(app->undo());
}

TEST_F(Fixture, UndoNeverRemovesAClip) {
  app->write_one_step(stamp("piano-1"));
  // Two seconds is past the grouping window, so the clip could not have merged into the stamp's
  // step in any case.
  clock->advance(std::chrono::seconds(2));
  plain_insert("audios_map", "a1", shared::encode(shared::model::AudioData{"a1", "ana", 0, {}, {1}}));
  EXPECT_TRUE(app->undo());  // reverts the stamp, the step before the clip
  EXPECT_EQ(len("piano_stamps_map"), 0u);
  EXPECT_EQ(len("audios_map"), 1u);
  // The clip was written to the document only; undo brought the sidecar up to date with it.
  EXPECT_EQ(app->sidecar().audios.count("a1"), 1u);
  EXPECT_FALSE(app->undo());
  EXPECT_EQ(len("audios_map"), 1u);
}

// The undo manager also captures changes that arrive from another client, so a local undo can take
// back a peer's comment.
TEST_F(Fixture, ReceivedUpdateIsAStep) {
  ydoc::Doc peer(ydoc::DocOptions{.client_id = 99});
  {
    auto t = peer.transact_mut();
    t.insert(peer.get_or_insert_map("comments_map"), "c1", shared::encode(shared::model::CommentData{"c1"}));
  }
  auto update = peer.encode_state_as_update();
  ASSERT_TRUE(app->doc().apply_update(update));
  // Applying the update changes the document; this call carries the change into the sidecar.
  app->refresh_snapshot_from_doc();
  EXPECT_EQ(app->sidecar().comments.count("c1"), 1u);
  EXPECT_TRUE(app->undo());
  EXPECT_EQ(len("comments_map"), 0u);
  EXPECT_TRUE(app->sidecar().comments.empty());
}

// The record's id is its key in the map, so a second write with the same id overwrites the first
// in both document and sidecar.
TEST_F(Fixture, OneStepWriteReplacesTheEntry) {
  app->write_one_step(stamp("piano-1", 0.1f));
  app->write_one_step(stamp("piano-1", 0.9f));
  EXPECT_EQ(len("piano_stamps_map"), 1u);
  auto t = app->doc().transact();
  auto inDoc = read_record<PianoStampData>(app->doc(), t, "piano_stamps_map", "piano-1");
  ASSERT_TRUE(inDoc);
  EXPECT_EQ(inDoc->pos.x, 0.9f);
  EXPECT_EQ(app->sidecar().piano_stamps.at("piano-1").pos.x, 0.9f);
}

TEST_F(Fixture, OneStepWriteInsideATransactionIsAnInternalError) {
  // Held open until the end of the test: the write needs a transaction of its own and throws while
  // this one is alive.
  auto t = app->doc().transact_mut();
  EXPECT_THROW(app->write_one_step(stamp("piano-1")), shared::Panic);
}

// Adopting a snapshot fills both the document and the sidecar but records no step; otherwise the
// first undo could empty a score that was just opened.
TEST_F(Fixture, LoadedSnapshotCannotBeUndone) {
  sidecar::SidecarState loaded;
  loaded.pdf_path = "/x.pdf";
  loaded.texts["t"] = shared::model::TextData{"t", "bo"};
  loaded.audios["a"] = shared::model::AudioData{"a", "bo"};
  app->adopt_snapshot(loaded, true);
  EXPECT_EQ(app->sidecar(), loaded);
  EXPECT_EQ(len("texts_map"), 1u);
  EXPECT_EQ(len("audios_map"), 1u);
  EXPECT_FALSE(app->undo_mgr().can_undo());
  // Undo keeps the snapshot's path.
  app->write_one_step(stamp("piano-1"));
  EXPECT_TRUE(app->undo());
  EXPECT_EQ(app->sidecar().pdf_path, "/x.pdf");
  // Only the stamp's step was reverted; the adopted text stays.
  EXPECT_EQ(app->sidecar().texts.count("t"), 1u);
}

TEST_F(Fixture, CloseDocumentStartsOver) {
  app->mode.value = app::AppMode::Room{"ABC123", "Quartet"};
  app->write_one_step(stamp("piano-1"));
  app->selection = shared::tools::SelectedItem{shared::tools::SelectedKind::PianoStamp, "piano-1"};
  app->last_placed = app->selection;
  app->close_document();
  EXPECT_TRUE(app->mode.is_home());
  EXPECT_FALSE(app->selection);
  EXPECT_FALSE(app->last_placed);
  EXPECT_EQ(app->sidecar(), sidecar::SidecarState{});
  // The helper asks the app for its document on each call, so this reads the one held after
  // closing.
  EXPECT_EQ(len("piano_stamps_map"), 0u);
  EXPECT_FALSE(app->undo_mgr().can_undo());
  // Undo tracking still works after closing, and the count starts again from one.
  app->write_one_step(stamp("piano-2"));
  EXPECT_EQ(app->undo_mgr().undo_depth(), 1u);
}

TEST(AppSession, ObjectsAreIsolated) {
  // The process id in the path keeps test runs going on at the same time out of each other's
  // folders.
  auto base = std::filesystem::temp_directory_path() / ("app-session-" + std::to_string(::getpid()));
  auto a = app::PdfViewerApp::with_session({.folder = base / "a", .user_name = "a"});
  auto b = app::PdfViewerApp::with_session({.folder = base / "b", .user_name = "b"});
  EXPECT_TRUE(std::filesystem::is_directory(a->session_folder()));
  EXPECT_NE(a->session_folder(), b->session_folder());
  a->write_one_step(shared::model::TextData{"t"});
  EXPECT_TRUE(b->sidecar().texts.empty());
  std::filesystem::remove_all(base);
}

}  // namespace
