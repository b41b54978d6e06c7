/*
 * Checks reading, updating and deleting comments in the two places that hold them: the document's
 * comments_map and the sidecar snapshot. A successful call must change both, and false means the
 * document had nothing the call could work on. While the app is in a room, the calls also refresh
 * a cache of that room's comments, kept in the app and in the history config, and storage->writes
 * shows each save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "client/app/markup_ops.h"
#include "client/comments/comment_records.h"
#include "client/credentials/credential_store.h"
#include "shared/sys/clock.h"
#include "tests/text/comment_fixture.h"

namespace {

using client::app::AppMode;
using client::app::PdfViewerApp;
using shared::model::CommentData;

class CommentRecords : public CommentFixture {};

TEST_F(CommentRecords, UpdateTrimsAndKeepsTheOtherFields) {
  // Trimming takes whitespace off both ends, the wide space U+3000 included, and leaves inner
  // newlines and markup alone. Text that is all whitespace is stored as an empty string and the
  // update still returns true.
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"  slower here \n", "slower here"},
      {"\n\t**two**\nlines\u3000", "**two**\nlines"},
      {" \n\t ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(client::app::update_comment_text(*app, "c1", c.typed)) << c.typed;
    const auto got = client::app::get_comment(*app, "c1");
    ASSERT_TRUE(got);
    // Comparing the whole record shows that the page, position, colour and timestamp survive a
    // change of text.
    CommentData want{"c1", "ana", 2, {0.25f, 0.5f}, c.stored, {1, 2, 3, 255}, 1700000000000ULL};
    EXPECT_EQ(*got, want) << c.typed;
    EXPECT_EQ(app->sidecar().comments.at("c1"), want) << c.typed;
  }
}

TEST_F(CommentRecords, UnreadableCommentsAreNotWritten) {
  // These two bytes do not decode as a comment, while text_value below holds text where bytes are
  // expected. With an absent id, that gives three different ways to fail.
  put_bytes("broken", {0xFF, 0x01});
  {
    auto map = app->doc().get_or_insert_map("comments_map");
    auto t = app->doc().transact_mut();
    t.insert_text(map, "text_value", "not bytes");
    t.commit();
  }
  // An equal state vector afterwards shows that the refused updates added no change to the
  // document, not even one that rewrites the same value.
  const auto before = app->doc().state_vector();
  for (const char* id : {"missing", "broken", "text_value"}) {
    EXPECT_FALSE(client::app::get_comment(*app, id)) << id;
    EXPECT_FALSE(client::app::update_comment_text(*app, id, "x")) << id;
  }
  EXPECT_EQ(app->doc().state_vector(), before);
  EXPECT_FALSE(app->sidecar().comments.contains("missing"));
}

TEST_F(CommentRecords, UpdateWithoutTheMapReadsNothing) {
  // This app never goes through put, so its document has no comments_map at all. Each call must
  // return false for that too.
  auto fresh = PdfViewerApp::from_parts(client::history::HistoryManager::at("/mem/other.json", {storage, nullptr}),
                                        std::make_unique<client::credentials::MemoryStore>(), {});
  EXPECT_FALSE(client::app::get_comment(*fresh, "c1"));
  EXPECT_FALSE(client::app::update_comment_text(*fresh, "c1", "x"));
  EXPECT_FALSE(client::app::delete_comment(*fresh, "c1"));
}

TEST_F(CommentRecords, DeleteReportsWhatTheDocumentHeld) {
  // In the snapshot only: removed there, but the result is false.
  app->sidecar().comments["ghost"] = CommentData{"ghost"};
  EXPECT_FALSE(client::app::delete_comment(*app, "ghost"));
  EXPECT_FALSE(app->sidecar().comments.contains("ghost"));

  // In the document only (an undecodable value counts as an entry).
  put_bytes("raw", {0xFF});
  EXPECT_TRUE(client::app::delete_comment(*app, "raw"));
  EXPECT_FALSE(in_doc("raw"));

  EXPECT_TRUE(client::app::delete_comment(*app, "c2"));
  EXPECT_FALSE(in_doc("c2"));
  EXPECT_FALSE(app->sidecar().comments.contains("c2"));
  // The first delete took c2 out of both places, so a repeat finds nothing and returns false.
  EXPECT_FALSE(client::app::delete_comment(*app, "c2"));
}

TEST_F(CommentRecords, DeleteClosesOnlyItsOwnPopupAndEditor) {
  auto& page = app->tools.page;
  app->selection = shared::tools::SelectedItem(shared::tools::SelectedKind::Comment, "c1");

  // The popup and editor belong to c3 while c1 is deleted, so both must stay open. Deleting c3
  // itself then clears them.
  page.open_comment_id = "c3";
  page.editing_comment_id = "c3";
  ASSERT_TRUE(client::app::delete_comment(*app, "c1"));
  EXPECT_EQ(page.open_comment_id, "c3");
  EXPECT_EQ(page.editing_comment_id, "c3");
  ASSERT_TRUE(app->selection);  // the selection is the caller's
  EXPECT_EQ(app->selection->id, "c1");

  ASSERT_TRUE(client::app::delete_comment(*app, "c3"));
  EXPECT_FALSE(page.open_comment_id);
  EXPECT_FALSE(page.editing_comment_id);
}

TEST_F(CommentRecords, NothingIsSentToTheRoom) {
  join_room();
  auto [tx, rx] = shared::channel<shared::messages::MessagePayload>();
  // The app owns the sending end, so anything these calls sent would be waiting in rx.
  app->room_sync.outgoing = std::move(tx);
  ASSERT_TRUE(client::app::update_comment_text(*app, "c1", "x"));
  ASSERT_TRUE(client::app::delete_comment(*app, "c2"));
  EXPECT_FALSE(rx.try_recv());
}

TEST_F(CommentRecords, RoomCacheOnlyInARoomOnePerChange) {
  // Later counts are relative to this one, so writes made while the fixture was set up do not
  // matter.
  const int start = storage->writes;
  ASSERT_TRUE(client::app::update_comment_text(*app, "c1", "local"));
  ASSERT_TRUE(client::app::delete_comment(*app, "c2"));
  client::app::cache_current_room_comments(*app);
  EXPECT_EQ(storage->writes, start);
  EXPECT_TRUE(app->history().config.room_comments_cache.empty());
  EXPECT_TRUE(app->room_comments.empty());

  // From here each call that reaches the cache adds one write: the update makes start + 1, the
  // delete start + 2, and the repeated delete start + 3. The failed update of c3 adds none, so a
  // false result alone does not tell whether the cache was saved.
  join_room();
  ASSERT_TRUE(client::app::update_comment_text(*app, "c1", " in the room "));
  EXPECT_EQ(storage->writes, start + 1);
  ASSERT_TRUE(client::app::delete_comment(*app, "c3"));
  EXPECT_EQ(storage->writes, start + 2);
  EXPECT_FALSE(client::app::delete_comment(*app, "c3"));  // still refreshes the cache
  EXPECT_EQ(storage->writes, start + 3);
  EXPECT_FALSE(client::app::update_comment_text(*app, "c3", "gone"));
  EXPECT_EQ(storage->writes, start + 3);

  // One comment is left: c2 was deleted before joining and c3 inside the room. The cache holds the
  // full remaining list, not just the comments changed in the room.
  const auto& cached = app->history().config.room_comments_cache.at("ROOM1");
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].id, "c1");
  EXPECT_EQ(cached[0].text, "in the room");
  EXPECT_EQ(app->room_comments.at("ROOM1"), cached);
  // The trimmed text must also be in the saved file, not just in memory.
  EXPECT_NE(storage->files.at("/mem/history.json").find("in the room"), std::string::npos);

  // The cache outlives leaving the room.
  app->mode.value = AppMode::LocalDocument{};
  EXPECT_EQ(app->room_comments.at("ROOM1").size(), 1u);
}

}  // namespace
