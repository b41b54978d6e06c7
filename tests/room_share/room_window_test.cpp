// The share-room window on the frame harness: what it shows in the share form and in a room,
// where it opens, when it closes and what its actions do.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <thread>

#include "client/actions/room_start.h"
#include "client/actions/presenter_role.h"
#include "client/auth/auth_controller.h"
#include "client/theme/style.h"
#include "client/ui/room_share/room_window.h"
#include "tests/harness/shell_rig.h"

namespace {

namespace app = client::app;
namespace rs = client::ui::room_share;
using harness::FrameHarness;

struct Rig {
  explicit Rig(float width = 1280, float height = 800) : h(width, height) {}
  FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell = harness::sandboxed_shell(h, "ana");
  app::PdfViewerApp& a() { return shell->app(); }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) h.frame(*shell);
  }
  bool shows(std::string_view text) { return !h.texts(text).empty(); }
  // A text run that is exactly `text`.
  bool shows_exactly(std::string_view text) {
    for (const auto* t : h.texts(text))
      if (t->text == text) return true;
    return false;
  }
  const client::theme::RecordedShape* text(std::string_view t) {
    auto all = h.texts(t);
    return all.empty() ? nullptr : all.front();
  }
  void click(ImVec2 p) {
    h.click(p.x, p.y);
    frames(4);
  }
  void sign_in() { a().account.auth->state.value = client::auth::AuthState::SignedIn{{"tok", "ana@x", "ana", {}}}; }
  void live_room() {
    a().mode.value = app::AppMode::Room{"AB12", std::string("Trio"), true};
    a().room_sync.presence = {{"ana", {}}, {"bo", {}}};
    a().share.room_window_live = true;
    a().share.room_window_open = true;
  }
};

TEST(RoomWindow, ShareFormOpensAboveTheShareButtonAndClosesOnAClickOutside) {
  Rig r;
  r.a().mode.value = app::AppMode::LocalDocument{};
  r.a().current_path = "/scores/Etude 3.pdf";
  r.frames();
  ASSERT_TRUE(r.a().toolbars.room_button_rect);  // the bottom bar's Share button
  app::trigger_open_room_window(r.a());
  r.frames();
  EXPECT_FALSE(r.a().share.room_window_live);
  EXPECT_EQ(r.a().share.form.room_name, "Etude 3");
  const auto* title = r.text("Share this score");
  ASSERT_TRUE(title);
  const auto anchor = *r.a().toolbars.room_button_rect;
  EXPECT_LT(title->rect.max.y, anchor.y - 6);
  EXPECT_LT(title->rect.max.x, anchor.x + anchor.w);
  EXPECT_TRUE(r.shows("Anyone with the code can join, and can annotate the score."));
  EXPECT_TRUE(r.shows("Only the room's host can invite people.") == false);
  EXPECT_FALSE(r.shows("Edit access"));  // signed out: nobody to invite with

  // A blank name: the hint, and Share room does nothing.
  r.a().share.form.room_name = " \u3000 ";
  r.frames();
  EXPECT_TRUE(r.shows("Give the room a name so invitations can say what it is."));
  const auto* share = r.text("Share room");
  ASSERT_TRUE(share);
  r.click(share->rect.center());
  EXPECT_TRUE(r.a().mode.value.index() == 1);  // still the local document
  EXPECT_TRUE(r.a().share.room_window_open);    // a click inside keeps it

  // The Share button counts as inside; the board does not.
  r.click(ImVec2(anchor.x + anchor.w / 2, anchor.y + anchor.h / 2));
  EXPECT_TRUE(r.a().share.room_window_open);
  r.click(ImVec2(200, 300));
  EXPECT_FALSE(r.a().share.room_window_open);

  // Full screen hides it without closing it.
  app::trigger_open_room_window(r.a());
  r.a().status.windows.full_screen = true;
  r.frames();
  EXPECT_FALSE(r.shows("Share this score"));
  EXPECT_TRUE(r.a().share.room_window_open);
}

