// The activity page in the real home-screen frame of the application object on the harness:
// its header, banner and rooms pane, paging, narrowing to a room, expanding a comment, the jumps
// that leave the page, and the comments' times.
#include "client/ui/activity_page.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "client/actions/dashboard_actions.h"
#include "client/sidecar/sidecar_file.h"
#include "client/theme/controls.h"
#include "shared/pdf/blank_pdf.h"
#include "tests/page_dialogs/rig.h"

namespace {

using namespace dialogs_test;
using client::history::HistoryItem;
using client::history::ItemType;
using shared::model::CommentData;
namespace th = client::theme;
namespace fs = std::filesystem;

CommentData comment(std::string id, std::string author, uint64_t ts, std::string text = "a note") {
  CommentData c;
  c.id = std::move(id);
  c.author = std::move(author);
  c.timestamp = ts;
  c.text = std::move(text);
  return c;
}

HistoryItem room(std::string code, std::optional<std::string> name = std::nullopt) {
  HistoryItem i;
  i.id = std::move(code);
  i.item_type = ItemType::RemoteRoom;
  i.name = std::move(name);
  return i;
}

struct ActivityRig : Rig {
  explicit ActivityRig(float w = 1280, float hgt = 800) : Rig(w, hgt) {
    body = [this] { client::ui::home_screen(*a, env); };
  }
  void open(std::optional<std::string> person = std::nullopt) {
    app::apply_dashboard_action(*a, app::DashboardAction{app::DashboardAction::ShowActivity{std::move(person)}});
    for (int i = 0; i < 30; ++i) frame();  // past the entrance
  }
  auto& rooms() { return a->history().config.room_comments_cache; }
  void press(std::string_view label) {
    const auto* t = text(label);
    ASSERT_TRUE(t) << label;
    click(t->rect.center());
    frame();
  }
  size_t shown(std::string_view needle) const { return h.texts(needle).size(); }
};

TEST(ActivityPage, WithoutAPersonTheBannerAndNoRoomsPane) {
  ActivityRig r;
  r.rooms()["AB12"] = {comment("c1", "ben", 1000)};
  r.open();
  for (const char* t : {"\u2039  Back to Dashboard", "Mine", "My Activity & Scores",
                        "All comments across your local scores and collaborative rooms", "Room AB12", "1 comment",
                        "ben", "Page 1", "a note"})
    EXPECT_TRUE(r.text(t)) << t;
  EXPECT_FALSE(r.text(th::tracked(th::upper_case("Rooms in common"))));
  EXPECT_EQ(r.text("Mine")->color, th::INK);  // on at start: the chip's on look
  r.press("Mine");
  EXPECT_FALSE(r.a->home.activity_include_own);
  EXPECT_EQ(r.text("Mine")->color, th::MUTED);
  r.press("\u2039  Back to Dashboard");
  EXPECT_FALSE(r.a->home.activity_page);
  EXPECT_TRUE(r.text("Recent people"));
}

// The header's search field is 32 high (the dashboard's fields are 44): its well fill reaches 16
// above and below the magnifier's centre, and no further.
TEST(ActivityPage, SearchFieldIs32High) {
  ActivityRig r;
  r.open();
  const th::RecordedShape* lens = nullptr;
  for (const auto& s : r.h.shapes())
    if (!lens && s.kind == th::RecordedShape::Kind::Circle && s.color == th::MUTED && std::abs(s.radius - 4.5f) < 0.01f)
      lens = &s;
  ASSERT_TRUE(lens);
  const ImVec2 c(lens->center.x + 0.81f, lens->center.y + 0.81f);  // the glyph's circle sits up and left
  const uint32_t well = th::WELL.packed();
  EXPECT_EQ(r.h.color_at(ImVec2(c.x + 60, c.y + 13)), well);
  EXPECT_EQ(r.h.color_at(ImVec2(c.x + 60, c.y - 13)), well);
  EXPECT_NE(r.h.color_at(ImVec2(c.x + 60, c.y + 19)), well);
  EXPECT_NE(r.h.color_at(ImVec2(c.x + 60, c.y - 19)), well);
}

TEST(ActivityPage, EmptyStateAndUntrustedText) {
  ActivityRig r;
  r.open();
  EXPECT_TRUE(r.text("Nothing here yet"));
  EXPECT_FALSE(r.text("Load More Comments"));
  r.a->home.activity_page.reset();
  const std::string long_text(10'000, 'w');
  r.rooms()["R"] = {comment("a", "%s ##x", 3, "%s%n ## [l](u) **b**"), comment("b", "   ", 2, long_text)};
  r.open();
  EXPECT_TRUE(r.text("%s ##x"));
  EXPECT_TRUE(r.text("%s%n ## [l](u) **b**"));  // a preview is never markdown
  // An author of spaces is not shown: the page label follows the fret mark directly.
  const auto pages = r.h.texts("Page 1");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_LT(pages[1]->rect.min.x, r.text("%s ##x")->rect.min.x + 1);
  EXPECT_TRUE(r.text("Show more"));
}

TEST(ActivityPage, LoadMoreShowsTwentyMoreUntilAllShow) {
  ActivityRig r(1280, 6000);  // every comment on screen
  for (int i = 0; i < 45; ++i) r.rooms()["R"].push_back(comment("c" + std::to_string(i), "ben", 1000 + i));
  r.open();
  EXPECT_TRUE(r.text("20 comments"));
  r.press("Load More Comments");
  EXPECT_EQ(r.a->home.activity_visible, 40u);
  EXPECT_TRUE(r.text("40 comments"));
  r.press("Load More Comments");
  EXPECT_TRUE(r.text("45 comments"));
  EXPECT_FALSE(r.text("Load More Comments"));
  // Opening again starts at 20 with an empty search.
  r.a->home.activity_query = "ben";
  r.press("\u2039  Back to Dashboard");
  r.open();
  EXPECT_EQ(r.a->home.activity_visible, 20u);
  EXPECT_TRUE(r.a->home.activity_query.empty());
  EXPECT_TRUE(r.text("20 comments"));
}

TEST(ActivityPage, APersonsRoomsNarrowAndJoin) {
  ActivityRig r;
  r.a->history().config.items = {room("DUO1", "Duo"), room("TRIO", "\u0645\u0648\u0633\u064A\u0642\u0649")};
  r.a->history().config.items[0].members = {"ben"};
  r.a->history().config.items[1].owner = "Ben";
  r.rooms()["DUO1"] = {comment("d1", "ben", 2000), comment("d2", "ann", 2001, "second")};
  r.rooms()["TRIO"] = {comment("t1", "cy", 1000, "trio note")};
  r.rooms()["SOLO"] = {comment("s1", "dee", 3000)};
  r.open("ben");
  for (const char* t : {"Activity with ben", "Shared collaborative rooms and conversation threads", "All rooms",
                        "DUO1 \u00B7 2 comments", "TRIO \u00B7 1 comment", "Duo"})
    EXPECT_TRUE(r.text(t)) << t;
  EXPECT_FALSE(r.text("Room SOLO"));  // not shared with ben
  EXPECT_FALSE(r.text("\u0645\u0648\u0633\u064A\u0642\u0649"));  // the Arabic label is shown shaped
  // Wide: the rooms pane stands left of the comments.
  const auto* pane = r.text(th::tracked(th::upper_case("Rooms in common")));
  ASSERT_TRUE(pane);
  EXPECT_LT(pane->rect.max.x, r.text("trio note")->rect.min.x);
  // The left column is capped at 380 points, then 24 of space: the group's label (after its 26-point
  // glyph and 8 of space) stands 380 + 24 + 34 right of the pane's eyebrow.
  float group_x = 0;
  for (const auto* t : r.h.texts("Duo"))
    if (t->text == "Duo") group_x = std::max(group_x, t->rect.min.x);
  EXPECT_NEAR(group_x - pane->rect.min.x, 380 + 24 + 34, 1.0f);

  {
    const auto* meta = r.text("DUO1 \u00B7 2 comments");  // a click in the row beside its texts
    ASSERT_TRUE(meta);
    r.click(ImVec2(meta->rect.max.x + 30, meta->rect.min.y));
    r.frame();
  }
  EXPECT_EQ(r.a->home.activity_room, "DUO1");
  EXPECT_TRUE(r.text("Showing Duo"));
  EXPECT_FALSE(r.text("trio note"));
  // A search that leaves the room nothing: the notice, the empty state, no button.
  r.a->home.activity_query = "zzz";
  r.frame();
  r.frame();
  EXPECT_TRUE(r.text("Showing Room DUO1"));
  EXPECT_TRUE(r.text("Nothing here yet"));
  r.a->home.activity_query.clear();
  r.frame();
  r.press("Show all rooms");
  EXPECT_FALSE(r.a->home.activity_room);
  EXPECT_TRUE(r.text("trio note"));

  // "Join" in a row joins; it does not select the row.
  const auto joins = r.h.texts("Join");
  ASSERT_EQ(joins.size(), 2u);
  r.click(joins[0]->rect.center());
  EXPECT_FALSE(r.a->home.activity_page);
  EXPECT_FALSE(r.a->home.activity_room);
}

TEST(ActivityPage, NarrowTierPutsThePaneAboveTheComments) {
  ActivityRig r(700, 900);
  r.a->history().config.items = {room("DUO1", "Duo")};
  r.a->history().config.items[0].members = {"ben"};
  r.rooms()["DUO1"] = {comment("d1", "ben", 2000, "duo note")};
  r.open("ben");
  const auto* pane = r.text(th::tracked(th::upper_case("Rooms in common")));
  ASSERT_TRUE(pane);
  EXPECT_GT(r.text("duo note")->rect.min.y, pane->rect.max.y + 50);
}

TEST(ActivityPage, ExpandingAComment) {
  ActivityRig r;
  r.rooms()["R"] = {comment("long", "ben", 5, "**first**\nsecond\nthird")};
  r.open();
  EXPECT_TRUE(r.text("**first**\nsecond..."));
  r.press("Show more");
  EXPECT_EQ(r.a->home.activity_expanded, std::set<std::string>{"long"});
  r.frame();
  EXPECT_TRUE(r.text("first"));  // through the markdown renderer
  EXPECT_TRUE(r.text("third"));
  EXPECT_FALSE(r.text("Show more"));
  r.press("Show less");
  EXPECT_TRUE(r.a->home.activity_expanded.empty());
  // The set outlives the page.
  r.press("Show more");
  r.press("\u2039  Back to Dashboard");
  r.open();
  EXPECT_TRUE(r.text("Show less"));
}

TEST(ActivityPage, AJumpOpensTheScoreAndKeepsThePlace) {
  ActivityRig r;
  const fs::path dir = fs::temp_directory_path() / ("activity_page_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path pdf = dir / "song.pdf";
  shared::pdf::BlankPdfRequest req;
  req.page_count = 3;
  {
    const auto bytes = shared::pdf::generate_blank_pdf(req).value();
    std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  client::sidecar::SidecarState s;
  auto c = comment("j", "ben", 5, "jump here");
  c.page_index = 2;
  c.pos = {0.25f, 0.75f};
  s.comments["j"] = c;
  ASSERT_TRUE(client::sidecar::write_sidecar_file(dir / "song.vemu", s));
  HistoryItem score;
  score.id = pdf.string();
  r.a->history().config.items = {score};
  r.open();
  ASSERT_TRUE(r.text("song.pdf"));
  ASSERT_TRUE(r.text("Page 3"));
  // The jump button sits at the right end of the comment's header row.
  const auto* time = r.text(client::ui::activity::timestamp(5));
  ASSERT_TRUE(time);
  r.click(ImVec2(time->rect.max.x + 8 + 12, time->rect.center().y));
  EXPECT_FALSE(r.a->home.activity_page);
  EXPECT_EQ(r.a->current_path, pdf);
  EXPECT_EQ(r.a->board.pending_page_scroll, 2u);
  ASSERT_TRUE(r.a->status.comments.pending_comment_jump);
  EXPECT_EQ(r.a->status.comments.pending_comment_jump->first, 2u);
  fs::remove_all(dir);
}

TEST(ActivityTimes, UtcWithEnglishMonths) {
  using client::ui::activity::timestamp;
  const char* tz = std::getenv("TZ");
  const std::string saved = tz ? tz : "";
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();
  EXPECT_EQ(timestamp(0), "00:00 Jan 01");
  EXPECT_EQ(timestamp(-1), "23:59 Dec 31");  // whole seconds towards negative infinity
  EXPECT_EQ(timestamp(1'700'000'000'000), "22:13 Nov 14");
  EXPECT_EQ(timestamp(951'782'400'000), "00:00 Feb 29");  // 2000-02-29
  EXPECT_EQ(timestamp(INT64_MAX), "");
  EXPECT_EQ(timestamp(INT64_MIN), "");
  if (tz)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
