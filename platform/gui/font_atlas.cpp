#include "platform/gui/font_atlas.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/embed/fonts.h"

namespace platform::gui {

namespace {

using embed::Bytes;

// Text scripts of the primary faces (only code points a face has are taken). The atlas bakes every
// range at every size, so the ranges are what the screens need, not all a face has.
constexpr ImWchar kTextRanges[] = {
    0x0020, 0x017F,  // Basic Latin, Latin-1, Latin Extended-A
    0x0218, 0x021B,  // Romanian comma letters
    0x0300, 0x0301,  // combining grave, acute
    0x03B1, 0x03C9,  // Greek small letters (the flat-like beta of harmony labels)
    0x0400, 0x045F,  // Cyrillic
    0x0590, 0x05FF,  // Hebrew
    0x2000, 0x206F,  // punctuation, thin space
    0x2070, 0x209F,  // superscripts and subscripts (chord numbers)
    0x20AC, 0x20AC,  // euro
    0x2122, 0x2122,  // trade mark
    0x2139, 0x2139,  // information source (hints)
    0x2153, 0x2154,  // thirds (barre fractions)
    0x2190, 0x21FF,  // arrows
    0x2212, 0x2212, 0x221A, 0x221A, 0x221E, 0x221E, 0x2248, 0x2248, 0x2264, 0x2265,  // maths in labels
    0x229E, 0x229F,  // squared plus and minus
    0xFFFD, 0xFFFD,  // replacement character
    0,
};
constexpr ImWchar kArabicRanges[] = {
    0x0020, 0x007F, 0x00A0, 0x00FF, 0x0600, 0x06FF, 0x2000, 0x206F, 0xFB50, 0xFDFF, 0xFE70, 0xFEFF, 0,
};
// Symbola only for symbols and emoji, so the accidentals and the musical symbols block come from Noto Music.
constexpr ImWchar kEmojiRanges[] = {
    0x03B1, 0x03C9, 0x2070, 0x209F, 0x2139, 0x2139, 0x2153, 0x2154, 0x229E, 0x229F,  // where the text face lacks them
    0x2190, 0x21FF, 0x2300, 0x23FF, 0x24D8, 0x24D8, 0x25A0, 0x25FF, 0x2600, 0x266C, 0x2670, 0x26FF,
    0x2700, 0x27BF, 0x2B00, 0x2B2F, 0x2B50, 0x2B55,
    0x1F3B2, 0x1F3B2,  // die
    0x1F3B5, 0x1F3BC,  // music
    0x1F441, 0x1F441, 0x1F451, 0x1F451, 0x1F4A1, 0x1F4A1, 0x1F4AC, 0x1F4AC,
    0x1F4C1, 0x1F4CF,  // folders, pages, pins, rulers
    0x1F4E1, 0x1F4E1,
    0x1F500, 0x1F53D,  // sound, locks, links, symbols
    0x1F600, 0x1F64F,  // faces, hands
    0x1F680, 0x1F680,
    0,
};
// Noto Sans Arabic fills letters and the basic presentation forms that Vazirmatn UI lacks.
constexpr ImWchar kArabicFallbackRanges[] = {0x0600, 0x06FF, 0xFE70, 0xFEFF, 0};
constexpr ImWchar kMusicRanges[] = {0x2669, 0x266F, 0x1D100, 0x1D1FF, 0};
constexpr ImWchar kHebrewRanges[] = {0x0590, 0x05FF, 0};
// The large bakes: what stamps and dials paint (digits and letters of fingerings, dynamics and
// labels; ½ ª ° ·, dashes, the accidentals and the musical symbols of the stamp tables).
constexpr ImWchar kStampRanges[] = {
    0x0020, 0x007E, 0x00AA, 0x00AA, 0x00B0, 0x00B0, 0x00B7, 0x00B7, 0x00BD, 0x00BD, 0x2013, 0x2014, 0x2153, 0x2154,
    0x2669, 0x266F, 0x1D10B, 0x1D10C, 0x1D110, 0x1D113, 0x1D14F, 0x1D14F, 0x1D183, 0x1D183,
    0x1D196, 0x1D197, 0x1D19C, 0x1D19D, 0x1D1AA, 0x1D1AA, 0x1D1AE, 0x1D1AF, 0,
};
// Painted as nothing: variation selectors, joiners, direction marks, word joiner, BOM.
constexpr ImWchar kZeroWidth[] = {0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2060, 0xFE0E, 0xFE0F, 0xFEFF};

struct Face {
  const char* name;
  Bytes (*bytes)();
  const ImWchar* ranges;
  bool fallback_tweak;  // the embedded fallbacks sit 0.0333 of the size higher
  // FreeType sizes a face by its line height (ascender − descender); an em-sized face is baked at
  // size × line height / em instead, so its glyphs are as large as the size asks.
  bool em_sized = false;
};

constexpr Face kUbuntu{"Ubuntu-Light", embed::ubuntu_light, kTextRanges, false};
constexpr Face kHack{"Hack", embed::hack, kTextRanges, false};
constexpr Face kEmoji{"Symbola", embed::symbola, kEmojiRanges, false};
constexpr Face kVazirmatn{"Vazirmatn", embed::vazirmatn_ui, kArabicRanges, true};
constexpr Face kNotoArabic{"NotoSansArabic", embed::noto_sans_arabic, kArabicFallbackRanges, true};
constexpr Face kNotoMusic{"NotoMusic", embed::noto_music, kMusicRanges, true, true};
constexpr Face kNotoHebrew{"NotoSansHebrew", embed::noto_sans_hebrew, kHebrewRanges, true};

constexpr Face kProportionalFaces[] = {kUbuntu, kEmoji, kVazirmatn, kNotoArabic, kNotoMusic, kNotoHebrew};
constexpr Face kMonospaceFaces[] = {kHack, kUbuntu, kEmoji, kVazirmatn, kNotoArabic, kNotoMusic, kNotoHebrew};
constexpr const char* kProportionalNames[] = {"Ubuntu-Light", "Symbola", "Vazirmatn", "NotoSansArabic", "NotoMusic",
                                              "NotoSansHebrew"};
constexpr const char* kMonospaceNames[] = {"Hack",           "Ubuntu-Light", "Symbola",       "Vazirmatn",
                                           "NotoSansArabic", "NotoMusic",    "NotoSansHebrew"};

bool in_ranges(const ImWchar* r, char32_t c) {
  for (; r[0]; r += 2)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

// The part of range list `a` inside range list `b` (both sorted, zero-terminated).
std::vector<ImWchar> intersect(const ImWchar* a, const ImWchar* b) {
  std::vector<ImWchar> out;
  for (const ImWchar* x = a; x[0]; x += 2)
    for (const ImWchar* y = b; y[0]; y += 2) {
      const ImWchar lo = std::max(x[0], y[0]), hi = std::min(x[1], y[1]);
      if (lo <= hi) out.insert(out.end(), {lo, hi});
    }
  out.push_back(0);
  return out;
}

// Each face's ranges within the stamp ranges; they outlive every atlas build.
const ImWchar* stamp_ranges_of(const Face& f) {
  static std::mutex mu;
  static std::map<const ImWchar*, std::vector<ImWchar>> cut;
  std::lock_guard lock(mu);
  auto& r = cut[f.ranges];
  if (r.empty()) r = intersect(f.ranges, kStampRanges);
  return r.data();
}

FT_Library ft_library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// Line height over em of a face (1 when it cannot be read), measured once per face.
float line_height_per_em(const Face& f) {
  static std::mutex mu;
  static std::map<const char*, float> known;
  std::lock_guard lock(mu);
  auto [it, fresh] = known.try_emplace(f.name, 1.0f);
  if (!fresh) return it->second;
  const Bytes b = f.bytes();
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(ft_library(), b.data(), FT_Long(b.size()), 0, &face) == 0) {
    if (face->units_per_EM > 0 && face->ascender > face->descender)
      it->second = float(face->ascender - face->descender) / float(face->units_per_EM);
    FT_Done_Face(face);
  }
  return it->second;
}

ImFont* add_family(ImFontAtlas& atlas, std::span<const Face> faces, float px, bool stamp = false) {
  ImFont* font = nullptr;
  for (size_t i = 0; i < faces.size(); ++i) {
    const Face& f = faces[i];
    const ImWchar* ranges = stamp ? stamp_ranges_of(f) : f.ranges;
    if (!ranges[0] && i > 0) continue;  // nothing of this fallback in the stamp ranges
    const Bytes b = f.bytes();
    ImFontConfig cfg;
    cfg.FontData = const_cast<uint8_t*>(b.data());
    cfg.FontDataSize = static_cast<int>(b.size());
    cfg.SizePixels = f.em_sized ? std::round(px * line_height_per_em(f)) : px;
    cfg.MergeMode = i > 0;
    cfg.GlyphRanges = ranges;
    cfg.OversampleH = cfg.OversampleV = 1;
    cfg.PixelSnapH = false;
    if (f.fallback_tweak) cfg.GlyphOffset.y = -0.0333f * px;
    std::snprintf(cfg.Name, sizeof(cfg.Name), "%s %.0fpx", f.name, px);
    // ImGui 1.86 copies the bytes unless the atlas is said to own them; it frees only what it owns when
    // cleared, so the flag is turned off right after adding: no copy, no free of the embedded bytes.
    cfg.FontDataOwnedByAtlas = true;
    ImFont* added = atlas.AddFont(&cfg);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    if (i == 0) font = added;
  }
  for (ImWchar c : kZeroWidth) atlas.AddCustomRectFontGlyph(font, c, 1, 1, 0.0f);
  return font;
}

}  // namespace

bool in_stamp_ranges(char32_t c) { return in_ranges(kStampRanges, c); }

const char* FontAtlas::face_for(Family family, char32_t c) {
  FT_Library lib = ft_library();
  static std::mutex mu;
  static std::map<const char*, FT_Face> faces;
  std::span<const Face> list = family == Family::Monospace ? std::span<const Face>(kMonospaceFaces)
                                                             : std::span<const Face>(kProportionalFaces);
  std::lock_guard lock(mu);
  for (const Face& f : list) {
    if (!in_ranges(f.ranges, c)) continue;
    FT_Face& face = faces[f.name];
    if (!face) {
      const Bytes b = f.bytes();
      if (FT_New_Memory_Face(lib, b.data(), FT_Long(b.size()), 0, &face)) continue;
    }
    if (FT_Get_Char_Index(face, FT_ULong(c))) return f.name;
  }
  return nullptr;
}

std::span<const char* const> FontAtlas::face_names(Family family) {
  if (family == Family::Monospace) return kMonospaceNames;
  return kProportionalNames;
}

bool FontAtlas::build(ImFontAtlas& atlas, float content_scale, std::span<const float> proportional,
                      std::span<const float> monospace, std::span<const float> stamp) {
  const auto t0 = std::chrono::steady_clock::now();
  scale_ = content_scale > 0 && std::isfinite(content_scale) ? content_scale : 1.0f;
  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = 0;
  atlas.TexDesiredWidth = 4096;
  entries_.clear();
  // The first font added is ImGui's default: the proportional body size when present.
  for (float s : proportional) entries_.push_back({Family::Proportional, s, add_family(atlas, kProportionalFaces, s * scale_)});
  for (float s : monospace) entries_.push_back({Family::Monospace, s, add_family(atlas, kMonospaceFaces, s * scale_)});
  for (float s : stamp)
    entries_.push_back({Family::Proportional, s, add_family(atlas, kProportionalFaces, s * scale_, true), true});
  const bool ok = atlas.Build();
  build_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!ok) entries_.clear();
  return ok;
}

