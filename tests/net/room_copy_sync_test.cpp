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
    relay.send(std::move(end));
    client::sync::drain_network(*app);
    ASSERT_TRUE(ca::local_document(*app));
  }
  void own_mark(const std::string& id) {
    app->write_one_step(shared::model::StrokeData{id, "ana", 0, {{0.1f, 0.1f}, {0.2f, 0.2f}}, {}, 2});
  }
  std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs = std::make_shared<platform::dialogs::ScriptedDialogs>();
};

const msg::MessagePayload kEnds[] = {
    msg::UpdateRequired{"0.2.0", "https://example.invalid/c", "Please update"},
    msg::SessionTerminated{msg::TerminationReason::ServerShutdown, "Server going down"},
    msg::Error{"Room closed"},
};

// A copy the member never marked closes without asking, whichever way the room ended.
TEST_F(RoomCopy, WithoutOwnMarksItClosesWithoutAsking) {
  for (const auto& end : kEnds) {
    SetUp();
    end_room(end);
    EXPECT_TRUE(ca::leave_document(*app, ca::LeaveReason::Close));
    EXPECT_TRUE(dialogs->requests.empty());
    TearDown();
  }
}

// Marks made in the copy, or ones the room never got, ask under the room's name;
// a cancelled dialog is no failure and the next Close leaves without saving.
TEST_F(RoomCopy, OwnMarksProposeTheRoomsNameAndACancelLeavesAWayHome) {
  struct Case {
    std::optional<std::string> room_name;
    bool unsent_before_the_end;
    const char* proposed;
  } cases[] = {
      {"Bach", false, "Bach.vemu"},
      {"Bach", true, "Bach.vemu"},
      {"Suite 1/Prelude", false, "Suite 1-Prelude.vemu"},
      {" Etude ", false, "Etude.vemu"},
      {std::nullopt, false, "document.vemu"},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.unsent_before_the_end) own_mark("unsent");
    end_room(kEnds[0], c.room_name);
    if (!c.unsent_before_the_end) own_mark("in the copy");
    EXPECT_FALSE(ca::leave_document(*app, ca::LeaveReason::Close)) << c.proposed;
    ASSERT_EQ(dialogs->requests.size(), 1u) << c.proposed;
    EXPECT_EQ(dialogs->requests[0].default_name, c.proposed);
    EXPECT_FALSE(ca::failure_showing(*app)) << toast();
    EXPECT_EQ(toast(), "Close again to leave without saving");
    EXPECT_TRUE(ca::leave_document(*app, ca::LeaveReason::Close)) << c.proposed;
    EXPECT_EQ(dialogs->requests.size(), 1u);
    TearDown();
  }
}

// The copy has no file: it makes no recent item.
TEST_F(RoomCopy, MakesNoRecentItemWithoutAPath) {
  end_room(kEnds[1]);
  ca::save(*app);
  for (const auto& item : app->history().config.items) EXPECT_FALSE(item.id.empty());
}

}  // namespace
