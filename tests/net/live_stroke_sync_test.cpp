// A stroke streamed to the room point by point: what the room receives, what stays in the
// document, and what undo sees.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/app/pdf_viewer_app.h"
#include "client/model/map_value.h"
#include "client/sync/live_stroke.h"
#include "client/sync/room_sync.h"
#include "tests/net/room_app_test.h"

namespace {

using namespace client::sync;
namespace msg = shared::messages;
using client::app::AppMode;
using client::app::PdfViewerApp;
using shared::model::StrokeData;

class LiveStrokeTest : public room_test::RoomAppTest {
 protected:
  // Applies what the room was sent to the other member; returns the largest update.
  size_t deliver() {
    size_t largest = 0;
    while (auto m = sent.try_recv()) {
      auto& u = std::get<msg::SyncUpdate>(*m).crdt_delta;
      largest = std::max(largest, u.size());
      EXPECT_TRUE(peer.apply_update(u));
    }
    return largest;
  }
  std::optional<StrokeData> peer_stroke(const std::string& id) {
    auto t = peer.transact();
    auto map = peer.get_map("strokes_map");
    if (!map) return std::nullopt;
    return client::model::decode_value<StrokeData>(t.get(*map, id));
  }
};

StrokeData stroke_of(int points) {
  StrokeData s;
  s.id = "s1";
  s.author = "ana";
  s.thickness = 2;
  for (int i = 0; i < points; ++i) s.points.push_back({i * 0.01f, 0.5f});
  return s;
}

TEST_F(LiveStrokeTest, TheRoomSeesTheStrokeGrowThenTheStoredStrokeIsOneUndoStep) {
  const size_t before = app->doc().encode_state_as_update().size();
  StrokeData s = stroke_of(0);
  size_t largest = 0;
  for (int p = 0; p < 200; ++p) {
    s.points.push_back({p * 0.005f, 0.25f});
    ASSERT_TRUE(write_live_stroke(*app, s));
    broadcast_crdt_update(*app);
    largest = std::max(largest, deliver());
    ASSERT_EQ(peer_stroke("s1"), s);
  }
  // Live copies are no undo steps, and no update carries an earlier copy.
  EXPECT_FALSE(app->undo_mgr().can_undo());
  const size_t record = shared::encode(s).size();
  EXPECT_LT(largest, record + 200);

  EXPECT_TRUE(remove_live_stroke(*app, s.id));
  app->write_one_step(s);
  broadcast_crdt_update(*app);
  deliver();
  EXPECT_EQ(peer_stroke("s1"), s);
  // The replaced copies were collected: the document holds about one stroke.
  EXPECT_LT(app->doc().encode_state_as_update().size() - before, 2 * record);

  // Undo takes the stroke away whole; no live copy comes back.
  ASSERT_TRUE(app->undo());
  broadcast_crdt_update(*app);
  deliver();
  EXPECT_EQ(peer_stroke("s1"), std::nullopt);
  EXPECT_EQ(app->sidecar().strokes.count("s1"), 0u);
  EXPECT_FALSE(app->undo_mgr().can_undo());
}

TEST_F(LiveStrokeTest, NothingIsStreamedOutsideARoomOrWhileViewingOnly) {
  struct Case {
    const char* name;
    AppMode mode;
    bool read_only;
  };
  for (const auto& c : {Case{"local", {AppMode::LocalDocument{}}, false}, Case{"home", {AppMode::Home{}}, false},
                        Case{"read-only", {AppMode::Room{"AB12", std::nullopt}}, true}}) {
    SCOPED_TRACE(c.name);
    app->mode = c.mode;
    app->read_only = c.read_only;
    const auto sv = app->doc().state_vector();
    EXPECT_FALSE(write_live_stroke(*app, stroke_of(3)));
    EXPECT_EQ(app->doc().state_vector(), sv);
  }
  app->mode.value = AppMode::Room{"AB12", std::nullopt};
  app->read_only = false;
  EXPECT_FALSE(remove_live_stroke(*app, "s1"));  // no live copy
}

}  // namespace