TEST(RoomWindow, LiveRoomShowsCodeQrRosterRequestsAndInvites) {
  Rig r(1280, 1024);  // all of it in view below the bars
  r.sign_in();
  r.live_room();
  r.frames();  // the room switch clears what belonged to the last room
  ASSERT_TRUE(r.a().share.room_window_open);
  r.a().room_sync.presence = {{"ana", {}}, {"bo", {}}};
  r.a().room_sync.presenter_requests = {{"bo", "bo"}, {"cy", "cy"}, {"bo", "bo"}};
  r.a().share.sent_invitations = {{3, "dan", "pending"}, {4, "eve", "accepted"}};
  r.frames();
  ASSERT_TRUE(r.a().share.room_window_open);
  EXPECT_TRUE(r.shows_exactly("AB12"));
  for (auto t : {"Co-op Session", "(You)", "Set Presenter", "bo wants to present", "cy wants to present",
                 "dan \u2014 invited", "eve joined", "Revoke", "Send invite", "Edit access"})
    EXPECT_TRUE(r.shows(t)) << t;
  EXPECT_EQ(r.h.texts("Revoke").size(), 1u);  // only the pending one
  bool qr = false;
  for (const auto& [id, e] : r.h.textures().live()) qr |= e.name == "room-qr-AB12";
  EXPECT_TRUE(qr);

  // Typing two names and Enter sends one Invite and empties the fields (no service: nothing else).
  r.a().share.form.editors_input = "fay, gus";
  r.frames();
  EXPECT_TRUE(r.shows("Send 2 invites"));

  // A member who is not the host: no code, no QR, a request button, no invite fields.
  r.a().mode.value = app::AppMode::Room{"AB12", std::string("Trio"), false};
  r.frames();
  EXPECT_FALSE(r.shows_exactly("AB12"));  // the bottom bar still names the room
  EXPECT_TRUE(r.shows("Request to Present"));
  EXPECT_TRUE(r.shows("Only the room's host can invite people."));
  EXPECT_FALSE(r.shows("bo wants to present"));
}

