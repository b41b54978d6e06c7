/*
 * Covers the harmony and touch marks: their texts, their drawing at a given size, the area that
 * counts as a hit, and the step from dial slots to a harmony. Layouts are centred on the given
 * point and scale with the size; the cases use size 20 at the origin, so the expected coordinates
 * are plain offsets. The expected positions follow from a character width of 0.6 times the text
 * size.
 */
#include "shared/piano/marks.h"

#include <gtest/gtest.h>

#include <limits>

#include "shared/tools/guide_layout.h"

namespace shared::piano_interactive {
namespace {

using tools::GuideText;
using tools::Point;

PianoMark harmony(Numeral n, std::optional<Figure> f = {}, VoiceBalance v = VoiceBalance::None) {
  return piano::HarmonyVariant{HarmonyMark{n, f, v}};
}
PianoMark touch(TouchMark t) { return piano::TouchVariant{t}; }

// Compares with a tolerance, since positions are sums of float products; the text itself must
// match exactly.
void expect_text(const GuideText& t, std::string_view s, Point p, float size) {
  EXPECT_EQ(t.text, s);
  EXPECT_NEAR(t.pos.x, p.x, 1e-4) << s;
  EXPECT_NEAR(t.pos.y, p.y, 1e-4) << s;
  EXPECT_NEAR(t.size, size, 1e-5) << s;
}

TEST(HarmonyLabel, Texts) {
  // A figure replaces the 7 that belongs to V7, so V7 with six-five reads "V 6/5" and the 7 does
  // not appear twice.
  struct Case {
    HarmonyMark h;
    std::string want;
  } cases[] = {
      {{Numeral::V7, {}, VoiceBalance::None}, "V7"},
      {{Numeral::V7, Figure::SixFive, VoiceBalance::Soprano}, "V 6/5 \xC2\xB7 S"},
      {{Numeral::I, Figure::Cad64, VoiceBalance::None}, "I cad. 6/4"},
      {{Numeral::ViiDim, Figure::Seven, VoiceBalance::Bass}, "vii\xC2\xB0 7 \xC2\xB7 B"},
      {{Numeral::Ii, Figure::Six, VoiceBalance::None}, "ii 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(label(c.h), c.want);
  // Counts characters, not bytes: the middle dot takes two bytes, so the string is ten bytes long
  // but nine characters.
  EXPECT_EQ(tools::utf8_length(label(cases[1].h)), 9u);
  EXPECT_EQ(label(touch(TouchMark::DropRoll)), "Roll");
  EXPECT_EQ(next(VoiceBalance::Bass), VoiceBalance::None);
  EXPECT_EQ(chip_label(VoiceBalance::None), "Voice \xE2\x80\x93");
  EXPECT_EQ(ring_label(piano::HarmonyRing::Numerals, 7), "vii\xC2\xB0");
  EXPECT_EQ(ring_label(piano::HarmonyRing::Figures, 6), "Cad.");
  // The figures end at slot 6; a slot past them gives an empty label instead of failing.
  EXPECT_EQ(ring_label(piano::HarmonyRing::Figures, 7), "");
  PianoMarkData d;
  d.mark = touch(TouchMark::ArmDrop);
  // Only a harmony carries a voice, so a touch mark yields no result.
  EXPECT_FALSE(with_voice(d, VoiceBalance::Alto));
  d.mark = harmony(Numeral::IV);
  EXPECT_EQ(std::get<piano::HarmonyVariant>(with_voice(d, VoiceBalance::Alto)->mark).harmony.voice, VoiceBalance::Alto);
}

TEST(HarmonyLayout, BadSizesCountAsTwenty) {
  const auto want = layout(harmony(Numeral::V), 0, 0, 20);
  ASSERT_EQ(want.texts.size(), 1u);
  expect_text(want.texts[0], "V", {0, 0}, 16);
  EXPECT_TRUE(want.polylines.empty());
  // A size of zero, below zero or not finite must draw exactly as size 20 does.
  for (float s : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(layout(harmony(Numeral::V), 0, 0, s), want) << s;
}

TEST(HarmonyLayout, Figures) {
  auto l = layout(harmony(Numeral::IV, Figure::SixFour), 0, 0, 20);
  ASSERT_EQ(l.texts.size(), 3u);
  // The row is centred as a whole. IV is 2 * 0.6 * 16 = 19.2 wide, the gap 1.6 and the figure 6,
  // together 26.8, so it starts at -13.4 and the numeral's centre falls at -13.4 + 9.6 = -3.8.
  expect_text(l.texts[0], "IV", {-3.8f, 0}, 16);
  expect_text(l.texts[1], "6", {10.4f, -5}, 10);
  expect_text(l.texts[2], "4", {10.4f, 5}, 10);

  l = layout(harmony(Numeral::V7, {}, VoiceBalance::Soprano), 0, 0, 20);
  ASSERT_EQ(l.texts.size(), 3u);
  // V7 is split: the V is drawn large and the 7 raised beside it as a small figure.
  expect_text(l.texts[0], "V", {-10.6f, 0}, 16);
  expect_text(l.texts[1], "7", {-1.2f, -5}, 10);
  expect_text(l.texts[2], "S", {9.4f, 0}, 7.8f);
  ASSERT_EQ(l.polylines.size(), 1u);
  const auto& ring = l.polylines[0];
  ASSERT_EQ(ring.points.size(), 21u);
  EXPECT_NEAR(ring.width, 1.2f, 1e-5);
  // The ring has radius 6 around the letter at 9.4, so it starts at 15.4. Point 5 of 20 steps is a
  // quarter turn, and point 20 closes the circle.
  EXPECT_NEAR(ring.points[0].x, 15.4f, 1e-4);
  EXPECT_NEAR(ring.points[5].y, 6, 1e-4);
  EXPECT_NEAR(ring.points[20].x, ring.points[0].x, 1e-4);

  l = layout(harmony(Numeral::I, Figure::Cad64), 0, 0, 20);
  ASSERT_EQ(l.texts.size(), 4u);
  expect_text(l.texts[0], "I", {-3.8f, 0}, 16);
  expect_text(l.texts[1], "6", {5.6f, -5}, 10);
  expect_text(l.texts[2], "4", {5.6f, 5}, 10);
  // "cad." hangs below the numeral and shares its centre. It adds nothing to the width of the row.
  expect_text(l.texts[3], "cad.", {-3.8f, 14.4f}, 10);
}

TEST(TouchLayout, ArmDropAndCantabile) {
  auto l = layout(touch(TouchMark::ArmDrop), 0, 0, 20);
  ASSERT_EQ(l.polylines.size(), 9u);
  const auto& first = l.polylines[0];
  ASSERT_EQ(first.points.size(), 2u);
  // Eight strokes fill the triangle, and its outline comes last. Each band is 14 / 8 = 1.75 high,
  // so the first stroke lies at -7 + 0.875 = -6.125, where the half width is 7 * (1 - 0.875 / 14)
  // = 6.5625. The stroke width 2.0125 exceeds the band, so neighbouring strokes overlap.
  EXPECT_NEAR(first.points[0].x, -6.5625f, 1e-5);
  EXPECT_NEAR(first.points[1].x, 6.5625f, 1e-5);
  EXPECT_NEAR(first.points[0].y, -6.125f, 1e-5);
  EXPECT_NEAR(first.width, 2.0125f, 1e-5);
  const auto& outline = l.polylines[8];
  EXPECT_EQ(outline.points, (std::vector<Point>{{-7, -7}, {7, -7}, {0, 7}, {-7, -7}}));
  EXPECT_NEAR(outline.width, 1.6f, 1e-6);
  EXPECT_TRUE(l.texts.empty());

  l = layout(touch(TouchMark::Cantabile), 0, 0, 20);
  ASSERT_EQ(l.polylines.size(), 1u);
  ASSERT_EQ(l.polylines[0].points.size(), 5u);
  // Half the text is 5 * 0.6 * 11 / 2 = 16.5 wide, and the frame stands 2.4 further out.
  EXPECT_NEAR(l.polylines[0].points[1].x, 18.9f, 1e-4);
  EXPECT_NEAR(l.polylines[0].points[2].y, 7, 1e-5);
  ASSERT_EQ(l.texts.size(), 1u);
  expect_text(l.texts[0], "cant.", {0, 0}, 11);

  l = layout(touch(TouchMark::WristLift), 0, 0, 20);
  ASSERT_EQ(l.polylines.size(), 2u);
  EXPECT_EQ(l.polylines[0].points.size(), 13u);
  EXPECT_NEAR(l.polylines[1].points[1].x, 8, 1e-4);  // arrow tip at the arc's right foot
  EXPECT_NEAR(l.polylines[1].points[1].y, 4, 1e-4);
}

TEST(PianoMarkHit, BoxIsSymmetricAndAtLeastEight) {
  const auto v = harmony(Numeral::V);
  // A lone V reaches only 4.8 to each side, but its hit area is widened to 8, so 108 hits and
  // 108.1 misses.
  EXPECT_TRUE(hit(v, 100, 100, 20, 108, 108));
  EXPECT_FALSE(hit(v, 100, 100, 20, 108.1f, 100));
  EXPECT_FALSE(hit(v, 100, 100, 20, 100, 91.9f));
  // A harmony with a chip on the right is hit as far to the left as to the right.
  const auto chip = harmony(Numeral::V7, {}, VoiceBalance::Soprano);
  const auto b = layout_bounds(chip, 0, 0, 20);
  EXPECT_TRUE(hit(chip, 0, 0, 20, -b.max.x, 0));
  // The directly computed bounds must agree with those of the finished drawing, or hits would
  // stray from what is shown.
  EXPECT_EQ(b, tools::bounds(layout(chip, 0, 0, 20)));
}

TEST(HarmonyResolve, Track) {
  // One track is carried through all the steps, so earlier slots stay set. A figure slot out of
  // range only loses the figure, while a missing or invalid numeral leaves no harmony at all.
  piano::HarmonyDialTrack t;
  EXPECT_FALSE(resolve(t));
  t.numeral_slot = 3;
  EXPECT_EQ(resolve(t), (ResolvedHarmony{Numeral::IV, std::nullopt}));
  t.figure_slot = 3;
  EXPECT_EQ(resolve(t), (ResolvedHarmony{Numeral::IV, Figure::SixFive}));
  t.figure_slot = 7;
  EXPECT_EQ(resolve(t), (ResolvedHarmony{Numeral::IV, std::nullopt}));
  t.numeral_slot = 8;
  EXPECT_FALSE(resolve(t));
}

}  // namespace
}  // namespace shared::piano_interactive
