#include <imgui_internal.h>

#include "tests/options_bar/rig.h"

namespace {

using namespace options_rig;
using Shape = client::theme::RecordedShape;

// The options bar's content wraps: a piece that would pass the right end (the pill's side while
// hands-free is on) starts a second line, the row itself stays on one line, and the panel grows by
// a line; a wide window keeps one line. Heights count from the panel's top (a narrower window
// wraps the toolbox above it too).
TEST(OptionsBar, ContentWraps) {
  Rig r;
  auto& a = r.app();
  a.current_tool = T::Fretboard;
  const std::string badge = "\U0001F3B8 Fretboard Diagram";
  struct Seen {
    Shape badge, first, last;
    float bar_bottom;  // from the panel's top, as the badge's and the rows' y
    float top;         // the panel's top in the window
  };
  auto at = [&](float width) {
    r.h.set_display(width, 900);
    r.frames(3);
    const auto* b = r.text(badge);
    const auto* f = r.text("Color");
    const auto* l = r.text("Double Drop D");
    EXPECT_TRUE(b && f && l) << width;
    if (!b || !f || !l) return Seen{};
    const ImGuiWindow* panel = ImGui::FindWindowByName("##options_bar");
    EXPECT_TRUE(panel) << width;
    if (!panel) return Seen{};
    const float top = panel->Pos.y;
    Seen seen{*b, *f, *l, a.toolbars.top_bars_height - top, top};  // the bar is the last top panel
    for (Shape* sh : {&seen.badge, &seen.first, &seen.last}) {
      sh->rect.min.y -= top;
      sh->rect.max.y -= top;
    }
    return seen;
  };
  // Every shape of the bar that starts left of `skip_from` (the pill) ends left of `right`.
  auto inside = [&](float top, float bottom, float right, float skip_from) {
    for (const auto& s : r.h.shapes()) {
      if (s.rect.min.x >= skip_from || s.rect.min.y < top || s.rect.min.y >= bottom) continue;
      if (s.kind != Shape::Kind::Text && s.kind != Shape::Kind::RectFill) continue;
      EXPECT_LE(s.rect.max.x, right + 0.5f) << s.text << " at " << s.rect.min.x;
    }
  };

  const Seen wide = at(1600);
  EXPECT_FLOAT_EQ(wide.first.rect.center().y, wide.badge.rect.center().y);
  EXPECT_FLOAT_EQ(wide.last.rect.center().y, wide.badge.rect.center().y);
  const float one_line = wide.bar_bottom;

  const Seen narrow = at(900);
  EXPECT_FLOAT_EQ(narrow.badge.rect.min.y, wide.badge.rect.min.y);
  EXPECT_GT(narrow.first.rect.min.y, narrow.badge.rect.max.y);           // the row on a second line
  EXPECT_FLOAT_EQ(narrow.last.rect.center().y, narrow.first.rect.center().y);     // all of it on that line
  EXPECT_GE(narrow.first.rect.min.x, 14.0f);
  EXPECT_LT(narrow.first.rect.min.x, narrow.badge.rect.min.x + 10);      // from the left end
  EXPECT_FLOAT_EQ(narrow.bar_bottom, one_line + 36);                      // 32 + 4 more
  EXPECT_LT(narrow.last.rect.max.y, narrow.bar_bottom - 5);
  inside(narrow.top + narrow.badge.rect.min.y - 10, narrow.top + narrow.bar_bottom, 900 - 14, 900);
  // The panel's fill reaches under the second line.
  EXPECT_EQ(r.h.color_at(ImVec2(880, narrow.top + narrow.last.rect.center().y)), client::theme::rgb(0x1A1714).packed());

  // Hands-free on: the content wraps left of the pill.
  a.history().config.hands_free.enabled = true;
  const Seen pill_side = at(1000);
  const auto* pill = r.text("\u26AB ");  // the pill's first run
  ASSERT_NE(pill, nullptr);
  EXPECT_FLOAT_EQ(pill->rect.center().y - pill_side.top, pill_side.badge.rect.center().y);
  EXPECT_GT(pill_side.first.rect.min.y, pill_side.badge.rect.max.y);
  EXPECT_FLOAT_EQ(pill_side.bar_bottom, one_line + 36);
  inside(pill_side.top + pill_side.badge.rect.min.y - 10, pill_side.top + pill_side.bar_bottom, pill->rect.min.x - 12,
         pill->rect.min.x - 12);
  a.history().config.hands_free.enabled = false;
  const Seen no_pill = at(1000);
  EXPECT_FLOAT_EQ(no_pill.last.rect.center().y, no_pill.badge.rect.center().y);
  EXPECT_FLOAT_EQ(no_pill.bar_bottom, one_line);
}

}  // namespace
