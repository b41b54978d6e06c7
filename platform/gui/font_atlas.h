// The font atlas: one ImFont per (family, size), each a primary face with the fallback faces merged
// in list order (the first face that has a glyph wins). Sizes are in points; glyphs are baked at
// points × content scale and drawn back at 1 / scale. The embedded font bytes are never copied.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace platform::gui {

enum class Family : uint8_t { Proportional, Monospace };

// The sizes every screen uses (points).
// The sizes baked (points); a size between them draws from the next larger one, scaled down.
inline constexpr float kProportionalSizes[] = {11, 12, 13, 14, 15, 16, 18, 20, 32};
inline constexpr float kMonospaceSizes[] = {16};

class FontAtlas {
 public:
  // Clears `atlas` and adds every font; then builds it with FreeType (the texture pixels are made,
  // not uploaded). Returns false when the build fails.
  bool build(ImFontAtlas& atlas, float content_scale, std::span<const float> proportional = kProportionalSizes,
             std::span<const float> monospace = kMonospaceSizes);
  // The font baked at `size`, else the nearest larger one, else the largest; null before build.
  ImFont* font(Family family, float size) const;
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
  };
  std::vector<Entry> entries_;
  float scale_ = 1.0f;
  double build_ms_ = 0;
};

}  // namespace platform::gui