ImFont* FontAtlas::font(Family family, float size) const {
  const Entry* best = nullptr;
  const Entry* largest = nullptr;
  for (const auto& e : entries_) {
    if (e.family != family || e.stamp) continue;
    if (!largest || e.size > largest->size) largest = &e;
    if (e.size + 1e-3f >= size && (!best || e.size < best->size)) best = &e;
  }
  if (best) return best->font;
  return largest ? largest->font : nullptr;
}

ImFont* FontAtlas::font_for(Family family, float size, std::string_view text) const {
  ImFont* full = font(family, size);
  float full_largest = 0;
  for (const auto& e : entries_)
    if (e.family == family && !e.stamp) full_largest = std::max(full_largest, e.size);
  if (!full || !(size > full_largest + 1e-3f)) return full;
  const Entry* best = nullptr;
  const Entry* largest = nullptr;
  for (const auto& e : entries_) {
    if (e.family != family || !e.stamp) continue;
    if (!largest || e.size > largest->size) largest = &e;
    if (e.size + 1e-3f >= size && (!best || e.size < best->size)) best = &e;
  }
  if (!best) best = largest;
  if (!best) return full;
  const char* s = text.data();
  const char* end = s + text.size();
  while (s < end) {
    unsigned int c = static_cast<unsigned char>(*s);
    if (c < 0x80) {
      ++s;
    } else {
      const int n = ImTextCharFromUtf8(&c, s, end);
      s += n > 0 ? n : 1;
    }
    if (c == '\n' || c == '\r') continue;
    if (!in_ranges(kStampRanges, c) && std::find(std::begin(kZeroWidth), std::end(kZeroWidth), ImWchar(c)) == std::end(kZeroWidth))
      return full;
  }
  return best->font;
}

}  // namespace platform::gui
