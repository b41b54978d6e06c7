// Copies between the annotation snapshot and the shared document.
#include <gtest/gtest.h>

#include "client/sidecar/kinds.h"
#include "tests/sidecar/layouts.h"
#include "ydoc/ydoc.h"

namespace {
using namespace client::sidecar;

// Works on its own copy. The document carries neither PDF field, so both must be cleared before a
// snapshot is compared with one read back.
SidecarState without_pdf(SidecarState s) {
  s.pdf_path.reset();
  s.embedded_pdf.reset();
  return s;
}

// A missing map counts as 0, the same as an empty one; a test that must tell them apart asks
// get_map itself.
size_t len(const ydoc::Doc& doc, std::string_view map) {
  auto m = doc.get_map(map);
  return m ? doc.transact().len(*m) : 0;
}

TEST(DocCopy, EmptyDocumentGivesEmptySnapshot) {
  ydoc::Doc doc;
  EXPECT_EQ(SidecarState::from_doc(doc), SidecarState{});
}

// The rich snapshot has an entry in every map, so a count of 0 names a map that the sync left out.
// The sync must not create the room metadata map either.
TEST(DocCopy, RoundTripOfEveryKind) {
  ydoc::Doc doc;
  auto s = sidecar_test::rich_state();
  s.sync_to_doc(doc);
  for (auto name : client::model::kRecordRootMaps) EXPECT_GE(len(doc, name), 1u) << name;
  EXPECT_FALSE(doc.get_map(client::model::kRoomMetadata));
  EXPECT_EQ(SidecarState::from_doc(doc), without_pdf(s));
}

// The key and the record's id differ on purpose: a copy that rebuilt keys from ids would store
// this under "the-id" and fail the count.
TEST(DocCopy, KeysAreCarriedAsFound) {
  ydoc::Doc doc;
  SidecarState s;
  s.texts["other-key"] = shared::model::TextData{"the-id"};
  s.sync_to_doc(doc);
  auto back = SidecarState::from_doc(doc);
  ASSERT_EQ(back.texts.count("other-key"), 1u);
  EXPECT_EQ(back.texts.at("other-key").id, "the-id");
}

// Entries missing from a snapshot stay in the document. After an empty snapshot and one holding
// only s2, both s1 and s2 must be there, hence the size of 2.
TEST(DocCopy, SyncNeverRemoves) {
  ydoc::Doc doc;
  SidecarState a;
  a.strokes["s1"] = shared::model::StrokeData{"s1"};
  a.sync_to_doc(doc);
  auto before = doc.encode_state_vector();
  SidecarState{}.sync_to_doc(doc);
  EXPECT_EQ(doc.encode_state_vector(), before);  // nothing written at all
  SidecarState b;
  b.strokes["s2"] = shared::model::StrokeData{"s2"};
  b.sync_to_doc(doc);
  auto back = SidecarState::from_doc(doc);
  EXPECT_EQ(back.strokes.size(), 2u);
}

// A copy of a snapshot that the document already holds (a save) writes nothing: no undo step,
// so what was undone can still be redone, and nothing for the room. A changed entry is written.
TEST(DocCopy, SyncOfEqualEntriesWritesNothingAndKeepsRedo) {
  ydoc::Doc doc;
  auto strokes = doc.get_or_insert_map("strokes_map");
  ydoc::UndoManager undo(doc, strokes);
  // Ending the capture after each insert makes each stroke its own undo step. The undo below
  // therefore takes back s2 alone, and the mirror read afterwards holds only s1.
  for (const char* id : {"s1", "s2"}) {
    shared::model::StrokeData st;
    st.id = id;
    doc.transact_mut().insert(strokes, id, shared::encode(st));
    undo.stop_capturing();
  }
  ASSERT_TRUE(undo.undo());
  auto mirror = SidecarState::from_doc(doc);
  const auto before = doc.encode_state_vector();
  mirror.sync_to_doc(doc);
  EXPECT_EQ(doc.encode_state_vector(), before);
  EXPECT_TRUE(undo.can_redo());
  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(SidecarState::from_doc(doc).strokes.size(), 2u);

  // The mirror still lacks s2, but s1 now differs from its stored record, so this sync has to
  // write it.
  mirror.strokes.at("s1").thickness = 9;
  mirror.sync_to_doc(doc);
  EXPECT_EQ(SidecarState::from_doc(doc).strokes.at("s1").thickness, 9);
}

TEST(DocCopy, SkipsValuesThatAreNotRecordsAndLeavesThem) {
  ydoc::Doc doc;
  shared::piano::PianoStampData good;
  good.id = "piano-good";
  auto map = doc.get_or_insert_map("piano_stamps_map");
  auto with_tail = shared::encode(good);
  // Two extra bytes follow a complete record. The reader must accept the record and ignore the
  // tail, so this entry reads back equal to the good one.
  with_tail.insert(with_tail.end(), {7, 7});
  {
    // The inner block ends the write transaction before from_doc reads the document.
    auto t = doc.transact_mut();
    t.insert(map, "piano-good", shared::encode(good));
    t.insert(map, "piano-tail", with_tail);
    t.insert_text(map, "piano-text", "hello");
    t.insert(map, "piano-junk", std::vector<uint8_t>{1, 2, 3});
    t.insert(doc.get_or_insert_map("room_metadata"), "room_name", std::vector<uint8_t>{1});
  }
  auto s = SidecarState::from_doc(doc);
  // Of four entries, the good one and the one with a tail decode; the text and the three junk
  // bytes are skipped. Reading must not delete what it skips, so the map still counts 4.
  EXPECT_EQ(s.piano_stamps.size(), 2u);
  EXPECT_EQ(s.piano_stamps.at("piano-good"), good);
  EXPECT_EQ(s.piano_stamps.at("piano-tail"), good);
  EXPECT_EQ(len(doc, "piano_stamps_map"), 4u);
}

}  // namespace
