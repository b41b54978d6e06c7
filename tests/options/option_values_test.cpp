/*
 * Checks the value rules behind the option controls without opening a window. A slider position is
 * snapped to a step, and the snapped value then feeds both the text shown and the alpha stored, so
 * the two must agree. The other tests cover exact matching of labels and colours, and the state
 * that keeps one dropdown open.
 */
#include "client/tools/option_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace o = client::tools::options;
using shared::model::Color;

// Steps count from lo, not from zero: 1.2 is 0.7 steps above 0.5, rounds to one step and gives
// 1.5. 6.0 is 5.5 steps up, but a sixth would pass hi, so it gives 5.5. NaN gives lo.
TEST(OptionValues, SliderStepsFromTheRangeStart) {
  struct Case {
    float value, lo, hi, step, want;
  } cases[] = {
      {12.0f, 6, 36, 1, 12.0f},  {1.2f, 0.5f, 6, 1, 1.5f},  {2.9f, 0.5f, 6, 1, 2.5f},
      {6.0f, 0.5f, 6, 1, 5.5f},  {-3.0f, 6, 36, 1, 6.0f},   {99.0f, 6, 36, 1, 36.0f},
      {NAN, 6, 36, 1, 6.0f},     {0.5f, 26.0f / 255, 1, 0.01f, 26.0f / 255 + 0.40f},
  };
  for (const auto& c : cases) EXPECT_NEAR(o::snap_to_step(c.value, c.lo, c.hi, c.step), c.want, 1e-5) << c.value;
}

TEST(OptionValues, ValueTexts) {
  EXPECT_EQ(o::slider_text(12.0f), "12");
  EXPECT_EQ(o::slider_text(11.6f), "12");
  // 12.5 rounds up to 13, NaN and negatives show 0, and huge values stop at the largest 32-bit
  // number.
  struct Case {
    float value;
    const char* want;
  } cases[] = {{0.25f, "25%"}, {0.125f, "13%"}, {-0.4f, "0%"}, {NAN, "0%"}, {1e12f, "4294967295%"}, {0.79f, "79%"}};
  for (const auto& c : cases) EXPECT_EQ(o::pct_text(c.value), c.want) << c.value;
}

TEST(OptionValues, HighlighterOpacity) {
  // A transparent pick is stored with alpha 26, which the slider shows as 10%.
  const uint8_t a = o::highlighter_picked_alpha(0);
  EXPECT_EQ(a, 26);
  EXPECT_EQ(o::pct_text(a / 255.0f), "10%");
  EXPECT_EQ(o::highlighter_picked_alpha(200), 200);
  // Moving the slider until it shows 50% stores 128.
  const float at50 = o::snap_to_step(0.5f, 26.0f / 255, 1.0f, 0.01f);
  EXPECT_EQ(o::pct_text(at50), "50%");
  // 26/255 + 0.40 is about 0.50196, and times 255 that is 128.
  EXPECT_EQ(o::opacity_alpha(at50), 128);
  EXPECT_EQ(o::opacity_alpha(-1.0f), 0);
  EXPECT_EQ(o::opacity_alpha(3.0f), 255);
}

TEST(OptionValues, LabelsMatchExactly) {
  EXPECT_EQ(o::articulation_label(""), "None");
  EXPECT_EQ(o::articulation_label("h"), "None");
  EXPECT_EQ(o::articulation_label("X"), "None");
  EXPECT_EQ(o::articulation_label("P"), "P");
  // The ASCII spelling is not one of the fraction characters, so it falls back to "Full".
  EXPECT_EQ(o::fraction_label("1/2"), "Full");
  EXPECT_EQ(o::fraction_label("⅔"), "⅔");
  // The selected articulation segment is the exact code: lower case selects none.
  int selected = 0;
  for (auto code : o::kArticulations) selected += code == "h";
  EXPECT_EQ(selected, 0);
}

TEST(OptionValues, SwatchesMatchAllFourBytes) {
  // Same red, green and blue; only alpha differs, which is enough to select no swatch.
  const Color blue200{0x1C, 0x42, 0x96, 200}, blue{0x1C, 0x42, 0x96, 255};
  for (const auto* pal : {&o::kPianoPalette, &o::kViolinPalette}) {
    for (const auto& sw : *pal) EXPECT_FALSE(o::swatch_selected(blue200, sw.color)) << sw.name;
    EXPECT_TRUE(o::swatch_selected(blue, (*pal)[1].color));
  }
  EXPECT_EQ(o::kPianoPalette[1].name, "RH blue");
  EXPECT_EQ(o::kViolinPalette[1].name, "Ink blue");
}

TEST(OptionValues, OneOpenDropdownPerWindow) {
  o::OpenDropdown d;
  d.toggle("ruler/sub");
  EXPECT_TRUE(d.is_open("ruler/sub"));
  d.toggle("ruler/sub");  // second click closes
  EXPECT_FALSE(d.is_open("ruler/sub"));
  d.toggle("ruler/sub");
  d.toggle("ruler/poly");  // opening another closes the first
  EXPECT_FALSE(d.is_open("ruler/sub"));
  EXPECT_TRUE(d.is_open("ruler/poly"));
  d.close();
  EXPECT_FALSE(d.open_id.has_value());
}