// While the window shows, the "copied" toast covers neither the room code nor its QR code, from
// the Copy to the toast's end, at both window sizes.
TEST(RoomWindow, TheCopiedToastLeavesTheCodeAndItsQrCodeClear) {
  using Shape = client::theme::RecordedShape;
  const auto meet = [](const client::theme::Rect& a, const client::theme::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  };
  for (const auto [w, h] : {std::pair{800.0f, 600.0f}, std::pair{1280.0f, 800.0f}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Rig r(w, h);
    r.sign_in();  // the invitation fields make the window as tall as a host sees it
    r.live_room();
    r.frames(4);
    ASSERT_TRUE(rs::apply_room_share_action(r.a(), rs::act::CopyCode{}));
    for (int frame = 0; frame < 10; ++frame) {
      r.frames(1);
      const Shape* toast = r.text("Room code copied to clipboard!");
      ASSERT_TRUE(toast) << frame;
      const auto box = toast->rect.expand(client::theme::spacing().menu_margin);
      const Shape* code = nullptr;
      for (const auto* t : r.h.texts("AB12"))
        if (t->text == "AB12") code = t;
      ASSERT_TRUE(code) << frame;
      EXPECT_FALSE(meet(box, code->rect)) << frame;
      bool qr = false;
      for (const auto& s : r.h.shapes())
        if (s.kind == Shape::Kind::Image && std::abs(s.rect.width() - 132) < 1) {
          qr = true;
          EXPECT_FALSE(meet(box, s.rect)) << frame;
        }
      EXPECT_TRUE(qr) << frame;
      // Inside the window's screen.
      EXPECT_GE(box.min.x, 0);
      EXPECT_LE(box.max.x, w);
      EXPECT_GE(box.min.y, 0);
      EXPECT_LE(box.max.y, h);
    }
  }
}

TEST(RoomWindow, ActionsAndTheMessageLine) {
  Rig r;
  r.sign_in();
  // Outside a room: invite, revoke and copy do nothing.
  r.a().mode.value = app::AppMode::LocalDocument{};
  EXPECT_TRUE(rs::apply_room_share_action(r.a(), rs::act::CopyCode{}));
  EXPECT_TRUE(r.h.clipboard().empty());
  EXPECT_TRUE(rs::apply_room_share_action(r.a(), rs::act::Invite{{"bo"}, {}}));
  EXPECT_FALSE(rs::apply_room_share_action(r.a(), rs::act::CloseWindow{}));

  r.live_room();
  EXPECT_TRUE(rs::apply_room_share_action(r.a(), rs::act::CopyCode{}));
  EXPECT_EQ(r.h.clipboard(), std::vector<std::string>{"AB12"});
  EXPECT_EQ(r.a().status.status->text, "Room code copied to clipboard!");

  auto& q = r.a().room_sync.presenter_requests;
  q = {{"bo", "bo"}, {"cy", "cy"}, {"bo", "bo"}};
  rs::apply_room_share_action(r.a(), rs::act::DenyPresenter{7});  // past the end
  EXPECT_EQ(q.size(), 3u);
  rs::apply_room_share_action(r.a(), rs::act::DenyPresenter{1});
  EXPECT_EQ(q.size(), 2u);
  rs::apply_room_share_action(r.a(), rs::act::ApprovePresenter{"bo", "bo"});
  EXPECT_TRUE(q.empty());  // both of bo's
  EXPECT_EQ(app::get_active_presenter(r.a()), std::optional<std::string>("bo"));
  EXPECT_TRUE(r.a().presence.follow_presenter);
  rs::apply_room_share_action(r.a(), rs::act::ToggleFollow{});
  EXPECT_FALSE(r.a().presence.follow_presenter);

  // A batch's result becomes the message line in the next frame, red when a name failed.
  r.frames();  // the bars' first frames: the window then hangs from the room button
  r.a().share.invite_results.push_back({1, {{"cy", "No such user."}}});
  r.frames(1);
  EXPECT_EQ(r.a().share.form.message, "Invited 1 person, but not cy.");
  EXPECT_TRUE(r.a().share.form.message_is_error);
  r.frames(1);
  const auto* line = r.text("Invited 1 person, but not cy.");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->color, client::theme::rgb(0xD66A54));
}

TEST(RoomWindow, RecentCollaboratorsLeaveOutThePresentAndTheLocalUser) {
  Rig r;
  r.sign_in();
  r.live_room();
  for (auto n : {"ana", "gus", "fay", "eve", "dan", "cy", "bo"}) {
    r.a().history().record_user_interaction(n, "AB12");
    r.h.clock().advance(std::chrono::seconds(2));
  }
  r.a().room_sync.presence = {{"ana", {}}, {"bo", {}}, {"cy", {}}};
  const auto v = rs::build_view(r.a());
  // The six most recent are bo, cy, dan, eve, fay, gus: two present, the local user is older.
  EXPECT_EQ(v.recent_collaborators.size(), 4u);
  for (const auto& n : v.recent_collaborators) EXPECT_TRUE(n != "bo" && n != "cy" && n != "ana") << n;
}

}  // namespace

namespace {
// The rectangle stroke drawn around `rect` (a button's frame around its label), if any.
const client::theme::RecordedShape* frame_around(const FrameHarness& h, const client::theme::Rect& rect) {
  for (const auto& s : h.shapes())
    if (s.kind == client::theme::RecordedShape::Kind::RectStroke && s.rect.min.x <= rect.min.x &&
        s.rect.min.y <= rect.min.y && s.rect.max.x >= rect.max.x && s.rect.max.y >= rect.max.y &&
        s.rect.width() < rect.width() + 40)
      return &s;
  return nullptr;
}
}  // namespace

