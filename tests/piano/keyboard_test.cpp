/*
 * Checks the keyboard diagram: cleaning up a record, building presets, editing keys, stepping the
 * scale, placing, hit testing and drawing. A diagram holds pairs of key and finger, keys being
 * counted in semitones from the leftmost C. The geometry tests share one set of measures at scale
 * 1: a margin of 2 at the left and 8 at the top, white keys 7 wide and 30 high, black keys 18
 * high. A change to any of these shifts the expected numbers in several tests at once.
 */
#include "shared/piano/keyboard.h"

#include <gtest/gtest.h>

#include <limits>

namespace shared::piano_keyboard {
namespace {

using Dots = std::vector<KeyDot>;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The keys go in as given, unsorted, repeated or out of range, so that tests can feed records
// which break the rules.
PianoKeyboardData diagram(uint8_t octaves, Dots keys, float scale = 1) {
  PianoKeyboardData d;
  d.id = "keyboard-x";
  d.octaves = octaves;
  d.keys = std::move(keys);
  d.scale = scale;
  return d;
}

TEST(KeyboardSanitized, Cases) {
  // Two octaves span keys 0 to 24, the top C included, and three reach 36; keys beyond are
  // dropped. Of two dots on one key the first wins, here {5, 0}, whose finger is then raised to 1.
  // Fingers are held to 1 to 5, octaves to 2 or 3, and finite scales to 0.5 to 1.5, while a
  // non-finite scale becomes 1.
  struct Case {
    uint8_t octaves;
    Dots in;
    float scale;
    uint8_t want_oct;
    Dots want;
    float want_scale;
  } cases[] = {
      {2, {{30, 2}, {5, 0}, {5, 3}, {40, 1}}, 1, 2, {{5, 1}}, 1},
      {3, {{30, 2}, {5, 0}, {5, 3}, {40, 1}}, 1, 3, {{5, 1}, {30, 2}}, 1},
      {2, {{7, 9}}, 1, 2, {{7, 5}}, 1},
      {0, {}, kNaN, 2, {}, 1},
      {7, {}, kInf, 3, {}, 1},
      {2, {}, 2.0f, 2, {}, 1.5f},
      {2, {}, 0.1f, 2, {}, 0.5f},
      {2, {{12, 1}, {0, 2}, {24, 3}}, 1, 2, {{0, 2}, {12, 1}, {24, 3}}, 1},
  };
  for (const auto& c : cases) {
    auto s = sanitized(diagram(c.octaves, c.in, c.scale));
    EXPECT_EQ(s.octaves, c.want_oct);
    EXPECT_EQ(s.keys, c.want);
    EXPECT_EQ(s.scale, c.want_scale);
    EXPECT_EQ(s.id, "keyboard-x");
  }
}

TEST(KeyboardPresets, Dots) {
  // Inversions lift the lowest note by an octave: 0, 4, 7 becomes 4, 7, 12 and then 7, 12, 16. The
  // left hand counts its fingers down from 5, and its middle note takes finger 3 in the first
  // inversion but 2 in the second.
  auto d = from_preset("k", "a", 0, KeyboardPreset::Triad1st, 2, {0, 0}, 1, KeyLabels::Fingers, KeyboardHand::Left, {});
  EXPECT_EQ(d.keys, (Dots{{4, 5}, {7, 3}, {12, 1}}));
  EXPECT_EQ(dots(KeyboardPreset::FiveFinger, KeyboardHand::Right), (Dots{{0, 1}, {2, 2}, {4, 3}, {5, 4}, {7, 5}}));
  EXPECT_EQ(dots(KeyboardPreset::Triad2nd, KeyboardHand::Left), (Dots{{7, 5}, {12, 2}, {16, 1}}));
  EXPECT_EQ(dots(KeyboardPreset::Octave, KeyboardHand::Right), (Dots{{0, 1}, {12, 5}}));
  EXPECT_EQ(chip_label(KeyboardPreset::Octave), "8ve");
  EXPECT_EQ(label(KeyboardPreset::Triad1st), "1st inv.");
  EXPECT_EQ(chip_label(KeyLabels::Fingers), "1\xE2\x80\x93" "5");
  EXPECT_EQ(chip_label(KeyboardHand::Left), "LH");
}

TEST(KeyboardEdits, TapTransposeOctaves) {
  auto d = diagram(2, {});
  // Key 24 is the last key of two octaves; the tap on 25 must change nothing.
  tap_key(d, 24);
  EXPECT_EQ(d.keys, (Dots{{24, 1}}));
  tap_key(d, 25);
  EXPECT_EQ(d.keys, (Dots{{24, 1}}));

  d = diagram(2, {});
  // Repeated taps walk one key through fingers 1 to 5, and the sixth tap removes the dot.
  for (uint8_t f = 1; f <= 5; ++f) {
    tap_key(d, 7);
    EXPECT_EQ(d.keys, (Dots{{7, f}}));
  }
  tap_key(d, 7);
  EXPECT_TRUE(d.keys.empty());

  d = diagram(2, {{4, 2}});
  // A new dot is inserted in key order, not appended.
  tap_key(d, 0);
  EXPECT_EQ(d.keys, (Dots{{0, 1}, {4, 2}}));

  d = diagram(2, {{0, 1}, {4, 2}});
  // Key 0 falls off the left edge and is dropped rather than wrapped, so transposing back up does
  // not restore it.
  transpose(d, -1);
  EXPECT_EQ(d.keys, (Dots{{3, 2}}));
  transpose(d, 1);
  EXPECT_EQ(d.keys, (Dots{{4, 2}}));
  d = diagram(3, {{36, 1}});
  transpose(d, 1);
  EXPECT_TRUE(d.keys.empty());

  d = diagram(3, {{30, 1}, {3, 2}});
  set_octaves(d, 2);
  EXPECT_EQ(d.keys, (Dots{{3, 2}}));
  set_octaves(d, 9);
  EXPECT_EQ(d.octaves, 3);

  d.labels = KeyLabels::Pitches;
  // Key 13 is one semitone into the second octave, hence C sharp. The finger argument matters only
  // with finger labels.
  EXPECT_EQ(dot_label(d, 13, 1), "C\xE2\x99\xAF");
  d.labels = KeyLabels::Fingers;
  EXPECT_EQ(dot_label(d, 13, 4), "4");
}

TEST(KeyboardScale, StepsAndLabels) {
  // The scale steps to the next larger preset and wraps from 1.5 to 0.6. A value just under a
  // preset counts as having reached it, so 0.9995 goes to 1.2. A value of 3.0 is treated as 1.5.
  // NaN is labelled 100% yet steps to 0.6, not to the 1.2 that follows 1.0.
  struct Case {
    float s, next;
    std::string label;
  } cases[] = {
      {1.0f, 1.2f, "100%"}, {1.5f, 0.6f, "150%"}, {0.5f, 0.6f, "50%"}, {0.7f, 0.8f, "70%"},
      {0.9995f, 1.2f, "100%"}, {0.6f, 0.8f, "60%"}, {3.0f, 0.6f, "150%"}, {kNaN, 0.6f, "100%"},
      {0.605f, 0.8f, "61%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_scale(c.s), c.next) << c.s;
    EXPECT_EQ(scale_label(c.s), c.label) << c.s;
  }
  EXPECT_EQ(next_octaves(2), 3);
  EXPECT_EQ(next_octaves(3), 2);
  // An invalid 0 counts as two octaves first and therefore steps to 3.
  EXPECT_EQ(next_octaves(0), 3);
  // The multiplier brings the box to a width of 320: 320 / 109 for two octaves, 320 / 158 for
  // three.
  EXPECT_NEAR(editor_multiplier(2), 2.9357798f, 1e-6);
  EXPECT_NEAR(editor_multiplier(3), 2.0253165f, 1e-6);
  EXPECT_EQ(box_size(3, 2), std::make_pair(316.0f, 92.0f));
}

TEST(KeyboardPlacement, StaysOnPage) {
  auto p = placement_pos(2, 0.95f, 0.98f, 1, 612, 792);
  // The box must fit whole: x is held to 1 - 109 / 612 = 0.8219 and y to 1 - 46 / 792 = 0.9419. A
  // page narrower than the box, or a NaN position or size, gives 0.
  EXPECT_NEAR(p.x, 0.8218954f, 1e-6);
  EXPECT_NEAR(p.y, 0.9419192f, 1e-6);
  EXPECT_EQ(placement_pos(2, 0.95f, 0.5f, 1, 100, 792).x, 0.0f);
  EXPECT_EQ(placement_pos(2, kNaN, -3, 1, 612, 792), (model::PagePoint{0, 0}));
  EXPECT_EQ(placement_pos(2, 0.3f, 0.3f, 1, kNaN, kNaN), (model::PagePoint{0, 0}));
}

TEST(KeyboardHit, Margins) {
  auto d = diagram(2, {});
  d.pos = {0.5f, 0.5f};  // origin (50, 50) on a 100 by 100 page, box 109 by 46
  // The box runs to (159, 96). The margin around it is twice the tolerance but never under 2:
  // tolerance 3 accepts 44 and 165, while 0, -1 and NaN all leave 2.
  struct Case {
    float px, py, tol;
    bool want;
  } cases[] = {
      {48, 50, 0, true},     {47.9f, 50, 0, false}, {48, 50, kNaN, true}, {47.9f, 50, kNaN, false},
      {44, 50, 3, true},     {43.9f, 50, 3, false}, {165, 102, 3, true},  {100, 100, 2, true},  {100, 100.1f, 2, false},
      {100, 98, -1, true},   {161.1f, 60, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(hit(d, 100, 100, c.px, c.py, c.tol), c.want) << c.px << "," << c.py;
}

TEST(KeyboardNearestKey, Cases) {
  // White key columns start at x 2 and are 7 wide, so 9 is the C-D boundary and 23 the E-F one.
  // Black keys cover y 8 to 26, and the bed ends at 38; its outer edges still belong to it.
  struct Case {
    uint8_t octaves;
    float px, py;
    std::optional<uint8_t> want;
  } cases[] = {
      {2, 9, 13, 1},       // C-D boundary in the black zone: C sharp
      {2, 9, 28, 2},       // below the black keys: D
      {2, 107, 20, 24},    // right edge of the key bed: the top C
      {2, 9, 7, {}},       // above the key bed
      {2, 1.9f, 20, {}},   // left of it
      {2, 2, 38, 0},       // bottom-left corner belongs to it
      {3, 156, 38, 36},
      {2, 23, 10, 5},      // on the E-F boundary: no black key there, the right column wins
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_key(c.octaves, 0, 0, 1, c.px, c.py), c.want) << c.px << "," << c.py;
}

TEST(KeyboardLayout, Counts) {
  // Fifteen white keys give one outline and 14 inner boundaries, 15 polylines in all; the ten
  // black keys are boxes. A dot on a black key adds one more box behind it. In the last case the
  // second 7 and the 99 vanish, leaving G and the black key 3.
  struct Case {
    uint8_t octaves;
    Dots keys;
    size_t boxes, polylines, dots, texts;
  } cases[] = {
      {2, {}, 10, 15, 0, 0},
      {3, {}, 15, 22, 0, 0},
      {2, {{1, 2}}, 11, 15, 1, 1},
      {2, {{0, 2}}, 10, 15, 1, 1},
      {2, {{7, 1}, {3, 2}, {7, 4}, {99, 1}}, 11, 15, 2, 2},  // drawn sanitised
  };
  for (const auto& c : cases) {
    auto l = layout_at(diagram(c.octaves, c.keys), 0, 0, 1);
    EXPECT_EQ(l.boxes.size(), c.boxes);
    EXPECT_EQ(l.polylines.size(), c.polylines);
    EXPECT_EQ(l.dots.size(), c.dots);
    EXPECT_EQ(l.texts.size(), c.texts);
  }
}

TEST(KeyboardLayout, Geometry) {
  auto d = diagram(2, {{1, 2}, {0, 3}});
  d.labels = KeyLabels::Fingers;
  auto l = layout_at(d, 10, 20, 2);
  // Outline from (x0, y0) = (14, 36) to right = 14 + 7 * 15 * 2, bottom 36 + 60.
  EXPECT_EQ(l.polylines[0].points.front(), (tools::Point{14, 36}));
  EXPECT_EQ(l.polylines[0].points[2], (tools::Point{224, 96}));
  EXPECT_NEAR(l.polylines[0].width, 1.2f, 1e-6);
  // The first boundary (C|D) starts below the black keys, the third (E|F) at the top.
  EXPECT_EQ(l.polylines[1].points[0].y, 72);
  EXPECT_EQ(l.polylines[3].points[0].y, 36);
  // First black key: centred on x0 + 7 * 2.
  EXPECT_EQ(l.boxes[0].rect.min, (tools::Point{28 - 4.4f, 36}));
  EXPECT_EQ(l.boxes[0].rect.max.y, 72);
  // The white square of the black-key dot comes after the ten black keys.
  EXPECT_EQ(l.boxes[10].color, (model::Color{255, 255, 255, 255}));
  // Dots in key order: key 0 white, key 1 black.
  EXPECT_EQ(l.dots[0].center, (tools::Point{21, 86}));
  EXPECT_NEAR(l.dots[0].radius, 4.4f, 1e-6);
  EXPECT_EQ(l.dots[1].center, (tools::Point{28, 64}));
  EXPECT_EQ(l.texts[0].text, "3");
  // Finger numbers stand outside the key bed: for a white key 8 below its bottom at 96, for a
  // black key 8 above its top at 36.
  EXPECT_EQ(l.texts[0].pos, (tools::Point{21, 104}));
  EXPECT_EQ(l.texts[1].pos, (tools::Point{28, 28}));
  EXPECT_EQ(l.texts[1].size, 11);
  // layout() places the box at pos on the page with the clamped scale.
  d.pos = {0.5f, 0.25f};
  // Far above the limit on purpose, so that the drawing has to use 1.5.
  d.scale = 9;
  EXPECT_EQ(layout(d, 200, 400), layout_at(d, 100, 100, 1.5f));
}

TEST(KeyboardLayout, ReusesStorage) {
  auto d = diagram(3, {{1, 2}, {4, 3}});
  tools::GuideLayout l;
  layout_into(d, 612, 792, l);
  const auto* first_points = l.polylines[0].points.data();
  layout_into(d, 612, 792, l);
  // The same buffer must serve both passes; comparing with a fresh layout then shows that nothing
  // from the first pass lingers.
  EXPECT_EQ(l.polylines[0].points.data(), first_points);
  EXPECT_EQ(l, layout(d, 612, 792));
}

}  // namespace
}  // namespace shared::piano_keyboard
