// The invitation banner on the frame harness: its wording, its three buttons, and an invitation
// that went elsewhere.
#include <gtest/gtest.h>

#include "client/auth/auth_controller.h"
#include "client/ui/invite_banner.h"
#include "tests/harness/shell_rig.h"

namespace {

using client::auth::PendingInvitation;
using harness::FrameHarness;

struct Banner {
  FrameHarness h{1280, 800};
  std::unique_ptr<client::app::PdfViewerApp> a = harness::sandboxed_app(h, "ana");
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) h.frame([&] { client::ui::render_invite_banner(*a); });
  }
  void offer(PendingInvitation inv) {
    a->account.auth->invitations = {inv};
    a->account.banner_invitation = inv;
  }
  // Clicks the drawn text `label` and runs the frames of the click.
  void click(std::string_view label) {
    auto t = h.texts(label);
    ASSERT_FALSE(t.empty()) << label;
    const ImVec2 c = t.front()->rect.center();
    h.click(c.x, c.y);
    frames(3);
  }
};

TEST(InviteBanner, WordingAndPlace) {
  Banner b;
  b.offer({1, "AB12", std::string("  Trio "), "bo"});
  b.frames(2);
  auto line = b.h.texts("bo invited you to join room Trio");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_GT(line[0]->rect.min.x, 1280 - 16 - 320 - 40);  // at the top-right corner
  EXPECT_LT(line[0]->rect.min.y, 60);
  b.offer({2, "CD34", std::string("   "), "cy"});
  b.frames(2);
  EXPECT_EQ(b.h.texts("cy invited you to join a room").size(), 1u);
  // Revoked elsewhere: gone in the next frame, no answer.
  b.a->account.auth->invitations.clear();
  b.frames(2);
  EXPECT_FALSE(b.a->account.banner_invitation);
  EXPECT_FALSE(b.a->account.invitation_answer);
  EXPECT_TRUE(b.h.texts("invited you").empty());
}

// The frame: fill #1A1613, corner radius 20, a 1-point stroke of premultiplied (79, 63, 14, 30)
// around the text with 16 and 12 of margin, no shadow.
TEST(InviteBanner, Frame) {
  using Kind = client::theme::RecordedShape::Kind;
  Banner b;
  b.offer({1, "AB12", std::nullopt, "bo"});
  b.frames(2);
  auto line = b.h.texts("bo invited you to join a room");
  ASSERT_EQ(line.size(), 1u);
  const auto& text = line[0]->rect;
  const client::theme::RecordedShape *fill = nullptr, *stroke = nullptr;
  for (const auto& s : b.h.shapes()) {
    EXPECT_NE(s.kind, Kind::Shadow);
    const bool around = s.rect.min.x < text.min.x && s.rect.min.y < text.min.y && s.rect.max.x > text.max.x;
    if (around && s.kind == Kind::RectFill && s.radius == 20) fill = &s;
    if (around && s.kind == Kind::RectStroke && s.radius == 20) stroke = &s;
  }
  ASSERT_TRUE(fill && stroke);
  EXPECT_EQ(fill->fill, client::theme::rgb(0x1A1613));
  EXPECT_EQ(stroke->width, 1);
  EXPECT_EQ(stroke->color, client::theme::from_premultiplied(79, 63, 14, 30));
  EXPECT_EQ(stroke->rect.min.x, fill->rect.min.x);
  EXPECT_NEAR(text.min.x - fill->rect.min.x, 16, 0.5f);
  EXPECT_NEAR(text.min.y - fill->rect.min.y, 12, 0.5f);
}

TEST(InviteBanner, JoinDismissAndHide) {
  struct Case {
    std::string button;
    std::optional<client::app::InvitationAnswer> answer;
  } cases[] = {{"Join", client::app::InvitationAnswer{true, 7}},
               {"Dismiss", client::app::InvitationAnswer{false, 7}},
               {"", std::nullopt}};  // the close icon
  for (const auto& c : cases) {
    Banner b;
    b.offer({7, "AB12", std::nullopt, "bo"});
    b.frames(2);
    if (c.button.empty()) {
      auto line = b.h.texts("bo invited you to join a room");
      ASSERT_FALSE(line.empty());
      // The close icon sits at the row's right end, below the text.
      const auto& r = line.front()->rect;
      bool found = false;
      for (const auto& s : b.h.shapes())
        if (s.kind == client::theme::RecordedShape::Kind::Segment && s.points.size() == 2 && s.points[0].y > r.max.y)
          found = true;
      ASSERT_TRUE(found);
      float x = 0, y = 0;
      for (const auto& s : b.h.shapes())
        if (s.kind == client::theme::RecordedShape::Kind::Segment && s.points[0].y > r.max.y)
          x = (s.points[0].x + s.points[1].x) / 2, y = (s.points[0].y + s.points[1].y) / 2;
      b.h.click(x, y);
      b.frames(3);
    } else {
      b.click(c.button);
    }
    EXPECT_FALSE(b.a->account.banner_invitation) << c.button;
    EXPECT_EQ(b.a->account.invitation_answer, c.answer) << c.button;
    EXPECT_EQ(b.a->account.auth->invitations.size(), 1u);  // the banner itself sends nothing
  }
}

}  // namespace