// The roster's and the lists' buttons and the checkboxes wear the window's widget look: rounded
// 12, a 1-point stroke by state (edge, brass when hovered). A room of 40 never reaches past the
// top of the screen: the window scrolls instead.
TEST(RoomWindow, WidgetLookAndATallRoomStaysOnScreen) {
  namespace th = client::theme;
  Rig r;
  r.sign_in();
  r.live_room();
  r.frames();  // the room switch clears what belonged to the last room
  r.a().room_sync.presence = {{"ana", {}}, {"bo", {}}};
  r.frames();
  const auto* set = r.text("Set Presenter");
  ASSERT_TRUE(set);
  const auto* frame = frame_around(r.h, set->rect);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->color, th::rgb(0x5A4A38));
  EXPECT_FLOAT_EQ(frame->radius, 12);
  EXPECT_FLOAT_EQ(frame->width, 1);
  r.h.pointer(set->rect.center().x, set->rect.center().y);
  r.frames(3);
  set = r.text("Set Presenter");
  ASSERT_TRUE(set);
  frame = frame_around(r.h, set->rect);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->color, th::rgb(0xD2A05C));  // hovered

  for (int i = 0; i < 40; ++i) r.a().room_sync.presence["member" + std::to_string(i)] = {};
  r.frames(3);
  const ImGuiWindow* w = ImGui::FindWindowByName("Room");
  ASSERT_TRUE(w);
  const auto anchor = *r.a().toolbars.room_button_rect;
  EXPECT_GE(w->Pos.y, 8 - 0.5f);
  EXPECT_LE(w->Pos.y + w->Size.y, anchor.y - 6 + 0.5f);
  EXPECT_GT(w->ScrollMax.y, 0);  // the rest is a scroll away
}

namespace {

// At both window sizes the host's window, as tall as it gets, opens below the bars at the top:
// the menus stay in sight and in reach.
TEST(RoomWindow, OpensBelowTheBarsAtTheTop) {
  for (const auto& [w, h] : {std::pair{800.0f, 600.0f}, std::pair{1280.0f, 800.0f}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Rig r(w, h);
    r.sign_in();
    r.live_room();
    r.frames(4);
    const ImGuiWindow* win = ImGui::FindWindowByName("Room");
    ASSERT_TRUE(win);
    ASSERT_TRUE(r.a().share.room_window_open);
    const float bars = r.a().toolbars.top_bars_height;
    ASSERT_GT(bars, 0);
    EXPECT_GE(win->Pos.y, bars);
    const ImGuiWindow* menus = ImGui::FindWindowByName("##toolbox");  // the menu bar's row
    ASSERT_TRUE(menus);
    EXPECT_GE(win->Pos.y, menus->Pos.y + menus->Size.y);
    // Still whole above the room button, the rest a scroll away.
    const auto anchor = *r.a().toolbars.room_button_rect;
    EXPECT_LE(win->Pos.y + win->Size.y, anchor.y - 6 + 0.5f);
  }
}

// While the room's connection is down nobody's presence is known: the roster's dots turn grey,
// and green again once it is back.
TEST(RoomWindow, TheRosterGreysWhileTheConnectionIsDown) {
  namespace th = client::theme;
  Rig r;
  r.live_room();
  client::sync::NetHandle handle;
  handle.connected_flag() = true;
  r.a().room_sync.handle = handle;
  r.frames();
  r.a().room_sync.presence = {{"ana", {}}, {"bo", {}}};
  const auto dots = [&] {
    std::vector<th::Color> out;
    for (const auto& s : r.h.shapes())
      if (s.kind == th::RecordedShape::Kind::Circle && s.radius == 3.5f) out.push_back(s.fill);
    return out;
  };
  const std::vector<th::Color> green(2, th::rgb(0xA7C878)), grey(2, th::rgb(0x968E84));
  r.frames();
  EXPECT_EQ(dots(), green);
  handle.connected_flag() = false;
  r.frames();
  EXPECT_EQ(dots(), grey);
  EXPECT_TRUE(r.shows("(You)"));  // the names stay
  EXPECT_TRUE(r.shows_exactly("bo"));
  handle.connected_flag() = true;
  r.frames();
  EXPECT_EQ(dots(), green);
}

}  // namespace
