// The font atlas: one ImFont per (family, size), each a primary face with the fallback faces merged
// in list order (the first face that has a glyph wins). Sizes are in points; glyphs are baked at
// points × content scale and drawn back at 1 / scale. The embedded font bytes are never copied.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace platform::gui {

enum class Family : uint8_t { Proportional, Monospace };

// The sizes baked (points); a size between them draws from the next larger one, scaled down.
inline constexpr float kProportionalSizes[] = {11, 12, 13, 14, 15, 16, 18, 20, 32};
inline constexpr float kMonospaceSizes[] = {16};
// Larger proportional bakes for marks drawn at size × zoom: only Basic Latin and the stamp and dial
// symbols (`in_stamp_ranges`), so a zoomed stamp is not a magnified small bitmap.
inline constexpr float kStampSizes[] = {48, 72, 108, 160};

// Whether a code point is in the large bakes.
bool in_stamp_ranges(char32_t c);

class FontAtlas {
 public:
  // Clears `atlas` and adds every font; then builds it with FreeType (the texture pixels are made,
  // not uploaded). Returns false when the build fails.
  bool build(ImFontAtlas& atlas, float content_scale, std::span<const float> proportional = kProportionalSizes,
             std::span<const float> monospace = kMonospaceSizes, std::span<const float> stamp = kStampSizes);
  // Of the bakes with every range: the one at `size`, else the nearest larger one, else the largest;
  // null before build.
  ImFont* font(Family family, float size) const;
  // The same for painting `text` at `size`: above the largest full bake, the nearest larger stamp bake
  // (else the largest) when it holds every code point of `text`.
  ImFont* font_for(Family family, float size, std::string_view text) const;
  float content_scale() const { return scale_; }
  double build_millis() const { return build_ms_; }

  // The faces of each family, in lookup order (names as the font keys).
  static std::span<const char* const> face_names(Family family);
  // The face that supplies code point `c` in a family (the first in list order that has it within its
  // ranges, as the atlas builder picks), or null when none has it.
  static const char* face_for(Family family, char32_t c);

 private:
  struct Entry {
    Family family;
    float size;
    ImFont* font;
    bool stamp = false;  // a large bake of the stamp ranges only
  };
  std::vector<Entry> entries_;
  float scale_ = 1.0f;
  double build_ms_ = 0;
};

}  // namespace platform::gui
