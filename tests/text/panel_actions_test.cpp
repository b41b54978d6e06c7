/*
 * Drives the comments panel through the functions its buttons call, and reads the result from
 * app->status.comments, the document and the snapshot. Deleting takes two calls for the same id,
 * while editing goes from begin_panel_edit through a text buffer to save_panel_edit. Jumping to a
 * comment leaves a request that release_comment_jump_flash turns into a flash once the page scroll
 * is done. The last test replaces the URL opener to see which links get through.
 */
#include <gtest/gtest.h>

#include "client/comments/panel_actions.h"
#include "client/markdown/markdown.h"
#include "platform/desktop/url_opener.h"
#include "tests/text/comment_fixture.h"
#include "client/comments/comment_records.h"

namespace {

using client::app::CommentSortMode;

class PanelActions : public CommentFixture {
 protected:
  // Refreshes the snapshot after each put, so that the document and the sidecar agree before the
  // panel is asked for its list.
  void add(const char* id, const char* author, std::optional<uint64_t> ts) {
    put(CommentData{id, author, 0, {0.5f, 0.5f}, "t", {0, 0, 0, 255}, ts});
    app->refresh_snapshot_from_doc();
  }
  // Puts a space after each id, so "new old none " is 4 + 4 + 5 = 13 characters, the length the
  // substr calls use.
  std::string order() {
    std::string s;
    for (const auto& c : client::app::panel_comments(*app)) s += c.id + " ";
    return s;
  }
  auto& panel() { return app->status.comments; }
};

TEST_F(PanelActions, SortModesByNameAndOrder) {
  add("old", "bo", 10);
  add("new", "bo", 99);
  add("none", "bo", std::nullopt);
  const struct {
    CommentSortMode mode;
    const char* label;
    uint8_t value;
  } modes[] = {{CommentSortMode::Newest, "Newest", 0},
               {CommentSortMode::Oldest, "Oldest", 1},
               {CommentSortMode::Position, "Position", 2}};
  // Fixes the numeric values as well as the labels, so reordering the enum fails here.
  for (const auto& m : modes) {
    EXPECT_EQ(client::app::sort_mode_label(m.mode), m.label);
    EXPECT_EQ(static_cast<uint8_t>(m.mode), m.value);
  }
  EXPECT_EQ(panel().comment_sort_mode, CommentSortMode::Newest);
  EXPECT_EQ(order().substr(0, 4), "c1 c");  // the three fixture comments share one newer timestamp
  EXPECT_EQ(order().substr(order().size() - 13), "new old none ");
  panel().comment_sort_mode = CommentSortMode::Oldest;
  // A comment without a timestamp sorts as the oldest, so it comes first here and last under
  // Newest.
  EXPECT_EQ(order().substr(0, 13), "none old new ");
}

TEST_F(PanelActions, EditAndDeleteOnlyOnOwnCardsOutsideReadOnlyRooms) {
  add("theirs", "bo", 1);
  const auto mine = *client::app::get_comment(*app, "c1");
  const auto theirs = *client::app::get_comment(*app, "theirs");
  EXPECT_TRUE(client::app::card_offers_edit(*app, mine));
  EXPECT_FALSE(client::app::card_offers_edit(*app, theirs));
  // Read-only takes the edit offer away even from the user's own card.
  app->read_only = true;
  EXPECT_FALSE(client::app::card_offers_edit(*app, mine));
}

TEST_F(PanelActions, DeleteMovesTheConfirmationAndConfirmsOnlyThatOne) {
  // The first click only records the id and returns false. A click on another card moves the
  // record there, so c1 needs two clicks again. The second click on c2 deletes it and clears the
  // record.
  EXPECT_FALSE(client::app::click_panel_delete(*app, "c1"));
  EXPECT_EQ(panel().pending_delete_comment_id, "c1");
  EXPECT_FALSE(client::app::click_panel_delete(*app, "c2"));
  EXPECT_EQ(panel().pending_delete_comment_id, "c2");
  EXPECT_TRUE(client::app::click_panel_delete(*app, "c2"));
  EXPECT_FALSE(panel().pending_delete_comment_id);
  EXPECT_FALSE(in_doc("c2"));
  EXPECT_TRUE(in_doc("c1"));
  // Edit clears a pending confirmation.
  client::app::click_panel_delete(*app, "c1");
  client::app::begin_panel_edit(*app, *client::app::get_comment(*app, "c1"));
  EXPECT_FALSE(panel().pending_delete_comment_id);
  EXPECT_EQ(panel().panel_edit_buffer, "text of c1");
}

TEST_F(PanelActions, SaveTrimsAndClosesAndWritesNothingWhileReadOnly) {
  client::app::begin_panel_edit(*app, *client::app::get_comment(*app, "c1"));
  panel().panel_edit_buffer = "  new words \n";
  client::app::save_panel_edit(*app);
  EXPECT_FALSE(panel().panel_edit_comment_id);
  EXPECT_EQ(client::app::get_comment(*app, "c1")->text, "new words");
  EXPECT_EQ(app->sidecar().comments.at("c1").text, "new words");

  client::app::begin_panel_edit(*app, *client::app::get_comment(*app, "c2"));
  panel().panel_edit_buffer = "changed";
  app->read_only = true;  // the room turned read-only while the editor was open
  client::app::save_panel_edit(*app);
  // The editor closes even though the save is refused, and the typed text does not reach the
  // comment.
  EXPECT_FALSE(panel().panel_edit_comment_id);
  EXPECT_EQ(client::app::get_comment(*app, "c2")->text, "text of c2");
  // While read-only, a second click on the same card does not delete either.
  client::app::click_panel_delete(*app, "c3");
  EXPECT_FALSE(client::app::click_panel_delete(*app, "c3"));
  EXPECT_TRUE(in_doc("c3"));
}

TEST_F(PanelActions, GoingToACommentMarksItReadClosesThePanelAndFlashesOnArrival) {
  panel().show_comments_panel = true;
  client::app::go_to_comment_from_panel(*app, *client::app::get_comment(*app, "c1"));
  EXPECT_TRUE(client::app::is_read(*app, "c1"));
  EXPECT_FALSE(panel().show_comments_panel);
  // The fixture comments have page_index 2, counted from 0, so this is the third page.
  EXPECT_EQ(app->board.pending_page_scroll, 2u);
  EXPECT_EQ(app->board.current_page, 2u);
  const auto now = std::chrono::steady_clock::now();
  EXPECT_FALSE(client::app::release_comment_jump_flash(*app, 5, now));  // still scrolling
  // Clearing the pending scroll plays the part of the view arriving at the page.
  app->board.pending_page_scroll.reset();
  // The refusal keeps the request: the next call, with 5 pages, still releases the flash.
  EXPECT_FALSE(client::app::release_comment_jump_flash(*app, 2, now));  // page 2 is not in a 2-page document
  EXPECT_TRUE(client::app::release_comment_jump_flash(*app, 5, now));
  ASSERT_EQ(app->presence.flashes.size(), 1u);
  EXPECT_TRUE(app->presence.flashes[0].comment_jump);
  EXPECT_EQ(app->presence.flashes[0].user, "ana");
  // One jump gives one flash, so a further call finds nothing to release.
  EXPECT_FALSE(client::app::release_comment_jump_flash(*app, 5, now));
  client::app::toggle_read(*app, "c1");
  EXPECT_FALSE(client::app::is_read(*app, "c1"));
}

TEST(OpenLink, OnlySafeUrlsOpenTrimmedAsOneArgument) {
  std::vector<std::string> opened;
  // Records the URLs instead of starting a browser. The lambda refers to the local vector, so it
  // has to be taken out again before the test ends.
  platform::desktop::set_url_opener([&](const std::string& u) {
    opened.push_back(u);
    return std::optional<std::string>();
  });
  EXPECT_TRUE(client::markdown::open_link("  https://example.org/a b  "));
  EXPECT_FALSE(client::markdown::open_link("javascript:alert(1)"));
  EXPECT_FALSE(client::markdown::open_link("file:///etc/passwd"));
  EXPECT_FALSE(client::markdown::open_link("-h"));
  EXPECT_TRUE(client::markdown::open_link("MAILTO:x@y"));
  platform::desktop::set_url_opener({});
  // The ends are trimmed, but the inner space and the case of MAILTO are kept.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a b", "MAILTO:x@y"}));
  // The URL stays one argument, with its spaces and semicolon unsplit.
  EXPECT_EQ(platform::desktop::xdg_open_arguments("https://a; rm -rf ~"),
            (std::vector<std::string>{"xdg-open", "https://a; rm -rf ~"}));
}

}  // namespace
