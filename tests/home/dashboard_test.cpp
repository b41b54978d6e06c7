// The home screen: the rules of its lists, then the real home-screen frame of the application
// object on the harness: tiers, rows and their clicks by position, the deletion confirmation,
// the undo strip, the account corner and the account window.
#include "client/auth/auth_controller.h"
#include "client/ui/dashboard.h"

#include "client/actions/dashboard_actions.h"
#include "client/theme/controls.h"
#include "client/ui/account_page.h"
#include "shared/room_code/room_code.h"
#include "tests/page_dialogs/rig.h"

namespace {

using namespace dialogs_test;
using client::history::HistoryItem;
using client::history::ItemType;
namespace db = client::ui::dashboard;

// An absent name, an empty one and one equal to the code are three different inputs to room_title,
// so a room without a name leaves the argument out.
HistoryItem room(std::string code, uint64_t at, std::optional<std::string> name = std::nullopt) {
  HistoryItem i;
  i.id = std::move(code);
  i.item_type = ItemType::RemoteRoom;
  i.last_accessed = at;
  i.name = std::move(name);
  return i;
}

// item_type keeps its default, which must differ from RemoteRoom, or ListedRoomsSearchAndOrder
// would find the score among the rooms.
HistoryItem score(std::string path) {
  HistoryItem i;
  i.id = std::move(path);
  return i;
}

TEST(DashboardRules, CodesTimesMembersTitles) {
  using shared::room_code::normalize_room_code;
  EXPECT_EQ(normalize_room_code("kd7-rm 2x"), "KD7RM2X");
  // Twenty characters go in and sixteen come out: a long code is cut, not refused.
  EXPECT_EQ(normalize_room_code("ABCDEFGHIJ0123456789"), "ABCDEFGHIJ012345");
  EXPECT_EQ(normalize_room_code("--- !!"), "");
  EXPECT_EQ(normalize_room_code("é1ß2"), "12");
  EXPECT_EQ(normalize_room_code(std::string(1 << 20, 'a')).size(), 16u);

  const uint64_t now = 1'000'000;
  // The pairs sit on both sides of each change of unit, and the division rounds down: 3599 s is
  // 59.98 minutes and reads 59m, 86399 s is 23.99 hours and reads 23h.
  struct T {
    uint64_t ago;
    const char* want;
  } times[] = {{59, "just now"}, {60, "1m ago"}, {3599, "59m ago"}, {3600, "1h ago"}, {86399, "23h ago"}, {86400, "1d ago"}};
  for (auto t : times) EXPECT_EQ(db::relative_time(now, now - t.ago), t.want) << t.ago;
  // A stamp 500 s ahead of now: the unsigned difference would wrap to almost 2^64 seconds, so a
  // future time cannot go through the plain subtraction.
  EXPECT_EQ(db::relative_time(now, now + 500), "just now");
  EXPECT_EQ(db::relative_time(std::nullopt, 5), "just now");

  // The first name is shown and the others are counted as size minus one, so four members give +3;
  // the plural starts at two others.
  EXPECT_EQ(db::members_line({}), "");
  EXPECT_EQ(db::members_line({"ana"}), "ana");
  EXPECT_EQ(db::members_line({"ana", "ben"}), "ana +1 other");
  EXPECT_EQ(db::members_line({"ana", "ben", "cy", "dee"}), "ana +3 others");

  // The code stands alone when the name is absent or repeats it. An empty name still counts as a
  // name, hence the leading space in " (AB12)".
  EXPECT_EQ(db::room_title(room("AB12", 0)), "AB12");
  EXPECT_EQ(db::room_title(room("AB12", 0, "AB12")), "AB12");
  EXPECT_EQ(db::room_title(room("AB12", 0, "")), " (AB12)");
  EXPECT_EQ(db::room_title(room("AB12", 0, "Bach")), "Bach (AB12)");

  // A blank e-mail gives way to the username; one with other characters is returned untrimmed.
  EXPECT_EQ(db::account_label({"t", "  ", "anna", std::nullopt}), "anna");
  EXPECT_EQ(db::account_label({"t", " a@x", "anna", std::nullopt}), " a@x");
}

TEST(DashboardRules, ListedRoomsSearchAndOrder) {
  std::vector<HistoryItem> items;
  items.push_back(room("OLDLIVE", 10));
  items.push_back(room("NEW", 900));
  auto tagged = room("TAGGED", 500, "Partita");
  tagged.tags = {"Baroque"};
  tagged.owner = "Ünal";
  items.push_back(tagged);
  auto archived = room("GONE", 999);
  archived.archived = true;
  items.push_back(archived);
  items.push_back(score("/a.pdf"));
  // NEW has an entry but no members, so it is not live. The lower-case key checks that codes are
  // compared exactly: OLDLIVE must find ben, not x.
  client::app::RoomStatusMap live{{"OLDLIVE", {"ben"}}, {"NEW", {}}, {"oldlive", {"x"}}};
  // listed_rooms returns pointers into items, so items must not grow while a result is in use; the
  // ids are copied out here.
  auto codes = [&](std::string_view q) {
    std::vector<std::string> out;
    for (const auto* i : db::listed_rooms(items, live, q)) out.push_back(i->id);
    return out;
  };
  // The live room leads although its stamp is the lowest (10), then the others follow by last
  // access, 900 before 500. The archived room is left out despite its 999, and so is the score.
  EXPECT_EQ(codes(""), (std::vector<std::string>{"OLDLIVE", "NEW", "TAGGED"}));
  // The queries hit the tag, the name, the owner and the code in turn. "üNA" finds "Ünal", so the
  // search folds case beyond ASCII, unlike delete_confirmation_matches.
  for (const char* q : {"baro", "PART", "üNA", "tagg"}) EXPECT_EQ(codes(q), std::vector<std::string>{"TAGGED"}) << q;
  EXPECT_TRUE(codes("zzz").empty());
  EXPECT_EQ(*db::first_live_member(live, "OLDLIVE"), "ben");
  EXPECT_EQ(db::first_live_member(live, "NEW"), nullptr);
}

// Draws the home screen in each frame from the rig's application object. Tests set that object's
// fields directly and look at the next frame. The body captures this, so a HomeRig must stay where
// it was built.
struct HomeRig : Rig {
  explicit HomeRig(float w = 1280, float hgt = 800) : Rig(w, hgt) {
    body = [this] { client::ui::home_screen(*a, env); };
  }
  std::vector<HistoryItem>& items() { return a->history().config.items; }
  void sign_in(std::string email = "anna@x") {
    a->account.auth->state.value = client::auth::AuthState::SignedIn{{"tok", std::move(email), "anna", std::nullopt}};
  }
  // Looks the text up among the shapes already drawn, so a state changed by hand needs a frame()
  // first. A failed ASSERT leaves only this helper; the calling test goes on.
  void press(std::string_view label) {
    const auto* t = text(label);
    ASSERT_TRUE(t) << label;
    click(t->rect.center());
  }
};

TEST(Dashboard, TiersAndTheEmptyLists) {
  HomeRig wide(1280, 800);
  // ImGui fits a window to the content measured in the frame before, so positions are read after a
  // second frame.
  wide.frame();
  wide.frame();
  for (const char* t : {"Cantelior", "STUDIO WORKSTATION", "Live collaborative score studio for musicians", "Open a score",
                        "Join a room", "Recent people", "My Activity & Scores", "No rooms yet. Join one with a code above.",
                        "No local scores yet. Open a PDF to get started.", "Sign in"})
    EXPECT_TRUE(wide.text(t)) << t;
  EXPECT_FALSE(wide.text("Invitations"));
  EXPECT_EQ(wide.text("Cantelior")->color, client::theme::rgb(0xF2DDB8));
  // Wide: the lists stand right of the action column; medium: below it.
  EXPECT_GT(wide.text(client::theme::tracked("RECENT ROOMS"))->rect.min.x, wide.text("Open a score")->rect.max.x);
  HomeRig medium(900, 800);
  medium.frame();
  medium.frame();
  EXPECT_FALSE(medium.text("STUDIO WORKSTATION"));
  EXPECT_TRUE(medium.text("Live collaborative score studio"));
  EXPECT_GT(medium.text(client::theme::tracked("RECENT ROOMS"))->rect.min.y, medium.text("Recent people")->rect.max.y);
}

TEST(Dashboard, RoomRowsClickByPositionAndDeleteAfterConfirmation) {
  HomeRig r;
  r.sign_in();
  // The rig's clock has to stand at 1'700'000'000 for the row texts below: 120 / 60 gives 2m, and
  // 7200 / 3600 gives 2h for the other room.
  auto bach = room("AB12", 1'700'000'000 - 120, "Bach");
  bach.owner = "anna";
  bach.members = {"ben", "cy"};
  r.items().push_back(bach);
  r.items().push_back(room("CD34", 1'700'000'000 - 7200));
  r.frame();
  r.frame();
  ASSERT_TRUE(r.text("Bach (AB12)"));
  EXPECT_TRUE(r.text("Joined as anna \u00B7 2m ago"));
  EXPECT_TRUE(r.text("with ben +1 other"));
  EXPECT_TRUE(r.text("Joined as Unknown \u00B7 2h ago"));
  // The trash is the rightmost icon of the row: a point of its strokes lies inside its target.
  const auto* title = r.text("Bach (AB12)");
  // The icon has no text to look up, so its strokes are searched: from 12 above the title's top to
  // 40 below it, the point furthest right wins, short of the window's last 10 units. If none is
  // found, x stays 0 and the assertion after the loop stops the test.
  ImVec2 trash{0, 0};
  for (const auto& sh : r.h.shapes())
    if (sh.kind == RecordedShape::Kind::Segment || sh.kind == RecordedShape::Kind::Polyline)
      for (ImVec2 p : sh.points)
        if (p.y > title->rect.min.y - 12 && p.y < title->rect.min.y + 40 && p.x > trash.x && p.x < 1270) trash = p;
  ASSERT_GT(trash.x, title->rect.max.x);
  r.click(trash);
  // The click only records a request; the room stays until the dialog is answered. The label is
  // the bare name, without the code the row adds.
  ASSERT_TRUE(r.a->home.room_delete_request);
  EXPECT_EQ(r.a->home.room_delete_request->label, "Bach");
  r.frame();
  EXPECT_TRUE(r.text("Delete \"Bach\"?"));
  EXPECT_TRUE(r.text("This permanently deletes the room, its score and everyone's annotations, for every member. It "
                     "cannot be undone."));
  r.key(platform::gui::Key::Escape);  // Escape drops the request
  EXPECT_FALSE(r.a->home.room_delete_request);
  r.a->home.room_delete_request = client::app::RoomDeleteRequest{"AB12", "Bach"};
  r.frame();
  r.press("Delete room");
  EXPECT_FALSE(r.a->home.room_delete_request);
  ASSERT_EQ(r.items().size(), 1u);
  EXPECT_EQ(r.items()[0].id, "CD34");
  // A click elsewhere on a row opens the room.
  r.a->account.auth->state.value = client::auth::AuthState::SignedOut{};
  r.frame();
  r.press("CD34");
  EXPECT_TRUE(r.a->account.sign_in_open);  // signed out: the join waits for a sign-in
  EXPECT_EQ(r.a->account.pending_room_intent, (client::auth::RoomIntent{client::auth::RoomIntent::Join{"CD34"}}));
}

// There is one strip for all archivings: home.archive_undo holds the latest, and it goes with
// Undo, with time or with the deletion of its room.
TEST(Dashboard, ArchiveUndoStripAndLabels) {
  HomeRig r;
  // A name of spaces counts as none, so the label is the code. "Duo " keeps its trailing space,
  // and the strip's text carries it too.
  r.items().push_back(room("AB12", 5, "   "));
  r.items().push_back(room("CD34", 6, "Duo "));
  EXPECT_EQ(client::app::room_label(r.items(), "AB12"), "AB12");
  EXPECT_EQ(client::app::room_label(r.items(), "CD34"), "Duo ");
  client::app::apply_dashboard_action(*r.a, {client::app::DashboardAction::ArchiveRoom{"AB12"}});
  client::app::apply_dashboard_action(*r.a, {client::app::DashboardAction::ArchiveRoom{"CD34"}});
  r.frame();
  r.frame();
  EXPECT_FALSE(r.text("Archived AB12"));
  ASSERT_TRUE(r.text("Archived Duo "));
  // Archiving sets a flag and leaves the entry at its index, so items()[1] is still CD34.
  EXPECT_TRUE(r.items()[1].archived);
  r.press("Undo");
  EXPECT_FALSE(r.items()[1].archived);
  EXPECT_FALSE(r.a->home.archive_undo);
  client::app::apply_dashboard_action(*r.a, {client::app::DashboardAction::ArchiveRoom{"CD34"}});
  // The steps of 9900 ms and 200 ms more bracket a life of about ten seconds, counted from the
  // archiving just before and not from the earlier one.
  r.h.clock().advance(std::chrono::milliseconds(9900));
  r.frame();
  EXPECT_TRUE(r.text("Archived Duo "));
  r.h.clock().advance(std::chrono::milliseconds(200));
  r.frame();
  EXPECT_FALSE(r.text("Archived Duo "));
  // Deleting the room of the strip drops it; deleting another leaves it.
  client::app::apply_dashboard_action(*r.a, {client::app::DashboardAction::ArchiveRoom{"CD34"}});
  // AB12 is still archived and in the list, so this is a real deletion, and the strip of CD34 must
  // outlive it.
  r.a->home.room_delete_request = client::app::RoomDeleteRequest{"AB12", "AB12"};
  client::app::confirm_room_delete(*r.a);
  EXPECT_TRUE(r.a->home.archive_undo);
  r.a->home.room_delete_request = client::app::RoomDeleteRequest{"CD34", "Duo "};
  client::app::confirm_room_delete(*r.a);
  EXPECT_FALSE(r.a->home.archive_undo);
  EXPECT_TRUE(r.items().empty());
}

// Nobody is signed in, so a join that goes through shows up as a pending intent, and a code that
// normalises to nothing leaves none.
TEST(Dashboard, JoinCardAndScores) {
  HomeRig r;
  r.items().push_back(score("/music/Etude.pdf"));
  r.frame();
  r.frame();
  ASSERT_TRUE(r.text("Etude.pdf"));
  EXPECT_TRUE(r.text("/music/Etude.pdf"));
  r.a->home.join_code = "--";
  r.frame();
  r.press("Join Room");
  EXPECT_FALSE(r.a->account.pending_room_intent);
  r.a->home.join_code = "kd7-rm 2x";
  r.frame();
  r.press("Join Room");
  EXPECT_EQ(r.a->account.pending_room_intent, (client::auth::RoomIntent{client::auth::RoomIntent::Join{"KD7RM2X"}}));
  EXPECT_EQ(r.a->home.join_code, "kd7-rm 2x");  // left as typed
}

// A score whose file name is longer than the row: the name and path are cut with "…" inside
// the window, the row's tooltip holds them whole, and the remove cross stays in reach.
TEST(Dashboard, LongScoreNamesAreCutAndTheRemoveCrossStaysInReach) {
  const std::string name = "Etude_" + std::string(222, 'x') + ".pdf";  // 232 characters
  const std::string path = "/music/" + name;
  struct Size {
    float w, h;
  } sizes[] = {{800, 600}, {1280, 800}};
  for (Size sz : sizes) {
    SCOPED_TRACE(sz.w);
    HomeRig r(sz.w, sz.h);
    r.items().push_back(score(path));
    r.frame();
    r.frame();
    // The list below the fold in a small window: scrolled into view.
    for (int i = 0; i < 40; ++i) {
      // Scrolls until the heading's bottom is more than 120 above the window's, which leaves room
      // for the row under it. The loop is bounded, so a list that will not move fails in the
      // checks below instead of hanging.
      const auto* t = r.text(client::theme::tracked("RECENT SCORES"));
      if (t && t->rect.max.y < sz.h - 120) break;
      // ImGui sends the wheel to the window under the pointer.
      r.h.pointer(sz.w / 2, sz.h / 2);
      r.h.scroll(-40);
      r.frame();
    }
    r.frame();
    // These point at recorded shapes and are last read before the frames that follow the hover;
    // the cross is kept as a copied point.
    const RecordedShape *title = nullptr, *shown_path = nullptr;
    for (const auto& sh : r.h.shapes()) {
      if (sh.kind != RecordedShape::Kind::Text) continue;
      if (sh.text.starts_with("Etude_")) title = &sh;
      if (sh.text.starts_with("/music/Etude_")) shown_path = &sh;
    }
    ASSERT_TRUE(title);
    ASSERT_TRUE(shown_path);
    for (const RecordedShape* t : {title, shown_path}) {
      EXPECT_TRUE(t->text.ends_with("\u2026")) << t->text;
      // The ellipsis is three bytes in UTF-8, and without them the visible part is left. As path
      // ends with name, one search in path serves both texts.
      EXPECT_TRUE((path + "\u2026").find(t->text.substr(0, t->text.size() - 3)) != std::string::npos);
      EXPECT_LT(t->rect.max.x, sz.w);
    }
    // The cross: the segments right of the texts on the title's rows.
    ImVec2 cross{0, 0};
    // Again the stroke point furthest right, here from 12 above the title to 12 below the path and
    // past the title's end.
    for (const auto& sh : r.h.shapes())
      if (sh.kind == RecordedShape::Kind::Segment)
        for (ImVec2 p : sh.points)
          if (p.y > title->rect.min.y - 12 && p.y < shown_path->rect.max.y + 12 && p.x > title->rect.max.x &&
              p.x > cross.x)
            cross = p;
    ASSERT_GT(cross.x, title->rect.max.x);
    ASSERT_LT(cross.x, sz.w);
    // Hovering the name shows it whole, the path with it.
    r.h.pointer(title->rect.center().x, title->rect.center().y);
    r.frame();
    r.frame();
    EXPECT_TRUE(r.text(name));
    EXPECT_TRUE(r.text(path));
    // One unit in from the stroke's tip. A score goes with this single click, without the
    // confirmation a room needs.
    r.click(ImVec2(cross.x - 1, cross.y - 1));
    EXPECT_TRUE(r.items().empty());
  }
}

TEST(Dashboard, AccountCornerAndWindow) {
  HomeRig r;
  r.frame();
  r.frame();
  EXPECT_FALSE(r.a->home.settings_button_rect);
  r.press("Sign in");
  EXPECT_TRUE(r.a->account.sign_in_open);
  r.sign_in("anna@x");
  // An old notice is put in place to see that opening the window clears it.
  r.a->account.auth->account_notice = std::pair{std::string("old"), true};
  r.frame();
  r.frame();
  ASSERT_TRUE(r.text("Signed in as anna@x"));
  ASSERT_TRUE(r.a->home.settings_button_rect);
  const auto gear = *r.a->home.settings_button_rect;
  r.click(ImVec2((gear.x0 + gear.x1) / 2, (gear.y0 + gear.y1) / 2));
  EXPECT_TRUE(r.a->home.account_window_open);
  EXPECT_FALSE(r.a->account.auth->account_notice);
  r.frame();
  ASSERT_TRUE(r.text("@anna"));
  ImGuiWindow* w = r.window("Account settings");
  ASSERT_TRUE(w);
  // The window hangs from the gear: right edges in line, its top 8 below the gear's bottom.
  EXPECT_NEAR(w->Pos.x + w->Size.x, gear.x1, 2);  // ImGui rounds window positions
  EXPECT_NEAR(w->Pos.y, gear.y1 + 8, 2);
  // A click inside keeps it, a click on the gear keeps it, one elsewhere closes it.
  r.click(ImVec2(w->Pos.x + 30, w->Pos.y + 30));
  EXPECT_TRUE(r.a->home.account_window_open);
  r.click(ImVec2(100, 700));
  EXPECT_FALSE(r.a->home.account_window_open);
  r.a->home.account_window_open = true;
  r.frame();
  r.key(platform::gui::Key::Escape);
  EXPECT_FALSE(r.a->home.account_window_open);
  // Deletion: the block, the match, busy.
  r.a->home.account_window_open = true;
  r.frame();
  r.press("Delete account");
  EXPECT_TRUE(r.a->home.settings.confirming);
  r.frame();
  EXPECT_TRUE(r.text("Type anna@x to confirm"));
  // Spaces and capitals still match anna@x by the rule tested in ConfirmationMatching, so being
  // busy is what holds the button back.
  r.a->home.settings.typed = "  ANNA@X ";
  r.a->account.auth->account_busy = true;
  r.frame();
  const auto chips = r.h.texts("Delete account");
  ASSERT_FALSE(chips.empty());
  r.click(chips.back()->rect.center());
  EXPECT_TRUE(r.a->account.auth->account_busy);  // disabled while busy: nothing asked
  // Backing out works while busy too, and it empties the typed address so that the next
  // confirmation starts from nothing.
  r.press("Keep my account");
  EXPECT_EQ(r.a->home.settings.typed, "");
  EXPECT_FALSE(r.a->home.settings.confirming);
  // The press raises a request flag and closes the window; the signing out is left to the reader
  // of the flag.
  r.press("Sign out");
  EXPECT_TRUE(r.a->account.sign_out_requested);
  EXPECT_FALSE(r.a->home.account_window_open);
}

// A long signed-in address is cut with "…" so the header card keeps the width it has with a short
// one (that of the cards below); hovering the label shows the whole address.
TEST(Dashboard, ALongSignedInAddressIsCutToTheCard) {
  const std::string address = "ensemble.section.leader." + std::string(51, 'q') + "@orchestra.org";  // 89 characters
  ASSERT_EQ(address.size(), 89u);
  // The header: the last "Signed in as" label and the smallest card frame around it.
  struct Header {
    const RecordedShape* label = nullptr;
    float right = -1;
  };
  const auto header = [](HomeRig& r, const std::string& email) {
    r.sign_in(email);
    for (int i = 0; i < 30; ++i) r.frame();  // past the cards' entrance
    Header out;
    for (const auto* t : r.h.texts("Signed in as ")) out.label = t;
    if (!out.label) return out;
    float area = 0;
    const auto& in = out.label->rect;
    // A frame must enclose the label on the left, top and bottom but not on the right, so a label
    // running out of its card still finds that card. Of nested frames the smallest wins; area is
    // compared only after a first one is found.
    for (const auto& s : r.h.shapes())
      if (s.kind == RecordedShape::Kind::RectStroke && s.radius == 24 && s.rect.min.x <= in.min.x &&
          s.rect.min.y <= in.min.y && s.rect.max.y >= in.max.y &&
          (out.right < 0 || s.rect.width() * s.rect.height() < area))
        out.right = s.rect.max.x, area = s.rect.width() * s.rect.height();
    return out;
  };
  // At 800 wide this address has to be cut, at 1280 it fits; the branch on w below follows from
  // that.
  for (const auto& [w, h] : {std::pair{800.0f, 600.0f}, std::pair{1280.0f, 800.0f}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    float plain = -1;
    {
      // Only the number leaves this block, since the label in the result points at a shape of a
      // rig that ends here.
      HomeRig short_one(w, h);
      plain = header(short_one, "anna@x").right;
    }
    ASSERT_GT(plain, 0);
    HomeRig r(w, h);
    const Header long_one = header(r, address);
    ASSERT_TRUE(long_one.label);
    EXPECT_NEAR(long_one.right, plain, 0.5f);
    const auto* sign_out = r.text("Sign out");
    ASSERT_TRUE(sign_out);
    EXPECT_LT(sign_out->rect.max.x, long_one.right);
    const RecordedShape* label = long_one.label;
    if (w < 1000) {
      EXPECT_TRUE(label->text.ends_with("\u2026")) << label->text;
      // What stands before the ellipsis must begin the full label, so the cut is made at the end
      // of the address.
      EXPECT_TRUE(("Signed in as " + address).starts_with(label->text.substr(0, label->text.size() - 3)));
      EXPECT_FALSE(r.text(address));
      r.h.pointer(label->rect.center().x, label->rect.center().y);
      r.frame();
      r.frame();
      EXPECT_TRUE(r.text(address));  // the tooltip
    } else {
      EXPECT_EQ(label->text, "Signed in as " + address);  // room enough: whole
    }
  }
}

// Both sides are trimmed and compared without ASCII case, so Ä and ä stay different. An empty
// address matches nothing, not even an empty field, so typing nothing can never confirm a
// deletion.
TEST(AccountPage, ConfirmationMatching) {
  using client::ui::settings::delete_confirmation_matches;
  struct C {
    const char* typed;
    const char* email;
    bool ok;
  } cases[] = {{" Anna@X.org ", "anna@x.org", true}, {"anna@x.orh", "anna@x.org", false}, {"", "", false},
               {"  ", "a", false},                 {"ÄNNA@x", "änna@x", false},        {"a", " a ", true}};
  for (auto c : cases) EXPECT_EQ(delete_confirmation_matches(c.typed, c.email), c.ok) << c.typed;
}

}  // namespace
