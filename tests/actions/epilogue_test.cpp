// The frame epilogue: one room update per frame, nothing outside a room, comment requests and
// the context menu's closing rule.
#include "client/actions/epilogue.h"
#include "../app/fixture.h"

namespace app_test {
namespace {

// Settles what a frame leaves behind: flagged edits become at most one SyncUpdate for the room,
// comment requests are carried out, and the context menu is kept or closed. A frame starts with a
// new context from new_frame_ctx. Requests go through apply_comment_requests before
// send_frame_update, because a deletion sets the changed flag that the sending step looks at. To
// see the traffic, the tests give the app the sending end of a channel and keep the receiver in
// the fixture.
class EpilogueTest : public AppTest {
 protected:
  void join_room() {
    app->mode.value = ca::AppMode::Room{"ROOM1", std::nullopt};
    auto [tx, rx] = shared::channel<shared::messages::MessagePayload>();
    app->room_sync.outgoing = std::move(tx);
    sent = std::make_unique<shared::Receiver<shared::messages::MessagePayload>>(std::move(rx));
  }
  // Drains without waiting, so a second call returns only what arrived since the first. Without a
  // receiver the result is empty, and a payload of another kind makes std::get throw.
  std::vector<shared::messages::SyncUpdate> taken() {
    std::vector<shared::messages::SyncUpdate> out;
    while (sent && (sent_one = sent->try_recv())) out.push_back(std::get<shared::messages::SyncUpdate>(*sent_one));
    return out;
  }
  // Writes to the document only; the caller must set ctx.changed itself.
  void place_stamp(const std::string& id) {
    shared::model::VemuStampData s;
    s.id = id;
    s.author = "ana";
    app->write_one_step(s);
  }
  std::unique_ptr<shared::Receiver<shared::messages::MessagePayload>> sent;
  std::optional<shared::messages::MessagePayload> sent_one;
};

TEST_F(EpilogueTest, ThreeStampsInOneFrameMakeOneUpdate) {
  join_room();
  auto ctx = ca::new_frame_ctx(*app);
  for (auto id : {"s1", "s2", "s3"}) {
    place_stamp(id);
    ctx.changed = true;
  }
  ca::send_frame_update(*app, ctx);
  auto updates = taken();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].room_code, "ROOM1");
  ydoc::Doc peer;
  // Applied to an empty document, the single delta must yield all three stamps, not just the last
  // one.
  peer.apply_update(updates[0].crdt_delta);
  auto s = client::sidecar::SidecarState::from_doc(peer);
  EXPECT_EQ(s.vemu_stamps.size(), 3u);
  EXPECT_EQ(app->room_sync.last_sent, app->doc().state_vector());

  ca::send_frame_update(*app, ca::new_frame_ctx(*app));  // nothing changed: nothing sent
  EXPECT_TRUE(taken().empty());
}

// The channel is connected here too, so it is the mode, not a lacking sender, that keeps the edit
// local.
TEST_F(EpilogueTest, LocalEditSendsNothing) {
  app->mode.value = ca::AppMode::LocalDocument{};
  auto [tx, rx] = shared::channel<shared::messages::MessagePayload>();
  app->room_sync.outgoing = std::move(tx);
  sent = std::make_unique<shared::Receiver<shared::messages::MessagePayload>>(std::move(rx));
  auto ctx = ca::new_frame_ctx(*app);
  place_stamp("s1");
  ctx.changed = true;
  ca::send_frame_update(*app, ctx);
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(app->room_sync.last_sent, ydoc::StateVector{});
}

TEST_F(EpilogueTest, CommentRequests) {
  join_room();
  add_comment("c1");
  app->tools.page.open_comment_id = "c1";
  auto ctx = ca::new_frame_ctx(*app);
  ctx.comment_confirm_request = "c1";
  ca::apply_comment_requests(*app, ctx);
  // Asking for confirmation only records the id; deleting takes a separate request.
  EXPECT_EQ(app->status.comments.pending_delete_comment_id, "c1");

  ctx = ca::new_frame_ctx(*app);
  ctx.comment_edit_request = comment("c1", "old text");
  ca::apply_comment_requests(*app, ctx);
  EXPECT_EQ(app->tools.page.comment_buffer, "old text");
  EXPECT_EQ(app->tools.page.editing_comment_id, "c1");
  // Starting an edit also closes the open comment and drops the confirmation left by the step
  // before.
  EXPECT_FALSE(app->tools.page.open_comment_id);
  EXPECT_FALSE(app->status.comments.pending_delete_comment_id);

  // Empties the channel so that the count below covers the deletion alone.
  taken();
  ctx = ca::new_frame_ctx(*app);
  ctx.comment_delete_request = "c1";
  app->status.comments.pending_delete_comment_id = "c1";
  ca::apply_comment_requests(*app, ctx);
  EXPECT_TRUE(ctx.changed);
  EXPECT_TRUE(doc_comment_ids().empty());
  EXPECT_FALSE(app->sidecar().comments.contains("c1"));
  ca::send_frame_update(*app, ctx);
  EXPECT_EQ(taken().size(), 1u);

  ctx = ca::new_frame_ctx(*app);  // gone already: only the confirmation is cleared
  ctx.comment_delete_request = "c1";
  app->status.comments.pending_delete_comment_id = "c1";
  ca::apply_comment_requests(*app, ctx);
  EXPECT_FALSE(ctx.changed);
  EXPECT_FALSE(app->status.comments.pending_delete_comment_id);
}

TEST_F(EpilogueTest, ContextMenuClosesOnClicksMoreThanTwoPointsAway) {
  // Pointer positions as the toolkit gives them: the pixel under the pointer, whose centre lies
  // half a point further on. The menu covers the pixels 100 to 159 across and 100 to 129 down.
  const ca::ScreenRect menu{100, 100, 160, 130};
  // Centres decide: 98 gives 98.5, which is 1.5 from the edge at 100 and stays, while 97 gives
  // 97.5, 2.5 away, and closes. Each axis is judged alone: {98, 131} is 1.5 off both ways, about
  // 2.12 diagonally, yet keeps the menu open.
  const struct {
    float x, y;
    bool closes;
  } clicks[] = {
      {120, 110, false}, {98, 110, false},  {161, 110, false}, {120, 131, false}, {98, 131, false},
      {97, 110, true},   {162, 110, true},  {120, 132, true},  {120, 97, true},   {162.5f, 110, true},
  };
  for (const auto& c : clicks)
    EXPECT_EQ(ca::click_closes_context_menu(menu, std::pair{c.x, c.y}), c.closes) << c.x << ", " << c.y;
  // A click with no known position counts as outside.
  EXPECT_TRUE(ca::click_closes_context_menu(menu, std::nullopt));

  app->selection = shared::tools::SelectedItem(shared::tools::SelectedKind::Comment, "c1");
  app->tools.page.context_target = app->selection;
  ca::settle_context_menu(*app);
  EXPECT_TRUE(app->tools.page.context_target);
  // The selection still matches the target, so read-only mode alone closes the menu.
  app->read_only = true;
  ca::settle_context_menu(*app);
  EXPECT_FALSE(app->tools.page.context_target);
}

}  // namespace
}  // namespace app_test
