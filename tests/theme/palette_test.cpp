/*
 * Checks the palette's colour arithmetic against fixed answers: blending two colours with a
 * parameter held to 0 … 1, replacing alpha, undoing premultiplied alpha and packing for ImGui.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client/theme/palette.h"

namespace {

using namespace client::theme;

TEST(Palette, LerpColor) {
  struct Case {
    Color a, b;
    float t;
    Color want;
  };
  const Case cases[] = {
      {EDGE, BRASS, 0.5f, rgb(0x96754A)},                 // (150, 117, 74)
      {EDGE, BRASS, -1.0f, EDGE},                         // clamped below
      {EDGE, BRASS, 2.0f, BRASS},                         // clamped above
      {EDGE, BRASS, NAN, EDGE},                           // no number: t = 0
      {rgba(0, 1, 2, 3), rgba(1, 0, 3, 2), 0.5f, rgba(1, 1, 3, 3)},  // halves away from zero, both ways
      {rgba(0, 0, 0, 0), rgba(255, 255, 255, 255), 0.25f, rgba(64, 64, 64, 64)},
  };
  for (const auto& c : cases) {
    const Color got = lerp_color(c.a, c.b, c.t);
    EXPECT_EQ(got, c.want) << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
  }
}

TEST(Palette, Alpha) {
  EXPECT_EQ(with_alpha(BRASS, 255), BRASS);
  EXPECT_EQ(with_alpha(BRASS, 0).a, 0);
  // The colour channels are scaled by 255 / alpha and rounded: 100 × 255 / 128 = 199.2 gives 199,
  // and 50 × 255 / 128 = 99.6 gives 100.
  EXPECT_EQ(from_premultiplied(100, 50, 0, 128), rgba(199, 100, 0, 128));
  EXPECT_EQ(from_premultiplied(110, 89, 24, 60), rgba(255, 255, 102, 60));  // channels above alpha clamp
  // With alpha 0 there is nothing to divide by.
  EXPECT_EQ(from_premultiplied(9, 9, 9, 0), TRANSPARENT);
  EXPECT_EQ(rgb(0x201C18).packed(), 0xFF181C20u);  // ImGui's ABGR order
}

}  // namespace
