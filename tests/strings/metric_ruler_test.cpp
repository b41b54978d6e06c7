/*
 * Pins down the metric ruler's geometry and record size without an app session. Beat counts, sizes
 * and badges are normalised first, ticks are computed as fractions of the ruler's length, and the
 * layout turns them into lines, texts and top and bottom edges. The tests read single lines by
 * index, so the emission order is part of the contract: rail first, then ticks from left to right,
 * then hemiola brackets. Hit testing and the encoded record are checked at the end. In layout
 * coordinates the rail is at y 0 and negative y points up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shared/codec/codec.h"
#include "shared/metric_ruler/geometry.h"
#include "shared/safety.h"

namespace mr = shared::metric_ruler;
using mr::RulerSubdivision;
using mr::TickKind;

namespace {

// Passes the beat count through unclamped, so values such as 0 or 13 reach the layout as given.
// Polyrhythm, hemiola and badge keep their defaults until a test sets them.
mr::MetricRulerConfig config(uint8_t beats, RulerSubdivision sub, bool labels = false) {
  mr::MetricRulerConfig c;
  c.num_beats = beats;
  c.subdivision = sub;
  c.show_labels = labels;
  return c;
}

std::vector<std::string> texts(const mr::RulerLayout& l) {
  std::vector<std::string> out;
  for (const auto& t : l.labels) out.emplace_back(t.text);
  return out;
}

TEST(MetricRulerRules, Clamps) {
  EXPECT_EQ(mr::clamp_size(NAN), 12);
  // Infinity is treated like NaN and gives 12; it does not saturate at the upper bound of 36.
  EXPECT_EQ(mr::clamp_size(INFINITY), 12);
  EXPECT_EQ(mr::clamp_size(1), 6);
  EXPECT_EQ(mr::clamp_size(100), 36);
  EXPECT_EQ(mr::clamp_beats(0), 1);
  EXPECT_EQ(mr::clamp_beats(13), 12);
  EXPECT_EQ(mr::clamp_beats(7), 7);
}

TEST(MetricRulerRules, BadgesSurviveOnlyExactly) {
  for (auto b : mr::kModulationBadges) {
    auto c = config(4, RulerSubdivision::Eighth);
    c.modulation_badge = std::string(b);
    EXPECT_EQ(mr::sanitized(c).modulation_badge, std::string(b));
  }
  // The four badges byte for byte.
  EXPECT_EQ(mr::kModulationBadges[0], "\xE2\x99\xAA = \xE2\x99\xAA");
  // In UTF-8, E2 99 AA is U+266A and E2 99 A9 is U+2669. Spelling out the bytes makes a lookalike
  // character or a changed space fail here.
  EXPECT_EQ(mr::kModulationBadges[1], "\xE2\x99\xA9 = \xE2\x99\xA9.");
  EXPECT_EQ(mr::kModulationBadges[2], "\xE2\x99\xA9. = \xE2\x99\xA9");
  EXPECT_EQ(mr::kModulationBadges[3], "\xE2\x99\xA9 = \xE2\x99\xAA.");
  // Matching neither trims nor normalises: an unlisted pair, a doubled space and a trailing space
  // each drop the badge.
  for (const char* other : {"\u2669 = \u266A", "\u266A  = \u266A", "\u266A = \u266A ", ""}) {
    auto c = config(4, RulerSubdivision::Eighth);
    c.modulation_badge = std::string(other);
    EXPECT_EQ(mr::sanitized(c).modulation_badge, std::nullopt) << other;
  }
}

TEST(MetricRulerRules, PlacementEnd) {
  // The end takes its height from the start point, and a drag without horizontal travel gets a
  // default length of 0.2. Here 0.9 + 0.2 = 1.1 is cut to the page edge at 1.0.
  EXPECT_EQ(mr::placement_end({0.9f, 0.4f}, {0.9f, 0.7f}, 612), (mr::Point{1.0f, 0.4f}));
  EXPECT_EQ(mr::placement_end({0.5f, 0.4f}, {0.5f, 0.4f}, 612), (mr::Point{0.7f, 0.4f}));
  EXPECT_EQ(mr::placement_end({0.2f, 0.4f}, {0.6f, 0.55f}, 612), (mr::Point{0.6f, 0.4f}));
  // Dragging left of the start is allowed; only the page edge limits it, so -0.3 becomes 0.
  EXPECT_EQ(mr::placement_end({0.2f, 0.4f}, {-0.3f, 0.4f}, 612), (mr::Point{0.0f, 0.4f}));
}

TEST(MetricRulerTicks, BeatsAndSubdivisions) {
  auto ticks = mr::calculate_ruler_ticks(4, RulerSubdivision::Eighth, std::nullopt);
  // Four beats of two divisions give 8 intervals, and the closing tick makes 9. Positions stay
  // exact fractions num/8.
  ASSERT_EQ(ticks.size(), 9u);
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(ticks[i].num, i);
    EXPECT_EQ(ticks[i].den, 8u);
    EXPECT_EQ(ticks[i].kind, i % 2 == 0 ? TickKind::Beat : TickKind::MidBeat) << i;
  }
  // Six divisions have their middle at index 3, which alone is raised to MidBeat between the two
  // beats.
  auto sext = mr::calculate_ruler_ticks(1, RulerSubdivision::Sextuplet, std::nullopt);
  EXPECT_EQ(sext[3].kind, TickKind::MidBeat);
  EXPECT_EQ(sext[1].kind, TickKind::Subdivision);
  auto trip = mr::calculate_ruler_ticks(1, RulerSubdivision::Triplet, std::nullopt);
  EXPECT_EQ(trip[1].kind, TickKind::Subdivision);  // odd divisions have no middle tick
  // The beat count is clamped here too: 0 counts as 1 beat (2 ticks) and 200 as 12 beats (13
  // ticks).
  EXPECT_EQ(mr::calculate_ruler_ticks(0, RulerSubdivision::Quarter, std::nullopt).size(), 2u);
  EXPECT_EQ(mr::calculate_ruler_ticks(200, RulerSubdivision::Quarter, std::nullopt).size(), 13u);
}

TEST(MetricRulerTicks, PolyrhythmMerge) {
  using T = mr::RulerTickPoint;
  // A ratio replaces the beat grid, so the 4 eighth-note beats leave no trace. Pulses of both
  // sides are merged by position (0, 1/3, 1/2, 2/3, 1), and coinciding ones collapse into one
  // shared tick written with the first number's denominator.
  EXPECT_EQ(mr::calculate_ruler_ticks(4, RulerSubdivision::Eighth, mr::PolyrhythmRatio{3, 2}),
            (std::vector<T>{{0, 3, TickKind::SharedPulse},
                            {1, 3, TickKind::TopPulse},
                            {1, 2, TickKind::BottomPulse},
                            {2, 3, TickKind::TopPulse},
                            {3, 3, TickKind::SharedPulse}}));
  for (const auto& t : mr::calculate_ruler_ticks(1, RulerSubdivision::Quarter, mr::PolyrhythmRatio{4, 4}))
    EXPECT_EQ(t.kind, TickKind::SharedPulse);
  // The ratio 0:20 is clamped to 1:12. The two ends are shared and 11 bottom pulses lie between
  // them, hence 13.
  auto clamped = mr::calculate_ruler_ticks(1, RulerSubdivision::Quarter, mr::PolyrhythmRatio{0, 20});
  EXPECT_EQ(clamped.front(), (T{0, 1, TickKind::SharedPulse}));
  EXPECT_EQ(clamped.back(), (T{1, 1, TickKind::SharedPulse}));
  EXPECT_EQ(clamped.size(), 13u);  // 1 against 12
}

// The list has one entry per division, blanks included, because the index gives the label's place
// on the ruler.
TEST(MetricRulerLabels, CountingSyllables) {
  EXPECT_EQ(mr::counting_labels(RulerSubdivision::Eighth, 2), (std::vector<std::string>{"1", "&", "2", "&"}));
  EXPECT_EQ(mr::counting_labels(RulerSubdivision::ThirtySecond, 1),
            (std::vector<std::string>{"1", "", "e", "", "&", "", "a", ""}));
  EXPECT_EQ(mr::counting_labels(RulerSubdivision::Compound, 1), (std::vector<std::string>{"1", "la", "li"}));
  EXPECT_EQ(mr::name(RulerSubdivision::ThirtySecond), "Thirty-second");
  EXPECT_EQ(mr::short_label(RulerSubdivision::Compound), "6/8");
}

TEST(MetricRulerLayout, PlainRulerWithLabels) {
  auto l = mr::layout(config(4, RulerSubdivision::Eighth, true), 80, 12);
  EXPECT_EQ(texts(l), (std::vector<std::string>{"1", "&", "2", "&", "3", "&", "4", "&"}));
  EXPECT_EQ(l.lines.size(), 10u);  // rail and 9 ticks
  EXPECT_EQ(l.lines[0], (mr::RulerLine{{0, 0}, {80, 0}, 1, mr::Ink::Grey}));
  // A beat tick is as tall as the size, 12, while the mid-beat tick after it reaches 8. Ticks are
  // 80 / 8 = 10 apart.
  EXPECT_EQ(l.lines[1], (mr::RulerLine{{0, 0}, {0, -12}, 1.5f, mr::Ink::Own}));
  EXPECT_EQ(l.lines[2], (mr::RulerLine{{10, 0}, {10, -8}, 1, mr::Ink::Own}));
  // Labels hang below the rail from y 3, which is why the bottom edge is 10 here. The closing tick
  // gets no label: 9 ticks, 8 texts.
  EXPECT_EQ(l.labels[1].pos, (mr::LayoutPoint{10, 3}));
  EXPECT_EQ(l.labels[1].anchor, mr::TextAnchor::CenterTop);
  EXPECT_FLOAT_EQ(l.top_edge, -12);
  EXPECT_FLOAT_EQ(l.bottom_edge, 10);
}

TEST(MetricRulerLayout, ThirtySecondLabelsSkipEmptySyllables) {
  auto l = mr::layout(config(1, RulerSubdivision::ThirtySecond, true), 80, 12);
  EXPECT_EQ(texts(l), (std::vector<std::string>{"1", "e", "&", "a"}));
  // Skipping blanks must not shift the rest: "e" is division 2 of 8 and sits at 2 x 10 = 20, "a"
  // is division 6 and sits at 60.
  EXPECT_FLOAT_EQ(l.labels[1].pos.x, 20);
  EXPECT_FLOAT_EQ(l.labels[3].pos.x, 60);
  auto sub = mr::layout(config(1, RulerSubdivision::ThirtySecond, true), 80, 12);
  EXPECT_EQ(sub.lines[2].to.y, -5);  // an odd tick is a plain subdivision
}

TEST(MetricRulerLayout, Polyrhythm) {
  auto c = config(4, RulerSubdivision::Eighth, true);
  c.polyrhythm = mr::PolyrhythmRatio{3, 2};
  auto l = mr::layout(c, 60, 24);  // u = 2
  EXPECT_EQ(l.lines.size(), 14u);
  // A polyrhythm suppresses the counting labels even though show_labels is set.
  EXPECT_TRUE(l.labels.empty());
  EXPECT_FLOAT_EQ(l.top_edge, -60);
  EXPECT_FLOAT_EQ(l.bottom_edge, 24);
  EXPECT_EQ(l.lines[0], (mr::RulerLine{{0, -36}, {60, -36}, 2, mr::Ink::Grey}));
  EXPECT_EQ(l.lines[2].tone, mr::Ink::Crimson);
  // The top pulse 1/3 falls at 60 / 3 = 20 and spans the gap from the upper rail to y 0; the
  // bottom pulse 1/2 falls at 30 and points down.
  EXPECT_EQ(l.lines[5], (mr::RulerLine{{20, -36}, {20, 0}, 1.5f, mr::Ink::Blue}));
  EXPECT_EQ(l.lines[8], (mr::RulerLine{{30, 0}, {30, 16}, 3, mr::Ink::Amber}));
}

TEST(MetricRulerLayout, HemiolaAndBadge) {
  auto c = config(4, RulerSubdivision::Eighth);
  c.hemiola = true;
  auto l = mr::layout(c, 120, 12);
  EXPECT_FLOAT_EQ(l.top_edge, -16);
  EXPECT_FLOAT_EQ(l.bottom_edge, 4);
  // Ten lines of the plain ruler, then two brackets above and three below, each made of a bar and
  // two hooks: 2 x 3 + 3 x 3.
  ASSERT_EQ(l.lines.size(), 10u + 6 + 9);
  // Half of 120 is 60, and an inset of 2 on both sides leaves 2 to 58. The lower brackets span
  // thirds of 40, so the first runs from 2 to 38.
  EXPECT_EQ(l.lines[10], (mr::RulerLine{{2, -16}, {58, -16}, 1, mr::Ink::Own}));
  EXPECT_EQ(l.lines[11], (mr::RulerLine{{2, -16}, {2, -12}, 1, mr::Ink::Own}));
  EXPECT_EQ(l.lines[16], (mr::RulerLine{{2, 4}, {38, 4}, 1, mr::Ink::Own}));
  EXPECT_EQ(l.lines[17], (mr::RulerLine{{2, 4}, {2, 0}, 1, mr::Ink::Own}));

  auto b = config(4, RulerSubdivision::Eighth);
  b.modulation_badge = "\u266A = \u266A";
  auto lb = mr::layout(b, 120, 12);
  ASSERT_EQ(lb.labels.size(), 1u);
  // The badge stands 3 above the 12-high ticks, at y -15. Its text size of 10 then moves the top
  // edge to -25.
  EXPECT_EQ(lb.labels[0], (mr::RulerText{"\u266A = \u266A", {0, -15}, 10, mr::TextAnchor::BottomLeft, true, mr::Ink::Own}));
  EXPECT_FLOAT_EQ(lb.top_edge, -25);
  // The layout sanitises the config itself, so an unlisted badge is dropped instead of drawn.
  b.modulation_badge = "\u2669 = \u266A";
  EXPECT_TRUE(mr::layout(b, 120, 12).labels.empty());
}

TEST(MetricRulerLayout, SizeAndLength) {
  // The rail's width is the clamped size divided by 12: NaN gives 12 / 12 = 1, 100 gives 36 / 12 =
  // 3 and 1 gives 6 / 12 = 0.5.
  EXPECT_FLOAT_EQ(mr::layout(config(1, RulerSubdivision::Quarter), 10, NAN).lines[0].width, 1);
  EXPECT_FLOAT_EQ(mr::layout(config(1, RulerSubdivision::Quarter), 10, 100).lines[0].width, 3);
  EXPECT_FLOAT_EQ(mr::layout(config(1, RulerSubdivision::Quarter), 10, 1).lines[0].width, 0.5f);
  EXPECT_EQ(mr::layout(config(1, RulerSubdivision::Quarter), -40, 12), mr::layout(config(1, RulerSubdivision::Quarter), 40, 12));
  // A NaN length collapses the ruler to x 0. NaN compares unequal to everything, so a leaked one
  // would fail here.
  for (const auto& line : mr::layout(config(2, RulerSubdivision::Eighth), NAN, 12).lines) EXPECT_EQ(line.from.x, 0);
  EXPECT_EQ(mr::layout(config(0, RulerSubdivision::Quarter), 10, 12).lines.size(), 3u);
  EXPECT_EQ(mr::layout(config(13, RulerSubdivision::Quarter), 10, 12).lines.size(), 14u);
}

TEST(MetricRulerLayout, EdgesMatchLayoutAndReuseKeepsResult) {
  // Kept across all 16 combinations without being cleared, so layout_into has to drop whatever the
  // previous, possibly larger, layout left behind.
  mr::RulerLayout reused;
  for (bool poly : {false, true})
    for (bool labels : {false, true})
      for (bool hemiola : {false, true})
        for (bool badge : {false, true}) {
          auto c = config(5, RulerSubdivision::Sixteenth, labels);
          if (poly) c.polyrhythm = mr::PolyrhythmRatio{5, 3};
          c.hemiola = hemiola;
          if (badge) c.modulation_badge = "\u2669. = \u2669";
          const auto fresh = mr::layout(c, 200, 17);
          mr::layout_into(reused, c, 200, 17);
          EXPECT_EQ(reused, fresh);
          // edges() must agree with the full layout exactly, not just within a tolerance.
          const auto e = mr::edges(c, 17);
          EXPECT_EQ(e.top_edge, fresh.top_edge);
          EXPECT_EQ(e.bottom_edge, fresh.bottom_edge);
        }
}

TEST(MetricRulerHit, Margins) {
  const auto c = config(4, RulerSubdivision::Eighth);  // top -12, bottom 0 at size 12
  struct Case {
    mr::LayoutPoint p;
    bool hit;
  };
  // The box grows by 8 on all sides and includes its border: x from 100 - 8 = 92 to 200 + 8 = 208,
  // y from 50 - 12 - 8 = 30 to 50 + 8 = 58.
  const Case cases[] = {{{100, 50}, true},  {{92, 50}, true},   {{91.9f, 50}, false}, {{208, 50}, true},
                        {{208.1f, 50}, false}, {{150, 30}, true}, {{150, 29.9f}, false}, {{150, 58}, true},
                        {{150, 58.1f}, false}, {{NAN, 50}, false}};
  for (const auto& k : cases) EXPECT_EQ(mr::hit(c, 12, {100, 50}, 100, k.p), k.hit) << k.p.x << "," << k.p.y;
  EXPECT_FALSE(mr::hit(c, 12, {100, 50}, NAN, {100, 50}));
}

TEST(MetricRulerHit, RailOriginFromEitherEnd) {
  mr::MetricRulerData r;
  r.start = {0.6f, 0.5f};
  r.end = {0.2f, 0.5f};
  // The left end is the smaller x whichever end was placed first: 0.2 x 100 = 20, with length 60 -
  // 20 = 40.
  auto o = mr::rail_origin(r, 100, 200);
  EXPECT_FLOAT_EQ(o.left.x, 20);
  EXPECT_FLOAT_EQ(o.left.y, 100);
  EXPECT_FLOAT_EQ(o.length, 40);
  // A NaN end falls back to the start, 0.6 x 100 = 60.
  r.end.x = NAN;
  EXPECT_FLOAT_EQ(mr::rail_origin(r, 100, 200).left.x, 60);
}

TEST(MetricRulerRecord, BaseRecordIs51Bytes) {
  mr::MetricRulerData r;
  EXPECT_EQ(shared::encode(r).size(), 51u);
  r.id = "abc";
  r.author = "Ana";
  r.config.polyrhythm = mr::PolyrhythmRatio{3, 2};
  r.config.modulation_badge = "\u266A = \u266A";
  // The id and author add only their characters, since their lengths are already in the 51 bytes.
  // The ratio adds 2, and the badge adds an 8-byte length plus 9 bytes of UTF-8.
  EXPECT_EQ(shared::encode(r).size(), 51u + 3 + 3 + 2 + 8 + 9);
}

}  // namespace
