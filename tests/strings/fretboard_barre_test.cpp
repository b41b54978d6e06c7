/*
 * Checks the calculations behind fretboard diagrams and barre labels. The fretboard tests cover
 * limits, tunings and the geometry that places a grid below its badge and beside its position
 * label, then maps a point back to a string and a row. The barre tests normalise, compose and
 * parse labels, read a fret from a drag vector and reset the dial's state. Display functions limit
 * or replace odd input, while parsing refuses it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client/model/barre_label.h"
#include "shared/fretboard/geometry.h"

namespace fb = shared::fretboard;
namespace bl = client::barre_label;

namespace {

// An empty list stands for standard tuning.
const std::vector<std::string> kStandard;
// Tunings list string 1 first, while the badge runs from string 6 to string 1, so this one shows
// as "D A D G B E".
const std::vector<std::string> kDropD = {"E", "B", "G", "D", "A", "D"};

TEST(FretboardLimits, FretsAndStartingFret) {
  // Diagrams have four or five frets, and the starting fret is kept between 1 and 19.
  for (auto [in, out] : std::vector<std::pair<int, int>>{{0, 4}, {3, 4}, {4, 4}, {5, 5}, {6, 5}, {255, 5}})
    EXPECT_EQ(fb::clamp_frets(in), out) << in;
  for (auto [in, out] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {7, 7}, {19, 19}, {25, 19}})
    EXPECT_EQ(fb::clamp_starting_fret(in), out) << in;
}

TEST(FretboardLabels, PositionNumerals) {
  // Positions 0 and 1 have no label, as the diagram then starts at the nut. Higher numbers stop at
  // XIX, the largest starting fret.
  EXPECT_EQ(fb::position_label(0), std::nullopt);
  EXPECT_EQ(fb::position_label(1), std::nullopt);
  EXPECT_EQ(fb::position_label(2), "II");
  EXPECT_EQ(fb::position_label(5), "V");
  EXPECT_EQ(fb::position_label(18), "XVIII");
  EXPECT_EQ(fb::position_label(30), "XIX");
}

TEST(FretboardTunings, NamesAndBadges) {
  EXPECT_TRUE(fb::is_standard(kStandard));
  EXPECT_EQ(fb::preset_name(kStandard), "Standard");
  EXPECT_EQ(fb::tuning_badge(kStandard), std::nullopt);
  EXPECT_EQ(fb::grid_origin(1, kStandard, 100), (fb::Point{0, 19}));

  EXPECT_EQ(fb::preset_name(kDropD), "Drop D");
  EXPECT_EQ(fb::tuning_badge(kDropD), "D A D G B E");
  auto c_tuning = kDropD;
  c_tuning[5] = "C";
  // A tuning that matches no preset has no name but still gets a badge.
  EXPECT_EQ(fb::preset_name(c_tuning), std::nullopt);
  EXPECT_EQ(fb::tuning_badge(c_tuning), "C A D G B E");

  const std::vector<std::string> five = {"E", "B", "G", "D", "A"};
  // A list without exactly six strings is treated as standard.
  EXPECT_EQ(fb::tuning_badge(five), std::nullopt);
  EXPECT_EQ(fb::preset_name(five), "Standard");

  EXPECT_EQ(fb::tuning_badge(fb::preset_tuning(2)), "E A D F\u266F B E");
  EXPECT_EQ(fb::preset_name(fb::preset_tuning(3)), "Double Drop D");
  for (size_t row = 0; row < fb::kTuningPresetCount; ++row)
    EXPECT_EQ(fb::preset_name(fb::preset_tuning(row)), fb::preset_row_name(row));
}

TEST(FretboardGeometry, BoxWithLabelAndBadge) {
  // At size 100 the label shifts the grid 34 to the right and the badge shifts it 17 down: (0, 19)
  // becomes (34, 36).
  EXPECT_EQ(fb::grid_origin(3, kDropD, 100), (fb::Point{34, 36}));
  EXPECT_EQ(fb::diagram_box(5, 3, kDropD, 100), (fb::BoxSize{134, 176}));
  // One fret is 28 high at this size, so four frets instead of five give 176 - 28 = 148.
  EXPECT_EQ(fb::diagram_box(4, 3, kDropD, 100), (fb::BoxSize{134, 148}));
  EXPECT_FLOAT_EQ(fb::string_x(6, 100), 0);
  EXPECT_FLOAT_EQ(fb::string_x(1, 100), 100);
  EXPECT_FLOAT_EQ(fb::string_x(0, 100), 100);  // 0 counts as string 1
  EXPECT_FLOAT_EQ(fb::dot_y(1, 100), 42);
  EXPECT_TRUE(fb::draws_nut(1));
  EXPECT_FALSE(fb::draws_nut(2));
  EXPECT_FLOAT_EQ(fb::editor_size(10), 190);
  EXPECT_FLOAT_EQ(fb::editor_size(60), 240);
  // Box (100, 131) at s = 100 grown by 2 units.
  EXPECT_TRUE(fb::diagram_hit(4, 1, kStandard, {102, 133}, {0, 0}, 100));
  // The right edge with its margin is at 102, so 102.5 misses, while the corner (102, 133) still
  // counts.
  EXPECT_FALSE(fb::diagram_hit(4, 1, kStandard, {102.5f, 0}, {0, 0}, 100));
}

TEST(FretboardGeometry, NearestCellAtSize100) {
  struct Case {
    fb::Point p;
    std::optional<fb::Cell> want;
  };
  // Strings are 20 apart and rows 28 high from y = 19. The point (100, 117) gives column 5, so
  // string 1, and (117 - 19) / 28 = 3.5, so row 3. Columns round to the nearest, rows round down.
  // Just half a column beyond the edge is accepted: -10 hits and -12 does not.
  const Case cases[] = {
      {{0, 19}, fb::Cell{6, 0}},           {{100, 117}, fb::Cell{1, 3}},
      {{50, 10}, fb::Cell{3, fb::kMarkerRow}},  // c = 2.5 rounds up
      {{50, -1}, std::nullopt},            {{-10, 30}, fb::Cell{6, 0}},  // c = -0.5 rounds to -1, limited to 0
      {{-12, 30}, std::nullopt},           {{105, 40}, fb::Cell{1, 0}},
      {{50, 131}, std::nullopt},           // row 4 of 4
  };
  for (const auto& c : cases)
    EXPECT_EQ(fb::nearest_cell(4, 1, kStandard, c.p, {0, 0}, 100), c.want) << c.p.x << "," << c.p.y;
  // Size 0 has no cells to divide by, so there is no answer.
  EXPECT_EQ(fb::nearest_cell(4, 1, kStandard, {0, 19}, {0, 0}, 0), std::nullopt);
  // The label band and the badge band shift the grid.
  EXPECT_EQ(fb::nearest_cell(5, 3, kDropD, {34, 36}, {0, 0}, 100), (fb::Cell{6, 0}));
}

TEST(FretboardCycles, FingersAndMarkers) {
  EXPECT_EQ(fb::finger_label(0), std::nullopt);
  EXPECT_EQ(fb::finger_label(4), "4");
  EXPECT_EQ(fb::finger_label(5), "T");
  EXPECT_EQ(fb::finger_label(6), std::nullopt);
  EXPECT_EQ(fb::marker_label(1), "O");
  EXPECT_EQ(fb::marker_label(2), "X");
  EXPECT_EQ(fb::marker_label(3), std::nullopt);
  EXPECT_EQ(fb::next_finger(0), 1);
  EXPECT_EQ(fb::next_finger(4), 5);
  // The finger cycle ends with nullopt after the thumb, whereas the marker cycle goes back to 0,
  // also from an unknown value such as 7.
  EXPECT_EQ(fb::next_finger(5), std::nullopt);
  EXPECT_EQ(fb::next_marker(0), 1);
  EXPECT_EQ(fb::next_marker(1), 2);
  EXPECT_EQ(fb::next_marker(2), 0);
  EXPECT_EQ(fb::next_marker(7), 0);
}

TEST(BarreLabel, Normalising) {
  // Spaces around a known fraction are removed; other text, even "1/2", becomes the empty string.
  // A prefix that is neither B nor C in either case becomes C.
  EXPECT_EQ(bl::normalize_fraction(" \u00BD "), "\u00BD");
  EXPECT_EQ(bl::normalize_fraction("1/2"), "");
  EXPECT_EQ(bl::normalize_fraction("\u00BC"), "");
  EXPECT_EQ(bl::normalize_prefix(" b "), "B");
  EXPECT_EQ(bl::normalize_prefix("c"), "C");
  for (const char* other : {"X", "", "CB"}) EXPECT_EQ(bl::normalize_prefix(other), "C") << other;
  EXPECT_EQ(bl::fraction_label("\u2154"), "\u2154");
  EXPECT_EQ(bl::fraction_label(""), "Full");
}

TEST(BarreLabel, Compose) {
  EXPECT_EQ(bl::compose("\u00BD", "b", 3), "\u00BDB.III");
  EXPECT_EQ(bl::compose("", "", 0), "C.I");
  EXPECT_EQ(bl::compose("x", "C", 40), "C.XV");
}

TEST(BarreLabel, Parse) {
  // Parsing does not normalise: lower case, a trailing space, a second fraction or a number above
  // XV makes the whole label invalid.
  for (const char* bad : {"c.III", "C III", "C.iii", "C.XVI", "C.", "\u00BD", "", "C.III ", "\u00BD\u00BDC.I"})
    EXPECT_EQ(bl::parse(bad), std::nullopt) << bad;
  EXPECT_EQ(bl::parse("\u2154B.XIV"), (bl::Parsed{"\u2154", "B", 14}));
  EXPECT_EQ(bl::parse("C.IX"), (bl::Parsed{"", "C", 9}));
}

TEST(BarreLabel, ParseOfComposeRoundTrips) {
  for (const char* f : {"", "\u00BD", "\u2153", "\u2154", "junk"})
    for (const char* p : {"C", "b", "Q"})
      for (uint32_t n = 1; n <= 15; ++n) {
        auto got = bl::parse(bl::compose(f, p, n));
        ASSERT_TRUE(got) << f << p << n;
        // The label holds normalised parts, so "junk" comes back as an empty fraction and "Q" as
        // C.
        EXPECT_EQ(*got, (bl::Parsed{bl::normalize_fraction(f), bl::normalize_prefix(p), static_cast<uint8_t>(n)}));
      }
}

TEST(BarreDial, FretFromVector) {
  struct Case {
    float dx, dy;
    std::optional<uint8_t> fret;
  };
  // The results fit fifteen sectors of 24 degrees, clockwise with fret 1 centred on up. Right is
  // 90 / 24 = 3.75, rounded to 4, so fret 5. Just left of up rounds to 15 and has to wrap back to
  // fret 1. NAN needs its own care, since a test for "shorter than 10" is false for it.
  const Case cases[] = {
      {0, -50, 1}, {50, 0, 5}, {-50, 0, 12}, {-50, -50, 14}, {-1, -50, 1}, {5, 5, std::nullopt},
      {0, -9.99f, std::nullopt}, {50, 50, 7}, {NAN, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bl::fret_from_vector(c.dx, c.dy), c.fret) << c.dx << "," << c.dy;
}

TEST(BarreDial, CloseClearsEveryField) {
  bl::BarreDialState d;
  // Each field gets a value other than its default, so one that closing forgets makes the
  // comparison fail. A new field in the state has to be set here as well to be covered.
  d.pending = bl::PendingBarre{2, {0.1f, 0.2f}, {0.3f, 0.2f}};
  d.edited_id = "barre-1";
  d.center = bl::ScreenPoint{10, 20};
  d.drag_start = bl::DialPoint{1, {0.5f, 0.5f}};
  d.drag_point = bl::DialPoint{1, {0.6f, 0.5f}};
  bl::close_barre_dial(d);
  EXPECT_EQ(d, bl::BarreDialState{});
}

}  // namespace
