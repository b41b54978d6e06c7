// The fonts linked into the executable (files in .deps/fonts, put there by scripts/setup.d/fonts.sh).
#pragma once
#include <array>
#include <span>
#include <string_view>

#include "platform/embed/embed.h"

CANTELIOR_EMBED_DECLARE(font_vazirmatn_ui)
CANTELIOR_EMBED_DECLARE(font_noto_sans_arabic)
CANTELIOR_EMBED_DECLARE(font_noto_music)
CANTELIOR_EMBED_DECLARE(font_noto_sans_hebrew)
CANTELIOR_EMBED_DECLARE(font_ubuntu_light)
CANTELIOR_EMBED_DECLARE(font_hack)
CANTELIOR_EMBED_DECLARE(font_symbola)

namespace platform::embed {

using Bytes = std::span<const std::uint8_t>;

// Vazirmatn UI Regular 33.003: the proportional face (Latin, Arabic script, U+2009).
inline Bytes vazirmatn_ui() { return CANTELIOR_EMBED(font_vazirmatn_ui); }
// Noto Sans Arabic Regular: Arabic fallback.
inline Bytes noto_sans_arabic() { return CANTELIOR_EMBED(font_noto_sans_arabic); }
// Noto Music Regular: the musical symbols block U+1D100–1D1FF and the accidentals.
inline Bytes noto_music() { return CANTELIOR_EMBED(font_noto_music); }
// Noto Sans Hebrew Regular: the Hebrew letters and points.
inline Bytes noto_sans_hebrew() { return CANTELIOR_EMBED(font_noto_sans_hebrew); }
// Ubuntu Light: the toolkit's own proportional face.
inline Bytes ubuntu_light() { return CANTELIOR_EMBED(font_ubuntu_light); }
// Hack Regular: the toolkit's own monospace face.
inline Bytes hack() { return CANTELIOR_EMBED(font_hack); }
// Symbola: monochrome emoji.
inline Bytes symbola() { return CANTELIOR_EMBED(font_symbola); }

struct EmbeddedFont {
  std::string_view name;  // file name in .deps/fonts
  Bytes (*bytes)();
};

inline constexpr std::array<EmbeddedFont, 7> all_fonts{{
    {"Vazirmatn-UI-Regular.ttf", vazirmatn_ui},
    {"NotoSansArabic-Regular.ttf", noto_sans_arabic},
    {"NotoMusic-Regular.ttf", noto_music},
    {"NotoSansHebrew-Regular.ttf", noto_sans_hebrew},
    {"Ubuntu-Light.ttf", ubuntu_light},
    {"Hack-Regular.ttf", hack},
    {"Symbola.ttf", symbola},
}};

}  // namespace platform::embed
