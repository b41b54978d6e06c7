/*
 * Checks the geometry, stroke widths and colours of the theme's vector drawings by recording what
 * each painter call emits instead of comparing pixels. Most tests pass a lambda to paint, which
 * draws it in a harness frame of its own and hands back the recorded shapes; the divider is laid
 * out as a widget, so it runs inside a window on its own harness. Shapes are looked up by position
 * in the recording, so drawing the same picture in another order fails these tests. Expected
 * coordinates are mostly written as the fraction times the size they come from, which shows the
 * proportion being held.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client/theme/icons.h"
#include "tests/theme/theme_fixture.h"

namespace {

using namespace client::theme;
using namespace theme_test;

// Shapes one painter call records, drawn in a harness frame.
std::vector<RecordedShape> paint(const std::function<void(Painter&)>& f) {
  harness::FrameHarness h;
  h.frame([&] {
    // ImGui's foreground list needs no open window, so a painter can draw straight at screen
    // coordinates. It belongs to the current frame, which is why the painter is built inside the
    // frame callback.
    Painter p(ImGui::GetForegroundDrawList());
    f(p);
  });
  return h.shapes();
}

TEST(Icons, StrokeAndArc) {
  // The three values fit 0.08 × size held between 1.2 and 1.8: size 10 would give 0.8 and is
  // raised, 20 gives 1.6, and 30 would give 2.4 and is cut.
  EXPECT_FLOAT_EQ(icon_stroke(10), 1.2f);
  EXPECT_FLOAT_EQ(icon_stroke(20), 1.6f);
  EXPECT_FLOAT_EQ(icon_stroke(30), 1.8f);
  const auto s = paint([](Painter& p) { arc(p, ImVec2(50, 50), 10, 3.14159265f, 2 * 3.14159265f, Stroke{1, BRASS}); });
  ASSERT_EQ(s.size(), 1u);
  // 21 points make 20 equal steps over the half turn, so index 10 is the midpoint at 3π/2. There
  // the sine is −1, and with y growing downwards that is 10 above the centre.
  ASSERT_EQ(s[0].points.size(), 21u);
  EXPECT_FALSE(s[0].closed);
  EXPECT_TRUE(near(s[0].points[0], ImVec2(40, 50)));
  EXPECT_TRUE(near(s[0].points[10], ImVec2(50, 40)));  // clockwise on screen: the upper half
  EXPECT_TRUE(near(s[0].points[20], ImVec2(60, 50)));
}

// One geometry check per icon in a 20-point box at (10, 10) (w = 20, stroke 1.6).
TEST(Icons, Geometry) {
  const Rect box{{10, 10}, {30, 30}};
  const Color c = IVORY;
  struct Case {
    const char* name;
    void (*icon)(Painter&, const Rect&, Color);
    size_t shapes;
    size_t index;  // the shape checked
    Kind kind;
    std::vector<ImVec2> points;  // its first points
    float width;
    uint8_t alpha;
  };
  // Inner boxes: inset f → L = 10 + 20f, R = 30 − 20f.
  const Case cases[] = {
      {"close", icon_close, 2, 1, Kind::Segment, {{23.6f, 16.4f}, {16.4f, 23.6f}}, 1.4f, 255},
      {"trash lid", icon_trash, 5, 0, Kind::Segment, {{14, 16.4f}, {26, 16.4f}}, 1.6f, 255},
      {"trash rib", icon_trash, 5, 3, Kind::Segment, {{14 + 0.42f * 12, 16.4f + 2.4f}, {14 + 0.42f * 12, 26 - 1.2f}}, 1.28f, 190},
      {"folder tab", icon_folder, 2, 1, Kind::Polyline, {{12.8f, 12.8f + 0.22f * 14.4f}, {12.8f + 0.14f * 14.4f, 12.8f}}, 1.6f, 255},
      {"page fold", icon_page, 2, 1, Kind::Polyline, {{26.4f - 4.352f, 13.6f}, {26.4f - 4.352f, 13.6f + 4.352f}, {26.4f, 13.6f + 4.352f}}, 1.6f, 255},
      {"jump head", icon_jump, 2, 1, Kind::Polyline, {{24.4f - 0.62f * 8.8f, 15.6f}, {24.4f, 15.6f}, {24.4f, 15.6f + 0.62f * 8.8f}}, 1.6f, 255},
      {"ruler tick 1", icon_metric_ruler, 6, 2, Kind::Segment, {{12 + 4, 12 + 0.72f * 16}, {16, 12 + 0.4f * 16}}, 0.9f, 255},
      {"gear tooth 0", icon_gear, 10, 2, Kind::Segment, {{20 + 5.6f + 1, 20}, {29.8f, 20}}, 1.4f, 255},
      {"fretboard nut", icon_fretboard, 10, 0, Kind::Segment, {{11.6f, 12.8f}, {28.4f, 12.8f}}, 2.2f, 255},
      {"accidental flat stem", icon_accidental, 6, 4, Kind::Segment, {{11.2f + 0.58f * 17.6f, 11.2f + 0.04f * 17.6f}}, 1.1f, 255},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto s = paint([&](Painter& p) { k.icon(p, box, c); });
    // A wrong count ends the whole test here, before k.index is used on the list, so the remaining
    // cases do not run. In a new case the index must stay below the shape count.
    ASSERT_EQ(s.size(), k.shapes);
    const auto& x = s[k.index];
    EXPECT_EQ(x.kind, k.kind);
    // Only the points listed in the case are compared, so a case may give just the start of a
    // shape, as the accidental stem does. If the shape has fewer points than listed, at() throws
    // and the test fails instead of reading past the end.
    for (size_t i = 0; i < k.points.size(); ++i) EXPECT_TRUE(near(x.points.at(i), k.points[i])) << i << ": " << x.points[i].x << "," << x.points[i].y;
    EXPECT_NEAR(x.width, k.width, 1e-4);
    EXPECT_EQ(x.color, with_alpha(c, k.alpha));
  }
  // Circles: the person's head and the room's rings and dot.
  const auto person = paint([&](Painter& p) { icon_person(p, box, c); });
  // The offsets are fractions of the half width 10, which puts the centre at (20, 16.6).
  EXPECT_TRUE(near(person[0].center, ImVec2(20, 20 - 0.34f * 10)));
  EXPECT_FLOAT_EQ(person[0].radius, 2.8f);
  // A fill with alpha 0 means the circle is an outline only.
  EXPECT_EQ(person[0].fill.a, 0);
  EXPECT_EQ(person[1].points.size(), 21u);
  const auto room = paint([&](Painter& p) { icon_room(p, box, c); });
  ASSERT_EQ(room.size(), 3u);
  EXPECT_EQ(room[0].fill, c);
  EXPECT_EQ(room[1].color, with_alpha(c, 200));
  EXPECT_FLOAT_EQ(room[2].radius, 8.2f);
  EXPECT_EQ(room[2].color, with_alpha(c, 110));
  const auto lens = paint([&](Painter& p) { icon_lens(p, box, c); });
  // 1.25 × 6 = 7.5, so this segment ends at (27.5, 27.5), on the diagonal down and to the right of
  // the centre.
  EXPECT_TRUE(near(lens[1].points[1], ImVec2(20 + 1.25f * 6, 20 + 1.25f * 6)));
}

// icon_blank_doc into 20 × 20: the page in 16.4 × 16.4 (stroke 1.312), a plus 1.8 wide with bars 3.2
// long each side of (16.2, 16.2) from the corner.
TEST(Icons, BlankDoc) {
  const auto s = paint([](Painter& p) { icon_blank_doc(p, Rect{{0, 0}, {20, 20}}, WHITE); });
  ASSERT_EQ(s.size(), 4u);
  // The stroke follows the reduced page and not the full box: 0.82 × 20 = 16.4, and 0.08 × 16.4 =
  // 1.312.
  EXPECT_NEAR(s[0].width, 1.312f, 1e-4);
  EXPECT_TRUE(near(s[0].points[0], ImVec2(0.18f * 16.4f, 0.18f * 16.4f)));
  EXPECT_FLOAT_EQ(s[2].width, 1.8f);
  EXPECT_TRUE(near(s[2].points[0], ImVec2(13, 16.2f)));
  EXPECT_TRUE(near(s[2].points[1], ImVec2(19.4f, 16.2f)));
  EXPECT_TRUE(near(s[3].points[0], ImVec2(16.2f, 13)));
}

TEST(Icons, ChevronAndCheck) {
  const auto up = paint([](Painter& p) { paint_chevron(p, ImVec2(50, 50), true, BRASS); });
  const auto down = paint([](Painter& p) { paint_chevron(p, ImVec2(50, 50), false, BRASS); });
  ASSERT_EQ(up.size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 2; ++j) {
      // Both directions must list their points in the same order, as they are compared pair by
      // pair. For the first point, up has y = 51.5, so down must have 48.5.
      EXPECT_NEAR(up[i].points[j].x, down[i].points[j].x, 1e-5);
      EXPECT_NEAR(up[i].points[j].y - 50, 50 - down[i].points[j].y, 1e-5);  // mirrored about y = cy
    }
  EXPECT_TRUE(near(up[0].points[0], ImVec2(46.5f, 51.5f)));
  EXPECT_TRUE(near(up[0].points[1], ImVec2(50, 48)));
  EXPECT_FLOAT_EQ(up[0].width, 1.4f);
  const auto check = paint([](Painter& p) { paint_check(p, ImVec2(10, 10)); });
  ASSERT_EQ(check.size(), 2u);
  EXPECT_TRUE(near(check[1].points[1], ImVec2(14.5f, 6.5f)));
  EXPECT_EQ(check[0].color, BRASS);
  EXPECT_FLOAT_EQ(check[0].width, 1.6f);
}

TEST(Icons, Rosette) {
  const auto count_kind = [](const std::vector<RecordedShape>& s, Kind k) {
    return std::count_if(s.begin(), s.end(), [&](const RecordedShape& x) { return x.kind == k; });
  };
  // The detail threshold is a radius of 22, inclusive: 21.9 yields 24 segments, and 22 adds the
  // six strings.
  EXPECT_EQ(count_kind(paint([](Painter& p) { rosette(p, ImVec2(100, 100), 21.9f, 1); }), Kind::Segment), 24);
  EXPECT_EQ(count_kind(paint([](Painter& p) { rosette(p, ImVec2(100, 100), 22, 1); }), Kind::Segment), 30);
  const auto big = paint([](Painter& p) { rosette(p, ImVec2(200, 200), 100, 1); });
  // The recording order is three rings at 0 to 2, 24 segments at 3 to 26, then six strings at 27
  // to 32. The index checks below depend on it.
  ASSERT_EQ(big.size(), 3u + 24u + 6u);
  EXPECT_FLOAT_EQ(big[0].width, 6);
  EXPECT_FLOAT_EQ(big[1].width, 3);
  EXPECT_FLOAT_EQ(big[2].width, 4);
  EXPECT_FLOAT_EQ(big[3].width, 2);
  // The first three strings share the width 2.2, and each later one is 0.4 thinner.
  const float strings[] = {2.2f, 2.2f, 2.2f, 1.8f, 1.4f, 1.0f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(big[27 + i].width, strings[i], 1e-4) << i;
  EXPECT_EQ(big[0].color, BRASS);
  EXPECT_EQ(big[1].color, with_alpha(BRASS_LIGHT, 204));
  EXPECT_EQ(big[2].color, rgba(0xB4, 0x76, 0x3A, 230));
  EXPECT_EQ(big[3].color.a, 140);
  EXPECT_EQ(big[27].color, with_alpha(IVORY, 77));
  // The last argument scales opacity, so at 0 no recorded shape may keep a visible colour.
  for (const auto& s : paint([](Painter& p) { rosette(p, ImVec2(100, 100), 50, 0); })) EXPECT_EQ(s.color.a, 0);
}

TEST(Icons, FretInlaysAndDivider) {
  struct Case {
    unsigned index, fret;
    size_t dots;
  };
  // Markers repeat every ten indices: 10 gives fret 3 like 0, and 14 gives fret 12 like 4. Frets
  // 12 and 24 take two dots, the first of them 5 above the given centre.
  for (const Case& c : {Case{0, 3, 1}, Case{4, 12, 2}, Case{9, 24, 2}, Case{10, 3, 1}, Case{14, 12, 2}}) {
    EXPECT_EQ(fret_marker(c.index), c.fret);
    const auto s = paint([&](Painter& p) { fret_inlay(p, ImVec2(50, 50), c.index); });
    ASSERT_EQ(s.size(), c.dots);
    EXPECT_EQ(s[0].fill, with_alpha(IVORY, 70));
    EXPECT_FLOAT_EQ(s[0].radius, 2.5f);
    if (c.dots == 2) {
      EXPECT_TRUE(near(s[0].center, ImVec2(50, 45)));
    }
  }
  harness::FrameHarness h;
  Response r;
  in_window(h, [&] { r = string_divider(); }, ImVec2(500, 100));
  EXPECT_TRUE(near(ImVec2(r.rect.width(), r.rect.height()), ImVec2(500, 13)));
  const auto meshes = of_kind(h, Kind::Mesh);
  ASSERT_EQ(meshes.size(), 6u);
  // Each string is 0.18 thinner than the one above, from 1.5 down to 1.5 − 5 × 0.18 = 0.6.
  const float thick[] = {1.5f, 1.32f, 1.14f, 0.96f, 0.78f, 0.6f};
  for (int i = 0; i < 6; ++i) {
    const auto& m = *meshes[i];
    // Rows start 2.2 apart, so the last begins at 1 + 5 × 2.2 = 12 and ends at 12.6, within the
    // divider's height of 13.
    EXPECT_NEAR(m.points[0].y, 1 + 2.2f * i, 1e-4);
    EXPECT_NEAR(m.points[1].y - m.points[0].y, thick[i], 1e-4);
    // Points 0 and 1 are the top and bottom of the left end, and point 2 starts the next column at
    // 18% of the width, here x = 90. Colour alpha rises from 0 to 150 between them, which fades
    // the string in.
    EXPECT_NEAR(m.points[2].x, 0.18f * 500, 1e-3);
    EXPECT_EQ(m.colors[0].a, 0);
    EXPECT_EQ(m.colors[2], with_alpha(EDGE, 150));
  }
}

}  // namespace
