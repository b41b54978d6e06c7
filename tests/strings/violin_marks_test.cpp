/*
 * Checks three kinds of violin marks: fingerboard diagrams, harmonics and stamps. A diagram starts
 * from a preset or blank, tap_dot and toggle_bracket edit it in place, and sanitized repairs
 * values that came from elsewhere. Brackets depend on the dots, so an edit of the dots works them
 * out again and drops what was toggled by hand. Layout and hit testing both work from the same
 * record, and the tests tie the two together through shared sizes and bounds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shared/codec/codec.h"
#include "shared/safety.h"
#include "shared/violin/fingerboard.h"
#include "shared/violin/harmonic.h"
#include "shared/violin/stamp.h"

namespace vn = shared::violin;
using vn::FingerboardDot;
using vn::FingerboardPreset;
using vn::HalfStepBracket;
using Dots = std::vector<FingerboardDot>;
using Brackets = std::vector<HalfStepBracket>;

namespace {

// A diagram without dots or brackets. Its position window and scale are the defaults, which the
// layout test below sees as "1st Pos.".
vn::ViolinFingerboardData board() {
  vn::ViolinFingerboardData d;
  d.id = "fingerboard-1";
  return d;
}

TEST(FingerboardPresets, DotsBracketsAndTexts) {
  auto low1 = vn::from_preset("fingerboard-1", "Ana", 2, {0.1f, 0.2f}, FingerboardPreset::FirstLow1, {1, 2, 3, 4}, 7);
  // A dot is a row followed by a finger, where row 0 is the open string. The preset gives all four
  // strings the same dots.
  for (const auto& s : low1.string_dots) EXPECT_EQ(s, (Dots{{0, 0}, {1, 1}, {3, 2}, {5, 3}, {7, 4}}));
  // A bracket is a string followed by the upper of two neighbouring rows. Here it joins rows 0 and
  // 1, the only dots one row apart.
  EXPECT_EQ(low1.half_step_brackets, (Brackets{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  // The 7 passed as the scale is clamped to the largest scale, 1.5.
  EXPECT_EQ(low1.scale, 1.5f);
  auto third = vn::from_preset("f", "a", 0, {}, FingerboardPreset::Third, {}, 1);
  EXPECT_EQ(third.string_dots[0], (Dots{{2, 1}, {4, 2}, {5, 3}, {7, 4}}));
  EXPECT_EQ(third.position_window, 3);
  const std::pair<FingerboardPreset, uint8_t> lower[] = {{FingerboardPreset::FirstHigh2, 4}, {FingerboardPreset::FirstLow2, 2},
                                                        {FingerboardPreset::FirstHigh3, 6}, {FingerboardPreset::Fifth, 2}};
  // The brackets come from the dots alone, so each preset's half step is found without a table of
  // its own.
  for (auto [p, k] : lower) EXPECT_EQ(vn::auto_brackets(vn::string_dots(p))[3], (HalfStepBracket{3, k}));
  EXPECT_EQ(vn::label(FingerboardPreset::FirstHigh2), "1st Pos \u00B7 High 2");
  EXPECT_EQ(vn::chip_label(FingerboardPreset::FirstLow1), "1st Lo 1");

  // Changing the preset replaces the dots and the window, but the record keeps its identity and
  // colour.
  auto restyled = vn::with_preset(low1, FingerboardPreset::Fifth);
  EXPECT_EQ(restyled.id, low1.id);
  EXPECT_EQ(restyled.color, low1.color);
  EXPECT_EQ(restyled.position_window, 5);
}

TEST(FingerboardSanitize, DotsBracketsWindowScale) {
  auto d = board();
  // Of two dots in row 3 the first stays, and row 9 is past the last row and is dropped. In row 0
  // the finger becomes 0, and in row 2 a finger of 0 becomes 1. The result is sorted by row.
  d.string_dots[1] = {{3, 2}, {3, 4}, {9, 1}, {0, 3}, {2, 0}};
  d.string_dots[2] = {{4, 1}, {6, 2}};
  d.string_dots[3] = {{1, 9}, {2, 2}};
  // A bracket stays only if its string has dots in both of its rows. String 2 has rows 4 and 6 but
  // no 5, so {2, 4} goes. String 1 gets its row 2 from the repaired dots, so {1, 2} holds, once.
  // There is no string 5.
  d.half_step_brackets = {{2, 4}, {1, 2}, {1, 2}, {3, 1}, {5, 0}};
  d.position_window = 0;
  d.scale = NAN;
  auto s = vn::sanitized(d);
  EXPECT_EQ(s.string_dots[1], (Dots{{0, 0}, {2, 1}, {3, 2}}));
  EXPECT_EQ(s.string_dots[3], (Dots{{1, 4}, {2, 2}}));
  EXPECT_EQ(s.half_step_brackets, (Brackets{{1, 2}, {3, 1}}));
  EXPECT_EQ(s.position_window, 1);
  EXPECT_EQ(s.scale, 1.0f);
  d.position_window = 200;
  EXPECT_EQ(vn::sanitized(d).position_window, 12);
  // Many copies of one bracket still leave room for the others.
  d.half_step_brackets.assign(100, {1, 2});
  d.half_step_brackets.push_back({3, 1});
  EXPECT_EQ(vn::sanitized(d).half_step_brackets, (Brackets{{1, 2}, {3, 1}}));
}

TEST(FingerboardEditing, TapDot) {
  auto d = board();
  // The first dot on a string gets finger 1.
  vn::tap_dot(d, 0, 5);
  EXPECT_EQ(d.string_dots[0], (Dots{{5, 1}}));
  d.string_dots[0] = {{2, 1}, {3, 2}};
  // A new dot takes the finger after the one below it: row 3 has finger 2, so row 5 gets 3.
  vn::tap_dot(d, 0, 5);
  EXPECT_EQ(d.string_dots[0], (Dots{{2, 1}, {3, 2}, {5, 3}}));
  // Further taps on the same dot step through the fingers and wrap from 4 to 1. The cycle began at
  // 3, so the tap that would return to 3 removes the dot.
  for (uint8_t want : {4, 1, 2}) {
    vn::tap_dot(d, 0, 5);
    EXPECT_EQ(d.string_dots[0].back(), (FingerboardDot{5, want}));
  }
  vn::tap_dot(d, 0, 5);
  EXPECT_EQ(d.string_dots[0], (Dots{{2, 1}, {3, 2}}));

  // A row past the end is clamped to 7, whereas a string past the end changes nothing at all.
  vn::tap_dot(d, 2, 9);
  EXPECT_EQ(d.string_dots[2], (Dots{{7, 1}}));
  const auto before = d;
  vn::tap_dot(d, 4, 1);
  EXPECT_EQ(d, before);
  // An open string has finger 0 only, so the second tap removes the dot without a cycle.
  vn::tap_dot(d, 1, 0);
  EXPECT_EQ(d.string_dots[1], (Dots{{0, 0}}));
  vn::tap_dot(d, 1, 0);
  EXPECT_TRUE(d.string_dots[1].empty());
}

TEST(FingerboardEditing, ToggleBracket) {
  auto d = vn::from_preset("f", "a", 0, {}, FingerboardPreset::FirstLow2, {}, 1);
  // Rows 3 and 4 do not both have a dot, so there is nothing to join. The call returns false and
  // leaves the list alone.
  EXPECT_FALSE(vn::toggle_bracket(d, 0, 3));
  EXPECT_TRUE(vn::toggle_bracket(d, 0, 2));
  EXPECT_EQ(d.half_step_brackets, (Brackets{{1, 2}, {2, 2}, {3, 2}}));
  EXPECT_TRUE(vn::toggle_bracket(d, 0, 2));
  // The bracket returns to its place at the front and is not appended, so the list stays in string
  // order and records can be compared.
  EXPECT_EQ(d.half_step_brackets.front(), (HalfStepBracket{0, 2}));
  EXPECT_TRUE(vn::toggle_bracket(d, 3, 2));
  vn::tap_dot(d, 1, 7);  // any tap restores the automatic brackets
  vn::tap_dot(d, 1, 7);
  // The bracket removed from string 3 is back although the taps were on string 1, since the
  // brackets of all strings are worked out again.
  EXPECT_EQ(d.half_step_brackets, vn::auto_brackets(d.string_dots));
  EXPECT_EQ(d.half_step_brackets.size(), 4u);
}

TEST(FingerboardScale, CycleClampAndLabel) {
  // The next scale is the first step above the current one, so 1.1 goes to 1.2, and past the last
  // step it wraps to 0.6. NaN is above or below nothing and also ends at 0.6.
  const std::pair<float, float> next[] = {{0.6f, 0.8f}, {1.0f, 1.2f}, {1.5f, 0.6f}, {1.1f, 1.2f}, {0.1f, 0.6f}, {NAN, 0.6f}};
  for (auto [in, out] : next) EXPECT_EQ(vn::next_scale(in), out) << in;
  EXPECT_EQ(vn::clamp_scale(2.0f), 1.5f);
  // The label shows the clamped scale, the one the diagram is drawn with, and not the stored 2.0.
  EXPECT_EQ(vn::scale_label(2.0f), "150%");
  EXPECT_EQ(vn::scale_label(0.6f), "60%");
  EXPECT_EQ(vn::scale_label(NAN), "100%");
}

TEST(FingerboardGeometry, PlacementAndHit) {
  // The box is 51 by 78 at scale 1. In the corner it is pulled back until it fits, so its left
  // edge lies at 612 - 51 = 561 units.
  auto p = vn::placement_pos({1, 1}, 1, 612, 792);
  EXPECT_FLOAT_EQ(p.x, 1 - 51.0f / 612);
  EXPECT_FLOAT_EQ(p.y, 1 - 78.0f / 792);
  // On a page smaller than the box no position fits, and the result is 0 and not a negative
  // fraction.
  EXPECT_EQ(vn::placement_pos({0.5f, 0.5f}, 1, 40, 40), (vn::Point{0, 0}));

  auto d = board();
  d.pos = {0.1f, 0.1f};  // origin (10, 10) on a 100 x 100 page, box 51 x 78
  // The box spans 10 to 61 across and 10 to 88 down, and a hit may lie 2 units outside it at unit
  // 1, limits included. At unit 2 the margin reaches 65, and a NaN unit acts like 1.
  EXPECT_TRUE(vn::hit(d, 100, 100, {8, 8}, 1));
  EXPECT_FALSE(vn::hit(d, 100, 100, {7.9f, 50}, 1));
  EXPECT_TRUE(vn::hit(d, 100, 100, {63, 90}, 1));
  EXPECT_FALSE(vn::hit(d, 100, 100, {63, 90.1f}, 1));
  EXPECT_TRUE(vn::hit(d, 100, 100, {65, 50}, 2));
  EXPECT_TRUE(vn::hit(d, 100, 100, {63, 50}, NAN));
}

TEST(FingerboardGeometry, NearestCell) {
  // Running at two scales shows that the cell sizes and the offsets grow together.
  for (float s : {1.0f, 2.0f}) {
    const vn::Point o{10, 20};
    // The grid starts 19 units below the origin at scale 1. Strings are 12 units apart, starting
    // at 6, and rows are 7 high, so row 2 has its centre at 10.5 and the bracket of rows 1 and 2
    // lies at 7.
    const float top = o.y + 19 * s;
    const shared::tools::Point at_dot{o.x + 6 * s, top + 10 * s};
    const shared::tools::Point at_bracket{o.x + 9 * s, top + 7 * s};
    const shared::tools::Point between{o.x + 9 * s, top + 10.5f * s};
    EXPECT_EQ(vn::nearest_cell({o.x, o.y}, s, at_dot), (vn::FingerboardCell{vn::DotCell{0, 2}}));
    EXPECT_EQ(vn::nearest_cell({o.x, o.y}, s, at_bracket), (vn::FingerboardCell{vn::BracketCell{0, 1}}));
    // Level with row 2 the brackets above and below are both 3.5 away in height, while the dot is
    // only 3 to the left, so the dot wins.
    EXPECT_EQ(vn::nearest_cell({o.x, o.y}, s, between), (vn::FingerboardCell{vn::DotCell{0, 2}}));
    EXPECT_EQ(vn::nearest_cell({o.x, o.y}, s, {o.x + 45 * s, top - 4.5f * s}), (vn::FingerboardCell{vn::DotCell{3, 0}}));
    // Left of the box and below the seventh row, which ends at 49, there is no cell, even though
    // some cell would be nearest.
    EXPECT_EQ(vn::nearest_cell({o.x, o.y}, s, {o.x - 1, top}), std::nullopt);
    EXPECT_EQ(vn::nearest_cell({o.x, o.y}, s, {o.x + 6 * s, top + 50 * s}), std::nullopt);
  }
}

TEST(FingerboardLayout, BlankDiagramStillDrawsGrid) {
  auto d = board();
  // A bracket without dots does not stop a diagram from being blank, and layout leaves it out.
  d.half_step_brackets = {{0, 1}};
  EXPECT_TRUE(vn::is_blank(d));
  auto l = vn::layout_at(d, {0, 0}, 1);
  EXPECT_EQ(l.boxes.size(), 6u);
  EXPECT_EQ(l.polylines.size(), 5u);  // nut and four strings; the bracket is gone
  EXPECT_FLOAT_EQ(l.polylines[0].width, 2.4f);
  ASSERT_EQ(l.texts.size(), 5u);
  EXPECT_EQ(l.texts[0].text, "1st Pos.");
  EXPECT_EQ(l.texts[4].text, "E");
  EXPECT_EQ(l.texts[4].pos, (shared::tools::Point{42, 73}));
  EXPECT_TRUE(l.dots.empty());
}

TEST(FingerboardLayout, DotsRingsAndBrackets) {
  auto d = vn::from_preset("f", "a", 0, {}, FingerboardPreset::FirstLow1, {}, 1);
  d.position_window = 11;
  auto l = vn::layout_at(d, {0, 0}, 2);
  // Eleven takes "th", so the suffix cannot be chosen from the last digit alone.
  EXPECT_EQ(l.texts[0].text, "11th Pos.");
  // The top line is thinner than the 2.4 above despite the doubled scale, because the window no
  // longer starts at the nut.
  EXPECT_FLOAT_EQ(l.polylines[0].width, 1.6f);
  // 5 + 4 x 5 rings + 4 brackets.
  ASSERT_EQ(l.polylines.size(), 29u);
  // Rings follow the nut and the four strings, so the first is at index 5. The twenty rings end at
  // index 24 and brackets begin at 25.
  const auto& open_ring = l.polylines[5].points;
  ASSERT_EQ(open_ring.size(), 21u);
  EXPECT_FLOAT_EQ(open_ring[0].x, 12 + 5.2f);
  EXPECT_FLOAT_EQ(open_ring[0].y, 38 - 9);
  // The open dot has a ring but no number, so the first text after the title belongs to finger 1.
  EXPECT_EQ(l.texts[1].text, "1");
  EXPECT_EQ(l.texts[1].pos, (shared::tools::Point{12, 38 + 7}));
  const auto& bracket = l.polylines[25].points;
  ASSERT_EQ(bracket.size(), 4u);
  EXPECT_FLOAT_EQ(bracket[1].x, 12 + 14.4f);
  EXPECT_FLOAT_EQ(bracket[1].y, 29);
  EXPECT_FLOAT_EQ(bracket[2].y, 45);
  // The layout being reused still holds another diagram. The result is equal only if every list is
  // emptied before it is filled.
  shared::tools::GuideLayout reused = vn::layout_at(board(), {0, 0}, 1);
  vn::layout_at_into(reused, d, {0, 0}, 2);
  EXPECT_EQ(reused, l);
}

TEST(HarmonicPitch, NamesAndSteps) {
  const std::pair<int, const char*> names[] = {{55, "G3"}, {60, "C4"}, {69, "A4"}, {127, "G9"}, {0, "C-1"}, {61, "C\u266F4"}};
  // Octaves change at C and 60 is C4, so pitch 0 falls in octave -1.
  for (auto [p, n] : names) EXPECT_EQ(vn::pitch::name(static_cast<vn::Pitch>(p)), n);
  EXPECT_EQ(vn::pitch::stepped(96, 1), 96);
  EXPECT_EQ(vn::pitch::stepped(55, -1), 55);
  // The sum is clamped to 55 to 96. A large step must not wrap round in a small pitch type and
  // land on a valid note.
  EXPECT_EQ(vn::pitch::stepped(60, -1000), 55);
  EXPECT_EQ(vn::from_open_pitch(62), vn::ViolinString::D);
  EXPECT_EQ(vn::from_open_pitch(63), std::nullopt);
  EXPECT_EQ(vn::next(vn::TouchInterval::MajorThird), vn::TouchInterval::Octave);
  EXPECT_EQ(vn::next(vn::ViolinString::E), vn::ViolinString::G);
}

TEST(HarmonicStyleRules, FromStyleWithStyleAndStyleOf) {
  vn::HarmonicStyle natural_e;
  natural_e.string = vn::ViolinString::E;
  natural_e.stopped_pitch = 40;
  // A natural harmonic takes the pitch of its open string, 76 for E, and ignores the stopped pitch
  // in the style. An artificial one uses that pitch, clamped.
  EXPECT_EQ(vn::from_style("h", "a", 0, natural_e, {}, {}).stopped_pitch, 76);
  vn::HarmonicStyle art;
  art.harmonic_type = vn::HarmonicType::Artificial;
  art.stopped_pitch = 40;
  EXPECT_EQ(vn::from_style("h", "a", 0, art, {}, {}).stopped_pitch, 55);
  art.stopped_pitch = 120;
  EXPECT_EQ(vn::from_style("h", "a", 0, art, {}, {}).stopped_pitch, 96);

  vn::HarmonicStyle fallback;
  fallback.string = vn::ViolinString::G;
  fallback.stopped_pitch = 80;
  vn::ViolinHarmonicData nat;
  // No open string has pitch 63, so the string comes from the fallback. With 69 it is read from
  // the record, but the stopped pitch still comes from the fallback, as a natural harmonic has
  // none of its own.
  nat.stopped_pitch = 63;
  EXPECT_EQ(vn::style_of(nat, fallback).string, vn::ViolinString::G);
  nat.stopped_pitch = 69;
  EXPECT_EQ(vn::style_of(nat, fallback).string, vn::ViolinString::A);
  EXPECT_EQ(vn::style_of(nat, fallback).stopped_pitch, 80);
  vn::ViolinHarmonicData a;
  a.harmonic_type = vn::HarmonicType::Artificial;
  EXPECT_EQ(vn::style_of(a, fallback).stopped_pitch, 80);
  a.stopped_pitch = 30;
  EXPECT_EQ(vn::style_of(a, fallback).stopped_pitch, 55);
  EXPECT_EQ(vn::style_of(a, fallback).string, vn::ViolinString::G);

  vn::ViolinHarmonicData absent;
  absent.id = "h";
  // The record has no pitch to start from, so it gets that of the default style's open string, A.
  EXPECT_EQ(vn::with_style(absent, vn::HarmonicStyle{}).stopped_pitch, 69);
}

TEST(HarmonicLabel, SoundingPitch) {
  vn::ViolinHarmonicData r = vn::from_style("h", "a", 0, vn::HarmonicStyle{}, {}, {});
  // The open A is 69 and A6 is 93, so the harmonic sounds 24 semitones higher.
  EXPECT_EQ(vn::sounding_label(r), "(A6)");
  struct Case {
    vn::HarmonicType type;
    std::optional<vn::Pitch> stopped;
    vn::TouchInterval interval;
    bool show;
    std::optional<std::string> label;
  };
  using T = vn::TouchInterval;
  // An octave adds 12, so 60 gives 72, C5. A major third adds 28, so 96 gives 124, E9. From 250
  // the sum is held at 127, G9, the highest MIDI pitch.
  const Case cases[] = {
      {vn::HarmonicType::Artificial, 60, T::Octave, true, "(C5)"},
      {vn::HarmonicType::Artificial, 96, T::MajorThird, true, "(E9)"},
      {vn::HarmonicType::Artificial, 250, T::MajorThird, true, "(G9)"},
      {vn::HarmonicType::Artificial, 60, T::Octave, false, std::nullopt},
      {vn::HarmonicType::Natural, std::nullopt, T::Octave, true, std::nullopt},
  };
  for (const auto& c : cases) {
    r.harmonic_type = c.type;
    r.stopped_pitch = c.stopped;
    r.touch_interval = c.interval;
    r.show_sounding_pitch = c.show;
    EXPECT_EQ(vn::sounding_label(r), c.label);
    // Layout has to follow the label: when there is none, it adds no empty text that would widen
    // the bounds.
    EXPECT_EQ(vn::layout_at(r, 0, 0, 1).texts.size(), c.label ? 1u : 0u);
  }
}

TEST(HarmonicLayout, DiamondDotAndLabel) {
  vn::ViolinHarmonicData r;
  r.show_sounding_pitch = false;
  auto l = vn::layout_at(r, 100, 200, 1);
  ASSERT_EQ(l.polylines.size(), 1u);
  EXPECT_TRUE(l.dots.empty());
  // The diamond is 4.2 wide and 3.6 high on each side of its centre, and it repeats its first
  // point to close the outline.
  const std::vector<shared::tools::Point> want = {{95.8f, 200}, {100, 196.4f}, {104.2f, 200}, {100, 203.6f}, {95.8f, 200}};
  EXPECT_EQ(l.polylines[0].points, want);
  EXPECT_EQ(l.polylines[0].width, 1);

  r.harmonic_type = vn::HarmonicType::Artificial;
  r.touch_interval = vn::TouchInterval::Fourth;
  r.stopped_pitch = 60;
  r.show_sounding_pitch = true;
  auto a = vn::layout_at(r, 100, 200, 1);
  ASSERT_EQ(a.dots.size(), 1u);
  EXPECT_EQ(a.dots[0], (shared::tools::GuideDot{{100, 200}, 3.25f}));
  // The dot takes the position itself and the diamond moves 9.75 above it. A natural harmonic has
  // no dot, so its diamond stays at the position.
  EXPECT_FLOAT_EQ(a.polylines[0].points[0].y, 190.25f);
  ASSERT_EQ(a.texts.size(), 1u);
  EXPECT_FLOAT_EQ(a.texts[0].pos.y, 180.15f);
  EXPECT_EQ(a.texts[0].size, 7);
  // The bounds have to match those of the full layout exactly, also at a fractional scale, or hit
  // testing would drift from what is drawn.
  EXPECT_EQ(vn::layout_bounds(r, 100, 200, 1), shared::tools::bounds(a));
  EXPECT_EQ(vn::layout_bounds(r, 10, 20, 2.5f), shared::tools::bounds(vn::layout_at(r, 10, 20, 2.5f)));
}

TEST(HarmonicHit, Tolerance) {
  vn::ViolinHarmonicData r;
  r.pos = {0.5f, 0.5f};
  r.show_sounding_pitch = false;
  // Natural diamond at (50, 50) on a 100 x 100 page: bounds x 45.3 .. 54.7.
  EXPECT_TRUE(vn::hit(r, 100, 100, 54.7f + 5, 50, 1));
  // The margin is 6 at unit 1 and 3 at unit 0.5, measured from the bounds, which include half the
  // line width: 4.2 + 0.5 = 4.7.
  EXPECT_FALSE(vn::hit(r, 100, 100, 54.7f + 7, 50, 1));
  EXPECT_TRUE(vn::hit(r, 100, 100, 54.7f + 2.9f, 50, 0.5f));
  EXPECT_FALSE(vn::hit(r, 100, 100, 54.7f + 3.1f, 50, 0.5f));
  EXPECT_FALSE(vn::hit(r, 100, 100, NAN, 50, 1));
}

TEST(ViolinStampTable, HalfRatiosFollowTheRule) {
  // These are half the width and half the height for a stamp of size 1. The word stamps share the
  // height of 0.275, and their widths are multiples of 0.165, such as 8 x 0.165 = 1.32 for
  // Ricochet.
  const std::pair<vn::ViolinSymbol, std::pair<float, float>> want[] = {
      {vn::ViolinSymbol::DownBow, {0.32f, 0.3f}},     {vn::ViolinSymbol::UpBow, {0.26f, 0.32f}},
      {vn::ViolinSymbol::Retake, {0.3f, 0.5f}},       {vn::ViolinSymbol::Frog, {0.54f, 0.3f}},
      {vn::ViolinSymbol::HalfPosition, {0.99f, 0.275f}}, {vn::ViolinSymbol::Pos3, {0.84f, 0.35f}},
      {vn::ViolinSymbol::StringII, {0.5f, 0.5f}},     {vn::ViolinSymbol::SulG, {0.825f, 0.275f}},
      {vn::ViolinSymbol::SnapPizz, {0.26f, 0.4f}},    {vn::ViolinSymbol::ColLegno, {1.485f, 0.275f}},
      {vn::ViolinSymbol::Ricochet, {1.32f, 0.275f}},  {vn::ViolinSymbol::SenzaSord, {1.815f, 0.275f}},
  };
  for (auto [sym, r] : want) {
    auto h = vn::half_ratio(sym);
    EXPECT_FLOAT_EQ(h.x, r.first) << static_cast<int>(sym);
    EXPECT_FLOAT_EQ(h.y, r.second) << static_cast<int>(sym);
  }
  EXPECT_EQ(vn::text(vn::ViolinSymbol::Retake), "\U0001D112");
  EXPECT_EQ(vn::text(vn::ViolinSymbol::Pos1), "I\u00AA");
  // A symbol drawn from marks has no text, so callers must be ready for an empty result.
  EXPECT_EQ(vn::text(vn::ViolinSymbol::DownBow), std::nullopt);
  EXPECT_EQ(vn::ascii_fallback(vn::ViolinSymbol::HalfPosition), "1/2 Pos.");
  EXPECT_EQ(vn::marks(vn::ViolinSymbol::SnapPizz).size(), 2u);
}

TEST(ViolinStampTable, Families) {
  size_t total = 0;
  for (auto f : {vn::ViolinStampFamily::Bow, vn::ViolinStampFamily::Position, vn::ViolinStampFamily::String,
                 vn::ViolinStampFamily::Articulation}) {
    // A symbol listed under two families fails here, since family gives just one answer. The total
    // then shows when a symbol was left out of the lists.
    for (auto s : vn::symbols(f)) EXPECT_EQ(vn::family(s), f);
    total += vn::symbols(f).size();
  }
  EXPECT_EQ(total, 27u);
  EXPECT_EQ(vn::default_symbol(vn::ViolinStampFamily::Position), vn::ViolinSymbol::HalfPosition);
  EXPECT_EQ(vn::default_symbol(vn::ViolinStampFamily::Articulation), vn::ViolinSymbol::LeftHandPizz);
}

TEST(ViolinStampHit, MinimumBoxAndLargeStamps) {
  // At size 10 the symbol is only 3.2 to each side, so the least box of 8 applies, corners
  // included.
  EXPECT_TRUE(vn::hit(vn::ViolinSymbol::DownBow, {0, 0}, 10, {8, -8}));
  EXPECT_FALSE(vn::hit(vn::ViolinSymbol::DownBow, {0, 0}, 10, {8.1f, 0}));
  // A large stamp uses its own box: 1.815 x 50 = 90.75 across and 0.275 x 50 = 13.75 down.
  EXPECT_TRUE(vn::hit(vn::ViolinSymbol::SenzaSord, {0, 0}, 50, {90.75f, 13.75f}));
  EXPECT_FALSE(vn::hit(vn::ViolinSymbol::SenzaSord, {0, 0}, 50, {90.9f, 0}));
  EXPECT_FALSE(vn::hit(vn::ViolinSymbol::SenzaSord, {0, 0}, 50, {0, 13.9f}));
  EXPECT_TRUE(vn::hit(vn::ViolinSymbol::SenzaSord, {0, 0}, NAN, {7, 7}));
}

TEST(ViolinStampRecord, SymbolChangesAndJsonDefaults) {
  auto s = vn::make_stamp("violin-1", "a", 0, {0.5f, 0.5f}, vn::ViolinSymbol::SulG, {1, 2, 3, 255}, 20);
  EXPECT_EQ(vn::with_symbol(s, vn::ViolinSymbol::StringIII)->symbol, vn::ViolinSymbol::StringIII);
  // A symbol can change only within its family. From String to Position there is no result, and
  // the stamp passed in stays as it was.
  EXPECT_EQ(vn::with_symbol(s, vn::ViolinSymbol::Pos3), std::nullopt);
  s.symbol = vn::ViolinSymbol::Retake;
  // Only symbols with an opposite can be flipped, and Retake has none.
  EXPECT_EQ(vn::flipped(s), std::nullopt);
  s.symbol = vn::ViolinSymbol::DownBow;
  EXPECT_EQ(vn::flipped(s)->symbol, vn::ViolinSymbol::UpBow);
  // Colour and size are left out on purpose. They decode to opaque black and 20, so such a record
  // still loads.
  auto j = shared::codec::json_decode<vn::ViolinStampData>(
      R"({"id":"violin-1","author":"a","page_index":0,"pos":{"x":0.5,"y":0.5},"symbol":"Tip"})");
  ASSERT_TRUE(j) << j.error();
  EXPECT_EQ(j->color, (shared::model::Color{0, 0, 0, 255}));
  EXPECT_EQ(j->size, 20);
}

}  // namespace
