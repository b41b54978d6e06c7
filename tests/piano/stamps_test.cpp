/*
 * Checks the piano stamp helpers as pure functions: label text, extent, hit testing, derived
 * copies and palette slots. Most tests run a local table of cases through one helper and stream
 * the case's data into the failure message. The expected widths and the hit box are linked, since
 * a stamp's half extent is its ratio times its drawn size.
 */
#include "shared/piano/stamps.h"

#include <gtest/gtest.h>

#include <limits>

#include "shared/tools/guide_layout.h"

namespace shared::piano_stamp {
namespace {

using S = PianoSymbol;
using H = HandPrefix;

TEST(PianoStampLabel, Texts) {
  struct Case {
    S s;
    H h;
    bool ed;
    std::string want;
  } cases[] = {
      {S::Finger3, H::Right, true, "(R3)"},
      {S::Finger5, H::None, false, "5"},
      {S::Finger1, H::Left, false, "L1"},
      {S::PedalDown, H::Left, true, "\xF0\x9D\x86\xAE"},
      {S::PedalUp, H::None, false, "\xF0\x9D\x86\xAF"},
      {S::Sostenuto, H::Right, true, "Sost."},
  };
  // Hand prefix and editorial brackets apply to fingerings only: a pedal symbol given Left and
  // true still yields its bare glyph.
  for (const auto& c : cases) EXPECT_EQ(label(c.s, c.h, c.ed), c.want) << c.want;
  EXPECT_EQ(tools::utf8_length(label(S::Finger3, H::Right, true)), 4u);
  // The pedal glyph is four UTF-8 bytes but one code point, so a byte count would fail here.
  EXPECT_EQ(tools::utf8_length(label(S::PedalDown, H::Left, true)), 1u);
  EXPECT_EQ(chip_label(S::PedalDown), "Ped.");
  EXPECT_EQ(ascii_fallback(S::TreCorde), "T.C.");
}

TEST(PianoStampExtent, HalfRatio) {
  struct Case {
    S s;
    H h;
    bool ed;
    float hw, hh;
  } cases[] = {
      {S::Finger1, H::None, false, 0.24f, 0.4f},
      {S::Finger3, H::Right, true, 0.96f, 0.4f},
      {S::PedalDown, H::Right, true, 0.72f, 0.8f},
      {S::PedalUp, H::None, false, 0.368f, 0.8f},
      {S::Sostenuto, H::None, false, 0.825f, 0.275f},
      {S::UnaCorda, H::Left, false, 0.66f, 0.275f},
  };
  for (const auto& c : cases) {
    // A fingering's half width grows with its label: "5" would take 0.24, and "(R3)" with four
    // characters takes 4 × 0.24 = 0.96.
    auto [hw, hh] = half_ratio(c.s, c.h, c.ed);
    EXPECT_NEAR(hw, c.hw, 1e-6) << static_cast<int>(c.s);
    EXPECT_NEAR(hh, c.hh, 1e-6) << static_cast<int>(c.s);
  }
}

TEST(PianoStampHit, MinimumBoxAndEdges) {
  PianoStampData d;
  d.symbol = S::Finger1;
  d.size = 1;
  struct Case {
    float scaled, px, py;
    bool want;
  } cases[] = {
      {1, 108, 92, true},    // 8 points either way even for a tiny stamp
      {1, 108.1f, 100, false},
      {1, 100, 108, true},
      {std::numeric_limits<float>::quiet_NaN(), 107, 107, true},
      {100, 124, 140, true},  // half extent (24, 40): edges included
      {100, 124.01f, 100, false},
  };
  // The box follows the scaled argument, not d.size, which stays 1: 100 gives 24 by 40. A NaN
  // scale falls back to the 8-point minimum.
  for (const auto& c : cases) EXPECT_EQ(hit(d, 100, 100, c.scaled, c.px, c.py), c.want) << c.px << "," << c.py;
}

TEST(PianoStampCopies, FlippedAndEditorial) {
  PianoStampData d;
  d.symbol = S::PedalDown;
  EXPECT_EQ(flipped(d)->symbol, S::PedalUp);
  d.symbol = S::TreCorde;
  EXPECT_EQ(flipped(d)->symbol, S::UnaCorda);
  d.symbol = S::Sostenuto;
  // A symbol with no opposite gives an empty result.
  EXPECT_FALSE(flipped(d));
  EXPECT_FALSE(with_editorial(d, true));
  d.symbol = S::Finger2;
  EXPECT_FALSE(flipped(d));
  EXPECT_TRUE(with_editorial(d, true)->editorial);
}

TEST(PianoStampSlots, FingeringAndPedal) {
  // Slots run five fingers per hand in the order none, right, left: 12 = 2 × 5 + 2, so left hand,
  // third finger.
  EXPECT_EQ(fingering_slot(12), std::make_pair(S::Finger3, H::Left));
  EXPECT_EQ(fingering_slot(0), std::make_pair(S::Finger1, H::None));
  EXPECT_EQ(fingering_slot(9), std::make_pair(S::Finger5, H::Right));
  EXPECT_EQ(pedal_slot(3), S::TreCorde);
  EXPECT_EQ(fingering_slot_label(7), "R3");
}

}  // namespace
}  // namespace shared::piano_stamp
