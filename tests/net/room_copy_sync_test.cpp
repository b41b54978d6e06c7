// A room that ends with its score open leaves a local copy: leaving it asks to save only marks the
// room never got, under the room's name, and the copy makes no recent item without a path.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/actions/frame_driver.h"
#include "client/actions/leaving.h"
#include "client/app/markup_ops.h"
#include "client/app/status_message.h"
#include "client/sync/room_sync.h"
#include "platform/dialogs/file_dialogs.h"
#include "shared/model/records.h"
#include "tests/net/room_app_test.h"

namespace {

namespace ca = client::app;
namespace msg = shared::messages;
namespace fs = std::filesystem;
using room_test::peer_update;

class RoomCopy : public room_test::RoomAppTest {
 protected:
  void SetUp() override {
    RoomAppTest::SetUp();
    dialogs->requests.clear();
    app->services().dialogs = dialogs;
    hold_pdf();
  }
  // The room's end as the relay tells it, after the room's name and another member's mark arrived.
  void end_room(msg::MessagePayload end, std::optional<std::string> name = "Bach") {
    receive_room(std::move(name));
    finish_room(std::move(end));
  }
  void receive_room(std::optional<std::string> name) {
    if (name) {
      auto before = peer.state_vector();
      {
        auto t = peer.transact_mut();
        t.insert_text(peer.get_or_insert_map("room_metadata"), "room_name", *name);
      }
      relay.send(msg::SyncUpdate{"AB12", peer.encode_state_as_update(before)});
    }
    relay.send(msg::SyncUpdate{"AB12", peer_update(peer, "texts_map", "theirs", "x")});
    client::sync::drain_network(*app);
  }
  void finish_room(msg::MessagePayload end) {
    relay.send(std::move(end));
    client::sync::drain_network(*app);
    ASSERT_TRUE(ca::local_document(*app));
  }
  void own_mark(const std::string& id) {
    app->write_one_step(shared::model::StrokeData{id, "ana", 0, {{0.1f, 0.1f}, {0.2f, 0.2f}}, {}, 2});
  }
  // The app's own room records (presenter, zoom span) are no marks.
  void own_room_record() {
    {
      auto t = app->doc().transact_mut();
      t.insert_number(app->doc().get_or_insert_map("room_metadata"), "viewer_zoom_span:ana", 0.5);
    }
    client::sync::broadcast_crdt_update(*app);
  }
  // Each case on a fresh member: the one SetUp made, then a new one for every further case.
  template <class Cases, class F>
  void each_case(const Cases& cases, F&& run) {
    bool first = true;
    for (const auto& c : cases) {
      if (!first) {
        TearDown();
        SetUp();
      }
      first = false;
      run(c);
    }
  }
  std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs = std::make_shared<platform::dialogs::ScriptedDialogs>();
};

const msg::MessagePayload kEnds[] = {
    msg::UpdateRequired{"0.2.0", "https://example.invalid/c", "Please update"},
    msg::SessionTerminated{msg::TerminationReason::ServerShutdown, "Server going down"},
    msg::Error{"Room closed"},
};

// Marks this member made in the room and undid again: none, or the undo with the mark and the
// undo each sent or not.
enum class Undone { Nothing, Unsent, MarkSent, BothSent };

// A copy that holds no mark of the member's own closes without asking, whichever way the room
// ended: never marked, only the member's room records sent, or marks made and undone.
TEST_F(RoomCopy, WithoutOwnMarksItClosesWithoutAsking) {
  struct Case {
    size_t end;
    bool room_record;
    Undone undone;
  } cases[] = {{0, false, Undone::Nothing},  {1, false, Undone::Nothing},  {2, false, Undone::Nothing},
               {0, true, Undone::Nothing},   {1, true, Undone::Nothing},   {0, false, Undone::Unsent},
               {1, false, Undone::MarkSent}, {2, false, Undone::BothSent}, {0, true, Undone::BothSent}};
  each_case(cases, [&](const Case& c) {
    SCOPED_TRACE(testing::Message() << "end " << c.end << ", room record " << c.room_record << ", undone "
                                    << static_cast<int>(c.undone));
    if (c.room_record) own_room_record();
    receive_room("Bach");
    if (c.undone != Undone::Nothing) {
      take_sent();
      own_mark("undone");
      if (c.undone != Undone::Unsent) {
        client::sync::broadcast_crdt_update(*app);
        ASSERT_EQ(take_sent().size(), 1u);
      }
      ASSERT_TRUE(app->undo());
      ASSERT_FALSE(has_key("strokes_map", "undone"));
      if (c.undone == Undone::BothSent) {
        client::sync::broadcast_crdt_update(*app);
        ASSERT_EQ(take_sent().size(), 1u);
      }
    }
    finish_room(kEnds[c.end]);
    EXPECT_TRUE(ca::leave_document(*app, ca::LeaveReason::Close));
    EXPECT_TRUE(dialogs->requests.empty());
  });
}

// How the member changed marks: none of these is known to have reached the room.
enum class Own { InTheCopy, Unsent, Queued, QueuedWhileDown, DeletedTheirsQueued, KeptBesideUndone };

// Marks made in the copy, or ones the room may never have got (unsent, only queued, made while
// the connection was down), ask under the room's name; a cancelled dialog is no failure and the
// next Close leaves without saving.
TEST_F(RoomCopy, OwnMarksProposeTheRoomsNameAndACancelLeavesAWayHome) {
  struct Case {
    std::optional<std::string> room_name;
    Own own;
    const char* proposed;
  } cases[] = {
      {"Bach", Own::InTheCopy, "Bach.vemu"},
      {"Bach", Own::Unsent, "Bach.vemu"},
      {"Bach", Own::Queued, "Bach.vemu"},
      {"Bach", Own::QueuedWhileDown, "Bach.vemu"},
      {"Bach", Own::DeletedTheirsQueued, "Bach.vemu"},
      {"Bach", Own::KeptBesideUndone, "Bach.vemu"},
      {"Suite 1/Prelude", Own::InTheCopy, "Suite 1-Prelude.vemu"},
      {" Etude ", Own::InTheCopy, "Etude.vemu"},
      {std::nullopt, Own::InTheCopy, "document.vemu"},
  };
  each_case(cases, [&](const Case& c) {
    SCOPED_TRACE(testing::Message() << c.proposed << ", case " << static_cast<int>(c.own));
    receive_room(c.room_name);
    switch (c.own) {
      case Own::InTheCopy: break;
      case Own::Unsent: own_mark("unsent"); break;
      case Own::Queued:
        own_mark("queued");
        client::sync::broadcast_crdt_update(*app);
        ASSERT_EQ(take_sent().size(), 1u);  // on the queue; the relay never acknowledges it
        break;
      case Own::QueuedWhileDown:
        app->room_sync.handle->connected_flag().store(false);  // the thread reconnects
        own_mark("while down");
        client::sync::broadcast_crdt_update(*app);
        ASSERT_EQ(take_sent().size(), 1u);
        break;
      case Own::DeletedTheirsQueued: {
        {
          auto t = app->doc().transact_mut();
          ASSERT_TRUE(t.remove(app->doc().get_or_insert_map("texts_map"), "theirs"));
        }
        client::sync::broadcast_crdt_update(*app);
        ASSERT_EQ(take_sent().size(), 1u);
        break;
      }
      case Own::KeptBesideUndone:
        own_mark("kept");
        own_mark("undone");
        ASSERT_TRUE(app->undo());
        ASSERT_TRUE(has_key("strokes_map", "kept"));
        client::sync::broadcast_crdt_update(*app);
        ASSERT_EQ(take_sent().size(), 1u);
        break;
    }
    finish_room(kEnds[0]);
    if (c.own == Own::InTheCopy) own_mark("in the copy");
    EXPECT_FALSE(ca::leave_document(*app, ca::LeaveReason::Close));
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_EQ(dialogs->requests[0].default_name, c.proposed);
    EXPECT_FALSE(ca::failure_showing(*app)) << toast();
    EXPECT_EQ(toast(), "Close again to leave without saving");
    EXPECT_TRUE(ca::leave_document(*app, ca::LeaveReason::Close));
    EXPECT_EQ(dialogs->requests.size(), 1u);
  });
}

// The copy has no file: it makes no recent item.
TEST_F(RoomCopy, MakesNoRecentItemWithoutAPath) {
  end_room(kEnds[1]);
  ca::save(*app);
  for (const auto& item : app->history().config.items) EXPECT_FALSE(item.id.empty());
}

}  // namespace
