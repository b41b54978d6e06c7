#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>

#include "platform/embed/fonts.h"
#include "platform/gui/font_atlas.h"
#include "tests/harness/frame_harness.h"

namespace {

using platform::gui::Family;
using platform::gui::FontAtlas;

// Which face supplies each kind of text, in both families (first face with the glyph wins).
TEST(FontAtlas, FaceForEachScript) {
  struct Case {
    char32_t c;
    const char* proportional;
    const char* monospace;
  };
  const Case cases[] = {
      {U'A', "Ubuntu-Light", "Hack"},
      {U'\u0645', "Vazirmatn", "Vazirmatn"},           // Arabic meem
      {U'\u05D0', "NotoSansHebrew", "NotoSansHebrew"}, // Hebrew alef
      {U'\u266D', "NotoMusic", "NotoMusic"},           // flat
      {U'\u266E', "NotoMusic", "NotoMusic"},           // natural
      {U'\u266F', "NotoMusic", "NotoMusic"},           // sharp
      {U'\U0001D122', "NotoMusic", "NotoMusic"},       // F clef
      {U'\U0001D11E', "NotoMusic", "NotoMusic"},       // G clef
      {U'\U0001D15F', "NotoMusic", "NotoMusic"},       // quarter note
      {U'\u2009', "Vazirmatn", "Hack"},                // thin space: not in Ubuntu Light
      {U'\U0001F50A', "Symbola", "Symbola"},           // speaker
      {U'\u26A0', "Symbola", "Symbola"},               // warning sign
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(uint32_t(c.c));
    const char* p = FontAtlas::face_for(Family::Proportional, c.c);
    const char* m = FontAtlas::face_for(Family::Monospace, c.c);
    ASSERT_TRUE(p);
    ASSERT_TRUE(m);
    EXPECT_STREQ(p, c.proportional);
    EXPECT_STREQ(m, c.monospace);
  }
}

// The built atlas: every size present, real glyphs for the scripts above, zero-width joiners and
// variation selectors drawn as nothing, a texture within 4096 × 4096, font bytes not copied.
TEST(FontAtlas, BuiltAtlasCoversTheScripts) {
  harness::FrameHarness h;
  const FontAtlas& fonts = h.ctx().fonts;
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  EXPECT_LE(atlas.TexWidth, 4096);
  EXPECT_LE(atlas.TexHeight, 4096);
  for (float size : platform::gui::kProportionalSizes) {
    ImFont* f = fonts.font(Family::Proportional, size);
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(f->FontSize, size);
    for (char32_t c : {U'A', U'\u0645', U'\u05D0', U'\u266D', U'\U0001D122', U'\u2009', U'\U0001F50A'})
      EXPECT_TRUE(f->FindGlyphNoFallback(ImWchar(c))) << size << " " << uint32_t(c);
    const ImFontGlyph* vs = f->FindGlyphNoFallback(0xFE0F);
    ASSERT_TRUE(vs);
    EXPECT_EQ(vs->AdvanceX, 0);
  }
  EXPECT_EQ(fonts.font(Family::Monospace, 16)->FontSize, 16);
  EXPECT_EQ(fonts.font(Family::Proportional, 19)->FontSize, 20);   // the next size up
  EXPECT_EQ(fonts.font(Family::Proportional, 100)->FontSize, 32);  // the largest
  for (const ImFontConfig& cfg : atlas.ConfigData) {
    EXPECT_FALSE(cfg.FontDataOwnedByAtlas);
    bool embedded = false;
    for (const auto& e : platform::embed::all_fonts) embedded |= cfg.FontData == e.bytes().data();
    EXPECT_TRUE(embedded) << cfg.Name;
  }
  RecordProperty("atlas_build_ms", std::to_string(fonts.build_millis()));
  RecordProperty("atlas_size", std::to_string(atlas.TexWidth) + "x" + std::to_string(atlas.TexHeight));
}

// Music glyphs paint at the em the size asks: Noto Music's sharp is 0.823 em tall and its fermata
// 0.352 em, in the full bakes and in the large stamp bakes alike.
TEST(FontAtlas, MusicGlyphsAtTheirEm) {
  harness::FrameHarness h;
  const FontAtlas& fonts = h.ctx().fonts;
  const struct {
    const char* text;
    char32_t c;
    float em_height;
  } glyphs[] = {{"\u266F", U'\u266F', 0.823f}, {"\U0001D110", U'\U0001D110', 0.352f}};
  for (float size : {14.0f, 20.0f, 32.0f, 72.0f, 160.0f})
    for (const auto& g : glyphs) {
      ImFont* f = fonts.font_for(Family::Proportional, size, g.text);
      ASSERT_TRUE(f);
      const ImFontGlyph* gl = f->FindGlyphNoFallback(ImWchar(g.c));
      ASSERT_TRUE(gl && gl->Visible) << size;
      const float k = size / f->FontSize;
      const float want = g.em_height * size;
      EXPECT_NEAR((gl->Y1 - gl->Y0) * k, want, 0.06f * want + 1.5f * k) << size << " U+" << std::hex << uint32_t(g.c);
    }
}

}  // namespace
