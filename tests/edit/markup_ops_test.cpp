/*
 * Checks the editing operations of client::app by their return values and by what they leave in
 * the document, the snapshot, the editor slots, the undo manager and the room queue. A typical
 * test seeds records with put, sets the state an operation reads, such as text_style, pending_clip
 * or the selection, and then calls it. Order matters: begin_text_edit has to come before
 * commit_text_edit, and the time advanced on the fake clock between two writes decides whether
 * they form one undo step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixture.h"
#include "shared/violin/records.h"

namespace edit_test {
namespace {

namespace ca = client::app;
using shared::model::TextData;

// The author differs from the session's "ana", so tests can tell an edited record, which keeps
// "bo", from one created anew.
TextData text_mark(std::string id, std::string text) {
  TextData t;
  t.id = std::move(id);
  t.author = "bo";
  t.page_index = 2;
  t.pos = {0.25f, 0.5f};
  t.text = std::move(text);
  t.color = {1, 2, 3, 255};
  t.size = 12;
  return t;
}

TEST_F(AppTest, TextEditCommitCases) {
  put("texts_map", text_mark("t1", "old"));
  ASSERT_TRUE(ca::begin_text_edit(*app, "t1"));
  EXPECT_EQ(m().text_buffer, "old");
  EXPECT_EQ(m().text_style.size, 12);
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::Text, "t1"));
  EXPECT_TRUE(m().text_focus_request);
  // The commit takes colour and size from this style, not from the stored record. The author and
  // the spaces around " a " survive it.
  m().text_style = {{9, 9, 9, 255}, 30};
  EXPECT_TRUE(ca::commit_text_edit(*app, " a "));
  auto t = stored<TextData>("texts_map", "t1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text, " a ");
  EXPECT_EQ(t->color, (Color{9, 9, 9, 255}));
  EXPECT_EQ(t->size, 30);
  EXPECT_EQ(t->author, "bo");
  // The commit brings the snapshot up to date itself; no refresh is called here.
  EXPECT_EQ(app->sidecar().texts.at("t1"), *t);
  EXPECT_FALSE(m().text_place);
  EXPECT_FALSE(ca::commit_text_edit(*app, "x"));  // no editor open

  // White space only deletes the mark and the selection naming it.
  ASSERT_TRUE(ca::begin_text_edit(*app, "t1"));
  // The three escaped bytes are U+2003, the em space, in UTF-8, so the blank test has to cover
  // more than ASCII white space.
  EXPECT_TRUE(ca::commit_text_edit(*app, " \t\xE2\x80\x83 "));
  EXPECT_FALSE(doc_has("texts_map", "t1"));
  EXPECT_FALSE(app->selection);
  EXPECT_FALSE(app->sidecar().texts.contains("t1"));
}

// A commit that leaves the record as it was writes nothing: no update, no undo step.
TEST_F(AppTest, TextEditCommitOfTheSameRecordWritesNothing) {
  put("texts_map", text_mark("t1", "a tempo"));
  // Seeding the record is an undoable write too. Without clearing it, can_undo below would be true
  // whatever the commit did.
  app->undo_mgr().clear();
  const auto before = app->doc().encode_state_vector();
  ASSERT_TRUE(ca::begin_text_edit(*app, "t1"));
  EXPECT_FALSE(ca::commit_text_edit(*app, "a tempo"));
  EXPECT_FALSE(m().text_place);
  EXPECT_EQ(app->doc().encode_state_vector(), before);
  EXPECT_FALSE(app->undo_mgr().can_undo());
  EXPECT_EQ(stored<TextData>("texts_map", "t1"), text_mark("t1", "a tempo"));
}

TEST_F(AppTest, TextEditOfAVanishedMarkKeepsTheTypedText) {
  put("texts_map", text_mark("t1", "old"));
  ASSERT_TRUE(ca::begin_text_edit(*app, "t1"));
  {  // another member deletes it meanwhile
    auto map = *app->doc().get_map("texts_map");
    // The block ends this transaction before the commit opens its own; two at once would be an
    // internal error.
    auto txn = app->doc().transact_mut();
    txn.remove(map, "t1");
  }
  // The mark is created again under its old id, with the page and position it had when the editor
  // opened. It counts as a new mark, so its author is now the session's user.
  EXPECT_TRUE(ca::commit_text_edit(*app, "kept"));
  auto t = stored<TextData>("texts_map", "t1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text, "kept");
  EXPECT_EQ(t->page_index, 2);
  EXPECT_EQ(t->pos, (PagePoint{0.25f, 0.5f}));
  EXPECT_EQ(t->author, "ana");
}

// A record replaced meanwhile by one this version cannot read (a newer peer's) is left as it is.
TEST_F(AppTest, TextEditLeavesAnUndecodableEntryAlone) {
  // The entry is tried in two unreadable shapes, bytes that fail to decode and a value of another
  // type. The put at the start of each round restores a readable record.
  for (bool bytes : {true, false}) {
    SCOPED_TRACE(bytes ? "bytes that do not decode" : "a text value");
    put("texts_map", text_mark("t1", "old"));
    ASSERT_TRUE(ca::begin_text_edit(*app, "t1"));
    if (bytes) put_bytes("texts_map", "t1", {1, 2, 3});
    else put_text("texts_map", "t1", "newer");
    EXPECT_FALSE(ca::commit_text_edit(*app, "typed"));
    EXPECT_FALSE(stored<TextData>("texts_map", "t1"));
    // The key is still there although stored finds nothing, so the entry was neither deleted nor
    // replaced by a readable record. The editor closes all the same and the typed text is dropped.
    EXPECT_TRUE(doc_has("texts_map", "t1"));
    EXPECT_FALSE(m().editing_text);
    EXPECT_FALSE(m().text_place);
  }
  // The snapshot may or may not still hold t1 at this point; the check only demands that the typed
  // text did not get in.
  EXPECT_NE(app->sidecar().texts.count("t1") ? app->sidecar().texts.at("t1").text : "", "typed");
}

TEST_F(AppTest, TextEditOpenRefusesMissingAndBadRecords) {
  put_text("texts_map", "txt", "not bytes");
  put_bytes("texts_map", "bad", {1, 2, 3});
  // Three separate refusals: no such key, a text value instead of bytes, and bytes that do not
  // decode.
  for (auto id : {"nope", "txt", "bad"}) EXPECT_FALSE(ca::begin_text_edit(*app, id)) << id;
  EXPECT_FALSE(m().editing_text);
  EXPECT_TRUE(doc_has("texts_map", "bad"));  // left in the document
}

TEST_F(AppTest, EditsWithinTheCaptureTimeOutAreOneUndoStep) {
  put("texts_map", text_mark("t1", "a"));
  // Sets the seeding apart from the edits; otherwise the undo would take the mark away as well.
  // The two commits are only 300 ms apart and merge, so one undo goes from "c" straight back to
  // "a".
  later();
  ASSERT_TRUE(ca::begin_text_edit(*app, "t1"));
  ASSERT_TRUE(ca::commit_text_edit(*app, "b"));
  clock->advance(300ms);
  ASSERT_TRUE(ca::begin_text_edit(*app, "t1"));
  ASSERT_TRUE(ca::commit_text_edit(*app, "c"));
  ca::perform_undo(*app);
  EXPECT_EQ(stored<TextData>("texts_map", "t1")->text, "a");
  EXPECT_EQ(app->sidecar().texts.at("t1").text, "a");
}

TEST_F(AppTest, LigadoEndAndBow) {
  // A click makes a mark 160 points wide: 160 / 800 = 0.2, so 0.3 ends at 0.5, while 0.9 stops at
  // 0.95. The bow is 0.22 of the length, divided by the page height: 100 points give 22 / 1000 =
  // 0.022. It is capped at 60 points, so a length of 400 gives 0.06 instead of 0.088. In these
  // cases only the downward drag has a positive bow.
  struct Case {
    const char* name;
    PagePoint start;
    std::optional<PagePoint> end;
    PagePoint want_end;
    float want_bow;
  } cases[] = {
      {"click", {0.3f, 0.4f}, {}, {0.5f, 0.4f}, -0.22f * 160 / 1000},
      {"click near the edge", {0.9f, 0.4f}, {}, {0.95f, 0.4f}, -0.0088f},
      {"9 points is a click", {0.3f, 0.4f}, PagePoint{0.3f + 9.0f / 800, 0.4f}, {0.5f, 0.4f}, -0.0352f},
      {"length 100 downward", {0.3f, 0.4f}, PagePoint{0.3f, 0.5f}, {0.3f, 0.5f}, 0.022f},
      {"length 400 upward", {0.3f, 0.8f}, PagePoint{0.3f, 0.4f}, {0.3f, 0.4f}, -0.06f},
      {"nan end is a click", {0.3f, 0.4f}, PagePoint{NAN, 0.4f}, {0.5f, 0.4f}, -0.0352f},
  };
  for (const auto& c : cases) {
    auto id = ca::place_ligado_returning_id(*app, 0, c.start, c.end, 800, 1000);
    auto l = stored<shared::model::LigadoData>("ligados_map", id);
    ASSERT_TRUE(l) << c.name;
    EXPECT_NEAR(l->end.x, c.want_end.x, 1e-6) << c.name;
    EXPECT_NEAR(l->end.y, c.want_end.y, 1e-6) << c.name;
    EXPECT_NEAR(l->bow, c.want_bow, 1e-6) << c.name;
    // 36 characters is the length of a UUID in its text form.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(l->author, "ana");
  }
  // Exactly 10 screen points (exact binary fractions of a 1024-point page) keeps the end.
  auto id = ca::place_ligado_returning_id(*app, 0, {0.25f, 0.5f}, PagePoint{0.25f + 10.0f / 1024, 0.5f}, 1024, 1000);
  EXPECT_EQ(stored<shared::model::LigadoData>("ligados_map", id)->end.x, 0.25f + 10.0f / 1024);
  // 0.22 of 10 points would be just 2.2; the expected 8 / 1000 shows the lower bound on the bow,
  // the counterpart of the cap at 60.
  EXPECT_NEAR(stored<shared::model::LigadoData>("ligados_map", id)->bow, -0.008f, 1e-7);
}

TEST_F(AppTest, LigadoArticulation) {
  // The typed text is trimmed and upper-cased, and a single H, P or S is kept. The other inputs
  // here, "hp" among them, are stored as no articulation, and the mark is still placed.
  struct Case {
    std::string typed, want;
  } cases[] = {{" h ", "H"}, {"p", "P"}, {"S", "S"}, {"hp", ""}, {"x", ""}, {"", ""}};
  for (const auto& c : cases) {
    m().ligado_style.articulation = c.typed;
    auto id = ca::place_ligado_returning_id(*app, 0, {0.1f, 0.1f}, {}, 800, 1000);
    EXPECT_EQ(stored<shared::model::LigadoData>("ligados_map", id)->articulation, c.want) << c.typed;
  }
}

TEST_F(AppTest, VoiceMarks) {
  // Without points the call is refused before anything reaches the document.
  EXPECT_FALSE(ca::place_voice_mark(*app, 0, {}));
  EXPECT_EQ(doc_len("voice_highlights_map"), 0u);
  // Voices 0 and 4 are both stored as 1: a style value that cannot be used is replaced, and the
  // mark is not refused.
  for (uint8_t v : {0, 4}) {
    m().voice_style.voice = v;
    ASSERT_TRUE(ca::place_voice_mark(*app, 1, {{0.1f, 0.1f}, {0.1f, 0.1f}, {0.2f, 0.2f}}));
  }
  ASSERT_EQ(app->sidecar().voice_highlights.size(), 2u);
  for (const auto& [id, h] : app->sidecar().voice_highlights) {
    EXPECT_EQ(h.voice, 1);
    EXPECT_EQ(h.points.size(), 2u);  // the repeated point is dropped
  }
}

// In a room too, so that Save writes them and a later sync from the snapshot keeps them.
TEST_F(AppTest, NewMarksReachTheSnapshotInARoomToo) {
  join_room();
  ca::place_ligado(*app, 0, {0.1f, 0.1f}, {}, 800, 1000);
  ASSERT_TRUE(ca::place_voice_mark(*app, 0, {{0.1f, 0.1f}}));
  m().recording = std::make_unique<client::audio::AudioRecorder>();
  // A clip needs its place as well as a recorder; without a place the commit fails, as AudioClips
  // shows.
  m().pending_clip = ca::PagePlace{0, {0.5f, 0.5f}};
  ASSERT_TRUE(ca::commit_active_audio(*app));
  EXPECT_EQ(doc_len("ligados_map"), 1u);
  EXPECT_EQ(doc_len("voice_highlights_map"), 1u);
  EXPECT_EQ(app->sidecar().ligados.size(), 1u);
  EXPECT_EQ(app->sidecar().voice_highlights.size(), 1u);
  EXPECT_EQ(app->sidecar().audios.size(), 1u);
  EXPECT_EQ(sent_count(), 0u);  // placing sends nothing itself
}

// Returns a prepared result in place of a real capture. stop() moves the result out, so one
// recorder serves one commit and each case installs its own.
struct FakeRecorder : client::audio::AudioRecorder {
  shared::Result<std::vector<uint8_t>> result;
  explicit FakeRecorder(shared::Result<std::vector<uint8_t>> r) : result(std::move(r)) {}
  shared::Result<std::vector<uint8_t>> stop() override { return std::move(result); }
};

TEST_F(AppTest, AudioClips) {
  EXPECT_FALSE(ca::commit_active_audio(*app));
  m().recording = std::make_unique<FakeRecorder>(shared::fail("empty capture"));
  m().pending_clip = ca::PagePlace{0, {0.5f, 0.5f}};
  EXPECT_FALSE(ca::commit_active_audio(*app));
  // A failed capture clears the waiting place too, which is why the next commit, with good bytes,
  // finds none.
  EXPECT_FALSE(m().pending_clip);
  m().recording = std::make_unique<FakeRecorder>(std::vector<uint8_t>{1, 2});
  EXPECT_FALSE(ca::commit_active_audio(*app));  // no place: bytes dropped
  EXPECT_FALSE(m().recording);

  // A clip is never undone: the undo reverts the step before it.
  put("texts_map", text_mark("t1", "a"));
  // Puts the clip outside the capture time-out of t1, so the two writes cannot be taken for one
  // step.
  later();
  m().recording = std::make_unique<FakeRecorder>(std::vector<uint8_t>{1, 2, 3});
  m().pending_clip = ca::PagePlace{1, {0.5f, 0.5f}};
  ASSERT_TRUE(ca::commit_active_audio(*app));
  EXPECT_EQ(doc_len("audios_map"), 1u);
  ASSERT_EQ(app->sidecar().audios.size(), 1u);
  EXPECT_EQ(app->sidecar().audios.begin()->second.wav_bytes, (std::vector<uint8_t>{1, 2, 3}));
  ca::perform_undo(*app);
  EXPECT_EQ(doc_len("audios_map"), 1u);
  // The clip is the latest write, yet the undo passes over it and takes back the text mark before
  // it.
  EXPECT_FALSE(doc_has("texts_map", "t1"));
  EXPECT_EQ(app->sidecar().audios.size(), 1u);
}

TEST_F(AppTest, DeletingAnyPartRemovesTheWholeMark) {
  shared::model::BarreData barre;
  barre.id = "b";
  shared::model::LigadoData lig;
  lig.id = "l";
  shared::metric_ruler::MetricRulerData ruler;
  ruler.id = "r";
  shared::violin::ViolinGuideData vg;
  vg.id = "v";
  shared::piano::PianoGuideData pg;
  pg.id = "p";
  pg.notches = {0.5f};
  put("barres_map", barre);
  put("ligados_map", lig);
  put("metric_rulers_map", ruler);
  put("violin_guides_map", vg);
  put("piano_guides_map", pg);
  // Fills the snapshot from the records just put, so that the empty maps checked at the end really
  // show a removal.
  app->refresh_snapshot_from_doc();
  join_room();
  // Each selection names a handle, an end or a notch, never the mark as a whole. root_map_of leads
  // from such a kind to the map that holds the mark.
  const SelectedItem items[] = {
      {SelectedKind::BarreEnd, "b"}, {SelectedKind::LigadoHandle, "l"}, {SelectedKind::MetricRulerStart, "r"},
      {SelectedKind::ViolinGuideEnd, "v"}, SelectedItem::piano_guide_notch("p", 0)};
  for (const auto& item : items) {
    app->selection = item;
    ASSERT_TRUE(ca::delete_selected_markup(*app));
    EXPECT_FALSE(doc_has(shared::tools::root_map_of(item.kind), item.id)) << shared::tools::kind_name(item.kind);
    EXPECT_FALSE(app->selection);
    // Each count drains the queue, so this means one update per deletion, not one in total.
    EXPECT_EQ(sent_count(), 1u);
  }
  EXPECT_TRUE(app->sidecar().barres.empty());
  EXPECT_TRUE(app->sidecar().piano_guides.empty());
}

TEST_F(AppTest, DeleteRules) {
  EXPECT_FALSE(ca::delete_selected_markup(*app));  // nothing selected
  app->selection = SelectedItem(SelectedKind::Stroke, "s");
  // In read-only mode the deletion is refused and the selection stays.
  app->read_only = true;
  EXPECT_FALSE(ca::delete_selected_markup(*app));
  EXPECT_TRUE(app->selection);
  app->read_only = false;

  // A mark that is already gone: the slots naming it are still cleared and an update is sent.
  join_room();
  // The slots hold the id "s" under different kinds, and none of them is in the document. Clearing
  // goes by the id alone; targets.barre names "other" and serves as the control.
  app->last_placed = SelectedItem(SelectedKind::PianoStamp, "s");
  m().magic_pen_placed = SelectedItem(SelectedKind::Ligado, "s");
  m().targets.piano_guide = "s";
  m().targets.barre = "other";
  m().editing_text = "s";
  m().move_drag = std::pair{SelectedItem(SelectedKind::Stroke, "s"), PagePoint{}};
  EXPECT_TRUE(ca::delete_selected_markup(*app));
  EXPECT_FALSE(app->last_placed);
  EXPECT_FALSE(m().magic_pen_placed);
  EXPECT_FALSE(m().targets.piano_guide);
  EXPECT_EQ(m().targets.barre, "other");
  EXPECT_FALSE(m().editing_text);
  EXPECT_FALSE(m().move_drag);
  EXPECT_EQ(sent_count(), 1u);
}

// The barre label dial open on the deleted barre closes; one open on another barre stays.
TEST_F(AppTest, DeletingABarreClosesItsLabelDial) {
  auto& dial = app->strings.barre_dial;
  const client::barre_label::BarreDialState other{std::nullopt, "b2", client::barre_label::ScreenPoint{40, 50},
                                                  std::nullopt, std::nullopt};
  dial = other;
  // b1 was never put in the document. The deletion still succeeds, as for any mark already gone,
  // and the dial is compared by the id it edits.
  app->selection = SelectedItem(SelectedKind::Barre, "b1");
  ASSERT_TRUE(ca::delete_selected_markup(*app));
  EXPECT_EQ(dial, other);

  dial.edited_id = "b1";
  // A drag in progress does not keep the dial open: the whole state returns to its default, not
  // just the edited id.
  dial.drag_point = client::barre_label::DialPoint{0, {0.5f, 0.5f}};
  app->selection = SelectedItem(SelectedKind::Barre, "b1");
  ASSERT_TRUE(ca::delete_selected_markup(*app));
  EXPECT_EQ(dial, client::barre_label::BarreDialState{});
}

TEST_F(AppTest, DeletingACommentRefreshesTheRoomCache) {
  join_room();
  shared::model::CommentData c1, c2;
  c1.id = "c1";
  c2.id = "c2";
  put("comments_map", c1);
  put("comments_map", c2);
  app->refresh_snapshot_from_doc();
  // A slot that refers to the comment has to be emptied along with it.
  m().comment_refs[1] = "c1";
  app->selection = SelectedItem(SelectedKind::Comment, "c1");
  ASSERT_TRUE(ca::delete_selected_markup(*app));
  // The cache is keyed by room code and is rebuilt from the comments that remain, here only c2.
  const auto& cache = app->history().config.room_comments_cache;
  ASSERT_TRUE(cache.contains("ROOM1"));
  ASSERT_EQ(cache.at("ROOM1").size(), 1u);
  EXPECT_EQ(cache.at("ROOM1")[0].id, "c2");
  EXPECT_FALSE(m().comment_refs[1]);

  app->selection = SelectedItem(SelectedKind::Stroke, "x");
  // Emptied on purpose: if deleting a stroke rebuilt the cache too, ROOM1 would reappear in it.
  app->history().config.room_comments_cache.clear();
  ASSERT_TRUE(ca::delete_selected_markup(*app));
  EXPECT_TRUE(app->history().config.room_comments_cache.empty());
}

TEST_F(AppTest, UndoAndRedo) {
  join_room();
  // With an empty history the call neither sends an update nor asks for a repaint.
  ca::perform_undo(*app);  // nothing to undo
  EXPECT_EQ(sent_count(), 0u);
  EXPECT_FALSE(m().repaint_requested);

  // An update received from the room is an undo step of its own, and the next undo reverts it.
  ydoc::Doc peer(ydoc::DocOptions{99});
  {
    auto map = peer.get_or_insert_map("texts_map");
    auto t = peer.transact_mut();
    t.insert(map, "remote", shared::encode(text_mark("remote", "hi")));
  }
  const auto update = peer.encode_state_as_update();
  {
    auto t = app->doc().transact_mut();
    ASSERT_TRUE(t.apply_update(update));
  }
  app->refresh_snapshot_from_doc();
  ASSERT_TRUE(app->sidecar().texts.contains("remote"));
  ca::perform_undo(*app);
  EXPECT_FALSE(doc_has("texts_map", "remote"));
  EXPECT_FALSE(app->sidecar().texts.contains("remote"));
  EXPECT_EQ(sent_count(), 1u);
  EXPECT_TRUE(m().repaint_requested);
  ca::perform_redo(*app);
  EXPECT_TRUE(app->sidecar().texts.contains("remote"));
  // The check after the undo drained the queue, so this one update comes from the redo.
  EXPECT_EQ(sent_count(), 1u);
}

TEST_F(AppTest, BroadcastSendsOnlyWhatIsNew) {
  ca::broadcast_crdt_update(*app);  // no room: nothing, and no queue needed
  join_room();
  put("texts_map", text_mark("t1", "a"));
  ca::broadcast_crdt_update(*app);
  // Two payloads, because first is a reference into m1 and is read again after the second message
  // has arrived.
  shared::messages::MessagePayload m1, m2;
  ASSERT_EQ(sent->try_recv(m1), shared::RecvStatus::Value);
  const auto& first = std::get<shared::messages::SyncUpdate>(m1);
  EXPECT_EQ(first.room_code, "ROOM1");
  ydoc::Doc peer;
  ASSERT_TRUE(peer.apply_update(first.crdt_delta));
  put("texts_map", text_mark("t2", "b"));
  ca::broadcast_crdt_update(*app);
  ASSERT_EQ(sent->try_recv(m2), shared::RecvStatus::Value);
  const auto& second = std::get<shared::messages::SyncUpdate>(m2);
  ASSERT_TRUE(peer.apply_update(second.crdt_delta));
  auto t = peer.transact();
  // Both marks are present once the peer has applied the two updates in order.
  EXPECT_EQ(t.len(*peer.get_map("texts_map")), 2u);
  // Both marks have ids and texts of equal length, so the updates should be about the same size.
  // Sending the first mark again would have to fit into the 60 spare bytes.
  EXPECT_LT(second.crdt_delta.size(), first.crdt_delta.size() + 60);
  t.end();
  sent.reset();  // a closed queue is ignored
  put("texts_map", text_mark("t3", "c"));
  ca::broadcast_crdt_update(*app);
}

TEST_F(AppTest, BroadcastWhileAWriteIsOpenIsAnInternalError) {
  join_room();
  auto txn = app->doc().transact_mut();
  // Panic is thrown to the caller instead of the update being skipped or the call waiting for the
  // write to end.
  EXPECT_THROW(ca::broadcast_crdt_update(*app), shared::Panic);
}

TEST_F(AppTest, AdjustPageAndY) {
  // Pages lie 1.05 apart, one page height and a gap of 0.05: 1.1 on page 0 becomes 0.05 on page 1,
  // 2.2 becomes 0.1 on page 2, and -0.1 on page 1 becomes 0.95 on page 0. Exactly 1.05 does not
  // move on. Before the first page, after the last one, or with no pages at all, both values stay
  // as they are.
  struct Case {
    uint16_t page;
    float y;
    size_t pages;
    uint16_t want_page;
    float want_y;
  } cases[] = {
      {0, 1.1f, 3, 1, 0.05f}, {2, 1.1f, 3, 2, 1.1f}, {1, -0.1f, 3, 0, 0.95f},
      {0, -0.2f, 3, 0, -0.2f}, {0, 2.2f, 3, 2, 0.1f}, {0, 1.2f, 0, 0, 1.2f}, {0, 1.05f, 3, 0, 1.05f},
  };
  for (const auto& c : cases) {
    uint16_t p = c.page;
    float y = c.y;
    ca::adjust_page_and_y(p, y, c.pages);
    EXPECT_EQ(p, c.want_page) << c.y;
    EXPECT_NEAR(y, c.want_y, 1e-5) << c.y;
  }
}

}  // namespace
}  // namespace edit_test

namespace edit_test {
namespace {

TEST_F(AppTest, ClosingTheDocumentDropsEditorsAndSlotsButKeepsStyles) {
  client::app::open_fretboard_editor(*app, 0, {0.1f, 0.1f});
  // These slots name marks of the document being closed, so they must not outlive it; the stamp
  // size is a setting of the user and does.
  m().editing_text = "t";
  m().targets.piano_guide = "g";
  m().stamp_size = 31;
  app->close_document();
  EXPECT_FALSE(m().fretboard_editor);
  EXPECT_FALSE(m().editing_text);
  EXPECT_FALSE(m().targets.piano_guide);
  EXPECT_EQ(m().stamp_size, 31);
}

}  // namespace
}  // namespace edit_test

namespace edit_test {
namespace {

// Look-ups end their read transaction before writing: a write opened under a held read is an
// internal error, which the tool operations never trigger.
TEST_F(AppTest, AWriteUnderAHeldReadIsAnInternalError) {
  put("texts_map", shared::model::TextData{"t", "a", 0, {}, "x", {}, 10});
  {
    auto read = app->doc().transact();
    EXPECT_THROW(client::app::open_write(app->doc()), shared::Panic);
    EXPECT_THROW(client::app::restyle_placed(*app, SelectedItem(SelectedKind::Text, "t"), {}, 1), shared::Panic);
  }
  // The same call succeeds once the read has ended, so the held read alone caused the error, and
  // the failed attempts left no transaction open.
  EXPECT_TRUE(client::app::restyle_placed(*app, SelectedItem(SelectedKind::Text, "t"), {}, 1));
}

}  // namespace
}  // namespace edit_test
