/*
 * Checks how a violin guide, either a Shift line or a BowRuler box, is cleaned, decoded, placed,
 * moved, hit and laid out. Records hold positions as fractions of the page, and the placing, hit
 * and layout calls also take a page width and height to turn them into page units. Moving returns
 * a changed copy, so one record can serve several checks. The layout tests count on a fixed order
 * of the polylines and texts, because they pick parts by index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shared/codec/codec.h"
#include "shared/violin/guide.h"

namespace vn = shared::violin;
using vn::GuidePart;
using vn::ViolinGuideKind;

namespace {

// Fields not set here keep the record's defaults, so a test states just the style values it
// depends on. The default width of 1.5 is also what clamp_width gives for a width that is not
// finite.
vn::ViolinGuideData guide(ViolinGuideKind kind, vn::Point a, vn::Point b, float width = 1.5f) {
  vn::ViolinGuideData g;
  g.id = "guide-1";
  g.kind = kind;
  g.start = a;
  g.end = b;
  g.width = width;
  return g;
}

TEST(ViolinGuideRules, ClampWidth) {
  // Finite widths are held within 0.5 to 6. Infinity gives 1.5 and not 6, so it counts as bad data
  // and not as a very large width.
  for (auto [in, out] : std::vector<std::pair<float, float>>{{0.1f, 0.5f}, {10, 6}, {NAN, 1.5f}, {INFINITY, 1.5f}, {2, 2}})
    EXPECT_EQ(vn::clamp_width(in), out) << in;
}

TEST(ViolinGuideRules, SanitizedAndFingerLabel) {
  vn::ViolinGuideStyle s;
  // A finger out of range is dropped, not clamped to the nearest finger, and it does not take the
  // other finger with it. Subdivisions are clamped instead, 0 to 1 and 12 to 8.
  s.start_finger = 7;
  s.subdivisions = 0;
  auto c = vn::sanitized(s);
  EXPECT_EQ(c.start_finger, std::nullopt);
  EXPECT_EQ(c.end_finger, 1);
  EXPECT_EQ(c.subdivisions, 1);
  s.subdivisions = 12;
  EXPECT_EQ(vn::sanitized(s).subdivisions, 8);

  struct Case {
    std::optional<uint8_t> a, b;
    std::optional<std::string> label;
  };
  // Finger 0 is a real value and gives the label "0". Only an empty optional counts as absent, so
  // a test for zero in finger_label would break the second case.
  const Case cases[] = {{1, 3, "1-3"}, {0, std::nullopt, "0"}, {std::nullopt, 2, "2"}, {std::nullopt, std::nullopt, std::nullopt}};
  for (const auto& k : cases) {
    vn::ViolinGuideStyle st;
    st.start_finger = k.a;
    st.end_finger = k.b;
    EXPECT_EQ(vn::finger_label(st), k.label);
  }
}

TEST(ViolinGuideRecord, JsonStyleDefaultsAndMissingWidth) {
  auto style = shared::codec::json_decode<vn::ViolinGuideStyle>("{}");
  ASSERT_TRUE(style);
  EXPECT_EQ(*style, vn::ViolinGuideStyle{});
  auto g = guide(ViolinGuideKind::Shift, {0.1f, 0.2f}, {0.3f, 0.4f});
  std::string json = shared::codec::json_encode(g);
  // Cuts from the comma before the width up to the next closing brace and keeps that brace, so the
  // JSON stays well formed and decoding can fail only on the field. An empty style object decodes
  // to the defaults, while a guide without a width is an error.
  const auto at = json.find(",\"width\"");
  ASSERT_NE(at, std::string::npos);
  json.erase(at, json.find('}', at) - at);
  auto bad = shared::codec::json_decode<vn::ViolinGuideData>(json);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("missing field `width`"), std::string::npos) << bad.error();
}

TEST(ViolinGuidePlacement, Ends) {
  using K = ViolinGuideKind;
  struct Case {
    K kind;
    vn::Point start, pointer;
    std::optional<vn::Point> end;
  };
  // A ruler without sideways travel gets a length of 0.2 of the page: 0.3 becomes 0.5, and 0.9
  // stops at the edge, 1.0. Its end takes the y of the start whatever the pointer does. A shift
  // that is too short gives no end at all: 5 units are refused and 7 are enough.
  const Case cases[] = {
      {K::BowRuler, {0.9f, 0.5f}, {0.9f, 0.5f}, vn::Point{1.0f, 0.5f}},
      {K::BowRuler, {0.3f, 0.5f}, {0.3f, 0.9f}, vn::Point{0.5f, 0.5f}},
      {K::BowRuler, {0.5f, 0.5f}, {0.2f, 0.7f}, vn::Point{0.2f, 0.5f}},  // dragged left keeps its direction
      {K::Shift, {0.5f, 0.5f}, {0.5f, 0.5f}, std::nullopt},
      {K::Shift, {0.5f, 0.5f}, {0.505f, 0.5f}, std::nullopt},  // 5 units on a 1000-wide page
      {K::Shift, {0.5f, 0.5f}, {0.507f, 0.5f}, vn::Point{0.507f, 0.5f}},
      {K::Shift, {0.5f, 0.5f}, {1.5f, -0.5f}, vn::Point{1.0f, 0.0f}},
  };
  for (const auto& c : cases) EXPECT_EQ(vn::placement_end(c.kind, c.start, c.pointer, 1000, 1000), c.end);
}

TEST(ViolinGuideMove, Parts) {
  // The end has only 0.05 left before the edge, so the whole guide moves by 0.05 and not by 0.2.
  // Clamping each end by itself would shorten it.
  auto body = vn::moved(guide(ViolinGuideKind::Shift, {0.9f, 0.5f}, {0.95f, 0.6f}), GuidePart::Body, 0.2f, 0);
  EXPECT_FLOAT_EQ(body.start.x, 0.95f);
  EXPECT_FLOAT_EQ(body.end.x, 1.0f);
  EXPECT_FLOAT_EQ(body.end.y, 0.6f);

  const auto ruler = guide(ViolinGuideKind::BowRuler, {0.2f, 0.5f}, {0.6f, 0.5f});
  // Moving a ruler's start up or down takes the end along, which keeps the ruler level.
  auto start_up = vn::moved(ruler, GuidePart::Start, 0, -0.1f);
  EXPECT_FLOAT_EQ(start_up.start.y, 0.4f);
  EXPECT_FLOAT_EQ(start_up.end.y, 0.4f);
  // Dragging the end of a ruler changes its length only: the x goes from 0.6 to 0.7 and the
  // vertical part is ignored.
  auto end_up = vn::moved(ruler, GuidePart::End, 0.1f, -0.1f);
  EXPECT_FLOAT_EQ(end_up.end.y, 0.5f);
  EXPECT_FLOAT_EQ(end_up.end.x, 0.7f);
  auto clamped = vn::moved(ruler, GuidePart::End, 2, 0);
  EXPECT_FLOAT_EQ(clamped.end.x, 1.0f);

  // Coordinates off the page or NaN leave that axis where it is, without failing.
  auto off = vn::moved(guide(ViolinGuideKind::Shift, {-0.2f, 0.5f}, {1.3f, 0.6f}), GuidePart::Body, 0.1f, 0.1f);
  EXPECT_FLOAT_EQ(off.start.x, -0.2f);
  EXPECT_FLOAT_EQ(off.start.y, 0.6f);
  // The NaN in the start does not hold back the end, whose x still goes from 0.3 to 0.4. A NaN
  // distance counts as no movement on that axis.
  auto nan = vn::moved(guide(ViolinGuideKind::Shift, {NAN, 0.5f}, {0.3f, 0.6f}), GuidePart::Body, 0.1f, NAN);
  EXPECT_FLOAT_EQ(nan.end.x, 0.4f);
  EXPECT_FLOAT_EQ(nan.end.y, 0.6f);
}

TEST(ViolinGuideHit, Parts) {
  // A 100 x 100 page at unit 1: start (20, 50), end (60, 50).
  const auto shift = guide(ViolinGuideKind::Shift, {0.2f, 0.5f}, {0.6f, 0.5f});
  // The end's y of 0.9 has no effect, because a ruler lies at the height of its start. That is why
  // (60, 50) hits its end.
  const auto ruler = guide(ViolinGuideKind::BowRuler, {0.2f, 0.5f}, {0.6f, 0.9f});
  struct Case {
    const vn::ViolinGuideData* g;
    float x, y, unit;
    std::optional<GuidePart> part;
  };
  // At unit 1 the body of the shift reaches 8.75 from the line and that of the ruler 17, both
  // limits included. The reach grows with the unit, so 16 away hits at unit 2, and a NaN unit acts
  // like 1.
  const Case cases[] = {
      {&shift, 60, 58, 1, GuidePart::End},        {&shift, 20, 40, 1, GuidePart::Start},
      {&shift, 30, 58.75f, 1, GuidePart::Body},   {&shift, 40, 58.8f, 1, std::nullopt},
      {&ruler, 60, 50, 1, GuidePart::End},        {&ruler, 40, 67, 1, GuidePart::Body},
      {&ruler, 40, 67.1f, 1, std::nullopt},       {&ruler, 11.9f, 62, 1, std::nullopt},
      {&shift, 40, 66, 2, GuidePart::Body},       {&shift, 40, 58.75f, NAN, GuidePart::Body},
  };
  for (const auto& c : cases) EXPECT_EQ(vn::hit(*c.g, 100, 100, c.x, c.y, c.unit), c.part) << c.x << "," << c.y;
  // Within reach of both ends the end wins.
  const auto tiny = guide(ViolinGuideKind::Shift, {0.5f, 0.5f}, {0.55f, 0.5f});
  // The start is nearer here, 2 units against 3, so the order of the checks decides and not the
  // distance.
  EXPECT_EQ(vn::hit(tiny, 100, 100, 52, 50, 1), GuidePart::End);
}

TEST(ViolinGuideLayout, Ruler) {
  // The ends are given right to left and at different heights. The box still runs from 25 to 75,
  // and it is centred on the start's y of 50.
  auto g = guide(ViolinGuideKind::BowRuler, {0.75f, 0.5f}, {0.25f, 0.7f}, 2);
  g.style.subdivisions = 1;
  auto l = vn::layout(g, 100, 100);
  ASSERT_EQ(l.boxes.size(), 1u);
  EXPECT_EQ(l.boxes[0].rect, (shared::tools::Rect{{25, 44}, {75, 56}}));
  EXPECT_EQ(l.boxes[0].color, (shared::model::Color{150, 150, 150, 50}));
  EXPECT_EQ(l.polylines.size(), 4u);
  EXPECT_TRUE(l.dots.empty());
  ASSERT_EQ(l.texts.size(), 2u);
  EXPECT_EQ(l.texts[0].text, "W.B.");
  EXPECT_EQ(l.texts[0].pos, (shared::tools::Point{50, 33}));
  EXPECT_EQ(l.texts[1].text, "Ord.");
  g.style.subdivisions = 8;
  auto l8 = vn::layout(g, 100, 100);
  // Eight subdivisions need seven inner marks, which follow the four lines drawn before: 4 + 7 =
  // 11. The first one stands at 25 + 50 / 8 = 31.25.
  EXPECT_EQ(l8.polylines.size(), 11u);
  EXPECT_FLOAT_EQ(l8.polylines[4].points[0].x, 31.25f);
  EXPECT_FLOAT_EQ(l8.polylines[4].width, 1.2f);
}

TEST(ViolinGuideLayout, ZeroLengthShiftPointsRight) {
  // Equal ends have no direction, and dividing by their distance of zero would give NaN points.
  // The layout takes the direction to the right instead.
  auto g = guide(ViolinGuideKind::Shift, {0.5f, 0.5f}, {0.5f, 0.5f}, 2);
  g.style.start_finger = 1;
  g.style.end_finger = 3;
  auto l = vn::layout(g, 100, 100);
  ASSERT_EQ(l.polylines.size(), 2u);
  EXPECT_TRUE(l.polylines[0].dashed);
  const auto& head = l.polylines[1].points;  // H = 8, base c = (42, 50)
  ASSERT_EQ(head.size(), 3u);
  EXPECT_EQ(head[0], (shared::tools::Point{42, 46}));
  EXPECT_EQ(head[1], (shared::tools::Point{50, 50}));
  EXPECT_EQ(head[2], (shared::tools::Point{42, 54}));
  ASSERT_EQ(l.texts.size(), 1u);
  EXPECT_EQ(l.texts[0].text, "1-3");
  EXPECT_EQ(l.texts[0].pos, (shared::tools::Point{50, 41}));  // above
}

TEST(ViolinGuideLayout, PortamentoAndGuideNote) {
  auto g = guide(ViolinGuideKind::Shift, {0.1f, 0.5f}, {0.5f, 0.5f}, 2);
  g.style.line_style = vn::ShiftLineStyle::Portamento;
  g.style.show_guide_note = true;
  auto l = vn::layout(g, 100, 100);  // L = 40, 40 segments
  // The wave, the arrow head and the two brackets around the guide note, in this order.
  ASSERT_EQ(l.polylines.size(), 4u);
  EXPECT_FALSE(l.polylines[0].dashed);
  ASSERT_EQ(l.polylines[0].points.size(), 41u);
  EXPECT_NEAR(l.polylines[0].points.front().y, 50, 1e-4);
  EXPECT_NEAR(l.polylines[0].points.back().y, 50, 1e-4);
  ASSERT_EQ(l.dots.size(), 1u);
  // t = (40 - 8 - 5) / 40; the note sits below the line.
  EXPECT_FLOAT_EQ(l.dots[0].center.x, 37);
  EXPECT_FLOAT_EQ(l.dots[0].center.y, 58.5f);
  // Each bracket is an arc of seven points, so index 3 is its middle. With the note at x 37 and a
  // radius of 5, the two middles lie at 32 and 42.
  EXPECT_EQ(l.polylines[2].points.size(), 7u);
  EXPECT_FLOAT_EQ(l.polylines[2].width, 1.2f);
  EXPECT_NEAR(l.polylines[2].points[3].x, 32, 1e-4);  // the left bracket at 180 degrees
  EXPECT_NEAR(l.polylines[3].points[3].x, 42, 1e-4);

  // Eight points per wavelength at any real length: a page diagonal at export zoom 6 is about
  // 6,000 points long. Only a length no page has (a damaged record) gets the least wave.
  const struct {
    vn::Point end;
    float page;  // page side in points
    size_t want;
  } lengths[] = {{{1, 0}, 6000, 6001},     {{0.75f, 1}, 4000, 5001}, {{1, 0}, 1e6f, 1000001},
                 {{1, 0}, 2e6f, 3},        {{1e30f, 0}, 1, 3},         {{INFINITY, 0}, 1, 3},
                 {{NAN, 0}, 1, 3}};
  // One segment for each point of length gives 6000 + 1 points, and 3000 by 4000 gives 5000 + 1.
  // Beyond the limit the count falls to 3 and is not cut to the limit. The length has to be
  // checked before it becomes a count, since converting NaN or 1e30 to an integer is undefined in
  // C++.
  for (const auto& c : lengths) {
    auto line = guide(ViolinGuideKind::Shift, {0, 0}, c.end, 2);
    line.style.line_style = vn::ShiftLineStyle::Portamento;
    EXPECT_EQ(vn::layout(line, c.page, c.page).polylines[0].points.size(), c.want) << c.end.x << " x " << c.page;
  }
}

}  // namespace
