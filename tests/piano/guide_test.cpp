/*
 * Exercises the rules for piano guides: labels, dial picks, placement, notch editing, dragging,
 * drawing and hit testing. Small builders make a guide record from page fractions, and
 * table-driven tests pass it to one operation at a time and compare the result with hand-computed
 * values. The drawing and hit tests mostly use a 100 by 100 page, so fraction 0.3 reads as 30, or
 * a 1 by 1 page, where the record's coordinates are already the drawn ones. Every test builds its
 * own data, so their order does not matter.
 */
#include "shared/piano/guide.h"

#include <gtest/gtest.h>

#include <limits>

namespace shared::piano_guide {
namespace {

using tools::Point;
using P = PianoGuidePart;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Fields not set here keep the record's defaults. The default width 2 lies inside the 0.5 to 6
// range that clamp_width keeps, so the layout tests can expect it back unchanged.
PianoGuideData guide(PianoGuideKind k, PagePoint s, PagePoint e, std::vector<float> notches = {}, float width = 2) {
  PianoGuideData g;
  g.id = "piano-guide-x";
  g.kind = k;
  g.start = s;
  g.end = e;
  g.notches = std::move(notches);
  g.width = width;
  return g;
}
PianoGuideData sub(SubstitutionMark m, PagePoint s, PagePoint e, float width = 2) {
  auto g = guide(PianoGuideKind::Substitution, s, e, {}, width);
  g.style.substitution = m;
  return g;
}
PianoGuideData hand(HandMark m, PagePoint s, PagePoint e, float width = 1.5f) {
  auto g = guide(PianoGuideKind::HandDistribution, s, e, {}, width);
  g.style.hand = m;
  return g;
}

// The size check comes first because the loop indexes both lists. ASSERT in a helper leaves only
// the helper, so the calling test runs on after a mismatch here.
void expect_points(const std::vector<Point>& got, const std::vector<Point>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << i;
  }
}

TEST(GuideRules, ClampWidthAndLabels) {
  struct Case {
    float in, want;
  } cases[] = {{kNaN, 1.5f}, {kInf, 1.5f}, {-kInf, 1.5f}, {0.2f, 0.5f}, {7, 6}, {3, 3}};
  for (const auto& c : cases) EXPECT_EQ(clamp_width(c.in), c.want) << c.in;
  // The literal is split because a hex escape takes in every hex digit that follows: joined, the 3
  // would become part of \x93.
  EXPECT_EQ(dial_label(PianoGuideKind::Substitution, 6), "1\xE2\x80\x93" "3");
  EXPECT_EQ(dial_label(PianoGuideKind::HandDistribution, 5), "");
  EXPECT_EQ(dial_label(PianoGuideKind::PedalLine, 0), "");
  PianoGuideStyle st;
  st.half_pedal = true;
  EXPECT_EQ(badge(st, PianoGuideKind::PedalLine), "Ped. \xC2\xBD");
  st.half_pedal = false;
  EXPECT_EQ(badge(st, PianoGuideKind::PedalLine), "Ped.");
  // Both marks are set on one style at once, so the two badges differ only by the kind passed in:
  // each kind reads its own field.
  st.substitution = SubstitutionMark::CrossOver4;
  st.hand = HandMark::ClefCrossDown;
  EXPECT_EQ(badge(st, PianoGuideKind::Substitution), "4^");
  EXPECT_EQ(badge(st, PianoGuideKind::HandDistribution), "Down");
  EXPECT_EQ(label(SubstitutionMark::ThumbUnder), "1_");
}

TEST(GuideRules, DialPickAndStyle) {
  using K = PianoGuideKind;
  // Slot 0 lies towards negative y and the slots run clockwise on the page. Ten substitution slots
  // take 36 degrees each, so a drag to the right gives 90 / 36 = 2.5, which counts as slot 3. Five
  // hand slots take 72 degrees each: 90 / 72 = 1.25 gives 1, and straight down 180 / 72 = 2.5
  // gives 3. A drag of 13.9 is still too short to pick, and a pedal line picks nothing even at 40.
  struct Case {
    K kind;
    piano::DragVector v;
    std::optional<size_t> want;
  } cases[] = {
      {K::PedalLine, {0, -40}, {}},  {K::Substitution, {0, -13.9f}, {}}, {K::HandDistribution, {0, -13.9f}, {}},
      {K::Substitution, {0, -20}, 0}, {K::Substitution, {0, 20}, 5},       {K::Substitution, {20, 0}, 3},
      {K::HandDistribution, {20, 0}, 1}, {K::HandDistribution, {0, 20}, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(dial_pick(c.kind, c.v), c.want) << static_cast<int>(c.kind);
  PianoGuideStyle s;
  EXPECT_EQ(with_dial_pick(s, K::Substitution, 7).substitution, SubstitutionMark::ThumbUnder);
  EXPECT_EQ(with_dial_pick(s, K::HandDistribution, 4).hand, HandMark::ChordSplit);
  // A slot past the last mark, or a kind without a dial, must hand the style back unchanged.
  EXPECT_EQ(with_dial_pick(s, K::Substitution, 12), s);
  EXPECT_EQ(with_dial_pick(s, K::PedalLine, 3), s);
}

TEST(GuidePlacementEnd, Cases) {
  using K = PianoGuideKind;
  // Distances are judged in page units, not fractions: on the 612 wide page 0.01 is 6.12 and
  // counts as a drag, 0.005 is 3.06 and does not. For a pedal line only x counts, so the pointer's
  // 0.6 drop in the second case is ignored; a short drag then gives an end 0.2 to the right, cut
  // at the page edge (0.9 becomes 1.0). A short substitution drag gives no end at all, and other
  // ends are clamped to the page on both axes.
  struct Case {
    K kind;
    PagePoint start, pointer;
    std::optional<PagePoint> want;
  } cases[] = {
      {K::PedalLine, {0.5f, 0.3f}, {0.51f, 0.9f}, PagePoint{0.51f, 0.3f}},
      {K::PedalLine, {0.5f, 0.3f}, {0.505f, 0.9f}, PagePoint{0.7f, 0.3f}},
      {K::PedalLine, {0.9f, 0.3f}, {0.9f, 0.3f}, PagePoint{1.0f, 0.3f}},
      {K::Substitution, {0.5f, 0.5f}, {0.505f, 0.5f}, std::nullopt},
      {K::Substitution, {0.5f, 0.5f}, {0.52f, 0.5f}, PagePoint{0.52f, 0.5f}},
      {K::HandDistribution, {0.5f, 0.5f}, {1.4f, -0.2f}, PagePoint{1.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    auto got = placement_end(c.kind, c.start, c.pointer, 612, 792);
    // Stops the test on a mismatch, so that c.want is known to hold a value wherever got does.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_NEAR(got->x, c.want->x, 1e-6);
      EXPECT_NEAR(got->y, c.want->y, 1e-6);
    }
  }
}

TEST(GuideNotches, AddRemoveLocate) {
  const auto pedal = guide(PianoGuideKind::PedalLine, {0.2f, 0.5f}, {0.7f, 0.5f}, {0.5f});
  // Notches are fractions of the line's own span, not page positions, so 0.95 is valid although
  // the line ends at x 0.7. The limits 0.05 and 0.95 are themselves allowed, 0.47 is refused for
  // lying only 0.03 from the notch at 0.5, and the result stays sorted.
  struct Case {
    float f;
    std::optional<std::vector<float>> want;
  } cases[] = {
      {0.2f, std::vector<float>{0.2f, 0.5f}}, {0.95f, std::vector<float>{0.5f, 0.95f}},
      {0.05f, std::vector<float>{0.05f, 0.5f}}, {0.47f, {}}, {0.04f, {}}, {0.951f, {}}, {kNaN, {}}, {kInf, {}},
  };
  for (const auto& c : cases) {
    auto got = with_notch_at(pedal, c.f);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.f;
    if (got) EXPECT_EQ(got->notches, *c.want);
  }
  EXPECT_FALSE(with_notch_at(sub(SubstitutionMark::Sub12, {0.1f, 0.1f}, {0.5f, 0.5f}), 0.3f));
  auto full = pedal;
  full.notches.clear();
  // Sixteen notches fill the line. They are written directly, packed into 0.05 to 0.065, so that
  // 0.9 has no near neighbour and only the count can cause the refusal.
  for (int i = 0; i < 16; ++i) full.notches.push_back(0.05f + 0.001f * i);
  EXPECT_FALSE(with_notch_at(full, 0.9f));

  auto three = guide(PianoGuideKind::PedalLine, {0, 0}, {1, 0}, {0.2f, 0.5f, 0.8f});
  EXPECT_EQ(without_notch(three, 1)->notches, (std::vector<float>{0.2f, 0.8f}));
  EXPECT_FALSE(without_notch(three, 3));

  // This line runs right to left, yet the fraction is measured from its left end: x 30 gives (30 -
  // 20) / (60 - 20) = 0.25. Positions outside the span clamp to 0 or 1.
  auto back = guide(PianoGuideKind::PedalLine, {0.6f, 0.5f}, {0.2f, 0.5f});
  EXPECT_NEAR(notch_fraction_at(back, 100, 100, 30), 0.25f, 1e-6);
  EXPECT_EQ(notch_fraction_at(back, 100, 100, 10), 0.0f);
  EXPECT_EQ(notch_fraction_at(back, 100, 100, 70), 1.0f);
  // With no length there is nothing to divide by, and the middle, 0.5, is the answer for any
  // pointer.
  auto point = guide(PianoGuideKind::PedalLine, {0.4f, 0.5f}, {0.4f, 0.5f});
  EXPECT_EQ(notch_fraction_at(point, 100, 100, 90), 0.5f);
}

TEST(GuideMoved, Parts) {
  using K = PianoGuideKind;
  // A body drag is shortened for both points alike, so the length survives: with the end at 0.95,
  // a shift of 0.2 becomes 0.05. A pedal line stays level, so its end ignores dy while its start
  // takes the end's height along. A notch drag is divided by the span: 0.1 / 0.5 moves 0.3 to 0.5,
  // and the neighbour at 0.5 holds it back at 0.45.
  struct Case {
    const char* name;
    PianoGuideData g;
    P part;
    float dx, dy;
    PagePoint start, end;
    std::vector<float> notches;
  } cases[] = {
      {"body stops at the edge", guide(K::Substitution, {0.9f, 0.5f}, {0.95f, 0.5f}), P::body(), 0.2f, 0,
       {0.95f, 0.5f}, {1.0f, 0.5f}, {}},
      {"pedal end stays level", guide(K::PedalLine, {0.2f, 0.5f}, {0.6f, 0.5f}), P::end(), 0, 0.1f, {0.2f, 0.5f},
       {0.6f, 0.5f}, {}},
      {"pedal start takes the end", guide(K::PedalLine, {0.2f, 0.5f}, {0.6f, 0.5f}), P::start(), 0, 0.1f,
       {0.2f, 0.6f}, {0.6f, 0.6f}, {}},
      {"start clamps to the page", guide(K::HandDistribution, {0.2f, 0.5f}, {0.6f, 0.5f}), P::start(), -1, 1,
       {0, 1}, {0.6f, 0.5f}, {}},
      {"notch keeps its distance", guide(K::PedalLine, {0.2f, 0.5f}, {0.7f, 0.5f}, {0.3f, 0.5f}), P::at_notch(0),
       0.1f, 0, {0.2f, 0.5f}, {0.7f, 0.5f}, {0.45f, 0.5f}},
      {"notch on a zero span", guide(K::PedalLine, {0.4f, 0.5f}, {0.4f, 0.5f}, {0.3f}), P::at_notch(0), 0.1f, 0,
       {0.4f, 0.5f}, {0.4f, 0.5f}, {0.3f}},
      {"notch index beyond", guide(K::PedalLine, {0.2f, 0.5f}, {0.7f, 0.5f}, {0.3f}), P::at_notch(1), 0.1f, 0,
       {0.2f, 0.5f}, {0.7f, 0.5f}, {0.3f}},
  };
  for (const auto& c : cases) {
    auto m = moved(c.g, c.part, c.dx, c.dy);
    EXPECT_NEAR(m.start.x, c.start.x, 1e-6) << c.name;
    EXPECT_NEAR(m.start.y, c.start.y, 1e-6) << c.name;
    EXPECT_NEAR(m.end.x, c.end.x, 1e-6) << c.name;
    EXPECT_NEAR(m.end.y, c.end.y, 1e-6) << c.name;
    ASSERT_EQ(m.notches.size(), c.notches.size()) << c.name;
    for (size_t i = 0; i < c.notches.size(); ++i) EXPECT_NEAR(m.notches[i], c.notches[i], 1e-6) << c.name;
    EXPECT_EQ(m.id, c.g.id);
  }
  // Points so far apart that no shift keeps both on the page, or NaN: no failure.
  auto wild = guide(K::Substitution, {-1, kNaN}, {2, 0.5f});
  (void)moved(wild, P::body(), 0.3f, 0.3f);
}

TEST(GuideLayout, Pedal) {
  // The end lies left of the start and lower, yet the line is expected from left to right at the
  // start's height, y 50. The notch at 0.5 of the span 10 to 30 peaks at x 20, 8 above the line,
  // with its feet 4 to either side.
  auto g = guide(PianoGuideKind::PedalLine, {0.3f, 0.5f}, {0.1f, 0.7f}, {0.5f}, 2);
  // With dashed off, half_pedal alone has to turn the main line dashed; the two end hooks stay
  // solid.
  g.style.half_pedal = true;
  g.style.dashed = false;
  auto l = layout(g, 100, 100);
  ASSERT_EQ(l.polylines.size(), 3u);
  expect_points(l.polylines[0].points, {{10, 50}, {16, 50}, {20, 42}, {24, 50}, {30, 50}});
  EXPECT_TRUE(l.polylines[0].dashed);
  EXPECT_EQ(l.polylines[0].width, 2);
  expect_points(l.polylines[1].points, {{10, 40}, {10, 50}});
  expect_points(l.polylines[2].points, {{30, 40}, {30, 50}});
  EXPECT_FALSE(l.polylines[1].dashed);
  EXPECT_TRUE(l.texts.empty() && l.boxes.empty() && l.dots.empty());
}

TEST(GuideLayout, Substitution) {
  auto l = layout(sub(SubstitutionMark::Sub12, {0.1f, 0.5f}, {0.5f, 0.5f}), 100, 100);
  ASSERT_EQ(l.texts.size(), 2u);
  EXPECT_EQ(l.texts[0].text, "1");
  EXPECT_EQ(l.texts[0].pos, (Point{10, 50}));
  EXPECT_EQ(l.texts[1].text, "2");
  EXPECT_EQ(l.texts[1].size, 11);
  ASSERT_EQ(l.polylines.size(), 2u);
  // The line keeps 7 clear of each digit's centre, so 10 to 50 becomes 17 to 43. The arrow head
  // reaches 8 back from the tip and 4 to each side.
  expect_points(l.polylines[0].points, {{17, 50}, {43, 50}});
  expect_points(l.polylines[1].points, {{35, 54}, {43, 50}, {35, 46}});

  // The points are 10 apart, less than the two gaps of 7, so the line is left out and only the
  // digits remain.
  l = layout(sub(SubstitutionMark::Sub12, {0.1f, 0.5f}, {0.2f, 0.5f}), 100, 100);
  EXPECT_EQ(l.texts.size(), 2u);
  EXPECT_TRUE(l.polylines.empty());

  l = layout(sub(SubstitutionMark::ThumbUnder, {10, 50}, {50, 50}), 1, 1);
  ASSERT_EQ(l.texts.size(), 1u);
  EXPECT_EQ(l.texts[0].text, "1");
  ASSERT_EQ(l.polylines.size(), 2u);
  ASSERT_EQ(l.polylines[0].points.size(), 13u);
  EXPECT_NEAR(l.polylines[0].points[0].x, 17, 1e-4);
  // Point 6 is the middle of 13. With no digit at the end only the start has a gap, so the middle
  // is (17 + 50) / 2 = 33.5, and the arc sags 12 below the line; a cross-over rises 12 above it
  // instead.
  EXPECT_NEAR(l.polylines[0].points[6].x, 33.5f, 1e-4);
  EXPECT_NEAR(l.polylines[0].points[6].y, 62, 1e-4);
  EXPECT_NEAR(l.polylines[1].points[1].x, 50, 1e-4);  // arrow tip at the end

  l = layout(sub(SubstitutionMark::CrossOver3, {10, 50}, {50, 50}), 1, 1);
  EXPECT_EQ(l.texts[0].text, "3");
  EXPECT_NEAR(l.polylines[0].points[6].y, 38, 1e-4);
}

TEST(GuideLayout, Hands) {
  auto l = layout(hand(HandMark::RightBracket, {10, 50}, {50, 50}), 1, 1);
  // The right-hand bracket opens downwards with its label 9.25 above the line; the left-hand one
  // mirrors both.
  expect_points(l.polylines[0].points, {{10, 56}, {10, 50}, {50, 50}, {50, 56}});
  ASSERT_EQ(l.texts.size(), 1u);
  EXPECT_EQ(l.texts[0].text, "RH");
  EXPECT_NEAR(l.texts[0].pos.x, 30, 1e-4);
  EXPECT_NEAR(l.texts[0].pos.y, 40.75f, 1e-4);

  l = layout(hand(HandMark::LeftBracket, {10, 50}, {50, 50}), 1, 1);
  expect_points(l.polylines[0].points, {{10, 44}, {10, 50}, {50, 50}, {50, 44}});
  EXPECT_EQ(l.texts[0].text, "LH");
  EXPECT_NEAR(l.texts[0].pos.y, 59.25f, 1e-4);

  // On a vertical bracket the hooks point right and the label goes to the left, 10.35 from the
  // line.
  l = layout(hand(HandMark::RightBracket, {30, 10}, {30, 50}), 1, 1);
  expect_points(l.polylines[0].points, {{36, 10}, {30, 10}, {30, 50}, {36, 50}});
  EXPECT_NEAR(l.texts[0].pos.x, 19.65f, 1e-4);
  EXPECT_NEAR(l.texts[0].pos.y, 30, 1e-4);

  // On a slanted or upright line the arrow tip goes to the higher point for Up and the lower one
  // for Down, whichever was stored first. On a level line neither is higher, so Up points to the
  // end and Down to the start.
  struct Case {
    HandMark m;
    PagePoint s, e;
    Point tip;
  } arrows[] = {
      {HandMark::ClefCrossUp, {10, 50}, {10, 20}, {10, 20}},
      {HandMark::ClefCrossDown, {10, 50}, {10, 20}, {10, 50}},
      {HandMark::ClefCrossUp, {10, 50}, {40, 50}, {40, 50}},
      {HandMark::ClefCrossDown, {10, 50}, {40, 50}, {10, 50}},
  };
  for (const auto& c : arrows) {
    l = layout(hand(c.m, c.s, c.e), 1, 1);
    ASSERT_EQ(l.polylines.size(), 2u);
    EXPECT_EQ(l.polylines[0].points.back(), c.tip);
    EXPECT_EQ(l.polylines[1].points[1], c.tip);
  }

  l = layout(hand(HandMark::ChordSplit, {10, 50}, {50, 50}), 1, 1);
  ASSERT_EQ(l.polylines.size(), 3u);
  EXPECT_TRUE(l.polylines[0].dashed);
  expect_points(l.polylines[1].points, {{10, 54}, {10, 46}});
  expect_points(l.polylines[2].points, {{50, 54}, {50, 46}});
  EXPECT_FALSE(l.polylines[1].dashed);
}

TEST(GuideHit, Parts) {
  using K = PianoGuideKind;
  auto pedal = guide(K::PedalLine, {0.1f, 0.5f}, {0.5f, 0.8f}, {0.5f});  // (10,50)-(50,50) on 100x100
  auto close = guide(K::Substitution, {0.1f, 0.5f}, {0.15f, 0.5f});
  auto subst = sub(SubstitutionMark::Sub12, {0.1f, 0.5f}, {0.5f, 0.5f});
  // Handles sit where the line is drawn, so the pedal's end is hit at (50, 50), not at its stored
  // height 80. Handles win over notches and the body, and the end wins when both are equally near:
  // 12.5 is 2.5 from each. The tolerance grows with s: 9 away still hits at scale 1, while 5.5
  // misses at 0.5. The digit's box reaches half its width, 3.3, plus a tolerance of 8.
  struct Case {
    const char* name;
    const PianoGuideData* g;
    float x, y, s;
    std::optional<P> want;
  } cases[] = {
      {"end handle at the start's height", &pedal, 50, 50, 1, P::end()},
      {"stored end is not a handle", &pedal, 50, 80, 1, std::nullopt},
      {"start handle", &pedal, 10, 45, 1, P::start()},
      {"both handles near: end", &close, 12.5f, 50, 1, P::end()},
      {"notch 4 above the line", &pedal, 30, 46, 1, P::at_notch(0)},
      {"body", &pedal, 40, 51, 1, P::body()},
      {"beyond the body", &pedal, 36, 61.1f, 1, std::nullopt},
      {"scale 0 counts as 1", &pedal, 50, 59, 0, P::end()},
      {"nan scale counts as 1", &pedal, 50, 59, kNaN, P::end()},
      {"half scale", &pedal, 50, 55.5f, 0.5f, std::nullopt},
      {"text box of a digit", &subst, 10 - 3.3f - 8, 50, 1, P::body()},
      {"no notch on a substitution", &subst, 30, 46, 1, P::body()},
  };
  for (const auto& c : cases) EXPECT_EQ(hit(*c.g, 100, 100, c.x, c.y, c.s), c.want) << c.name;
  // At a tenth of the tolerance only the line itself is hit.
  EXPECT_EQ(hit(subst, 100, 100, 30, 58, 0.1f), std::nullopt);
}

TEST(GuideLayout, ReusesStorage) {
  auto g = guide(PianoGuideKind::PedalLine, {0.1f, 0.5f}, {0.5f, 0.5f}, {0.3f, 0.6f});
  tools::GuideLayout l;
  layout_into(g, 612, 792, l);
  // Kept only for comparison: an equal address after the second pass shows that the point buffer
  // was reused. The final equality check makes sure that reuse leaves no old shapes behind.
  const auto* p = l.polylines[0].points.data();
  layout_into(g, 612, 792, l);
  EXPECT_EQ(l.polylines[0].points.data(), p);
  EXPECT_EQ(l, layout(g, 612, 792));
}

}  // namespace
}  // namespace shared::piano_guide
