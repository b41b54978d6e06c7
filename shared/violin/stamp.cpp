/*
 * Looks up what each violin symbol shows as text, labels and marks, and works out its box for hit
 * tests. Most lookups go through row(), which reads one constant table by the symbol's numeric
 * value; marks() and symbols() use switches over constant arrays instead. half_ratio() joins text
 * and marks into one box per unit of size, half_extent() scales it, and hit() widens it to a
 * minimum. The record functions return changed copies and leave their input alone. There is no
 * mutable state, so calls may come in any order.
 */
#include "shared/violin/stamp.h"

#include <algorithm>
#include <cmath>

namespace shared::violin {

namespace {

using S = ViolinSymbol;

struct SymbolRow {
  std::string_view text;  // empty: drawn by marks alone
  std::string_view chip;
  std::string_view ascii;
  float font_scale;
};

// Row order must match the numeric order of ViolinSymbol, since row() indexes by value. An empty
// text makes text() return nullopt, so such a symbol needs an entry in marks() to have a box.
constexpr std::array<SymbolRow, kViolinSymbolCount> kRows = {{
    {"", "Down", "n", 0.55f},
    {"", "Up", "V", 0.55f},
    {"\U0001D112", "\U0001D112", ",", 1.0f},
    {"Fr.", "Fr.", "Fr.", 0.6f},
    {"Pt.", "Pt.", "Pt.", 0.6f},
    {"\u00BD Pos.", "\u00BD", "1/2 Pos.", 0.55f},
    {"I\u00AA", "I\u00AA", "I", 0.7f},
    {"II\u00AA", "II\u00AA", "II", 0.7f},
    {"III\u00AA", "III\u00AA", "III", 0.7f},
    {"IV\u00AA", "IV\u00AA", "IV", 0.7f},
    {"V\u00AA", "V\u00AA", "V", 0.7f},
    {"VI\u00AA", "VI\u00AA", "VI", 0.7f},
    {"VII\u00AA", "VII\u00AA", "VII", 0.7f},
    {"I", "I", "I", 0.5f},
    {"II", "II", "II", 0.5f},
    {"III", "III", "III", 0.5f},
    {"IV", "IV", "IV", 0.5f},
    {"sul G", "sul G", "sul G", 0.55f},
    {"sul D", "sul D", "sul D", 0.55f},
    {"sul A", "sul A", "sul A", 0.55f},
    {"sul E", "sul E", "sul E", 0.55f},
    {"+", "+", "+", 1.0f},
    {"", "Snap", "snap", 0.55f},
    {"col legno", "col legno", "col legno", 0.55f},
    {"ricochet", "ricochet", "ricochet", 0.55f},
    {"con sord.", "con sord.", "con sord.", 0.55f},
    {"senza sord.", "senza sord.", "senza sord.", 0.55f},
}};

constexpr ViolinMark kDownBow[] = {MarkRect{-0.32f, -0.3f, 0.32f, -0.16f}, MarkLine{-0.28f, -0.2f, -0.28f, 0.3f},
                                   MarkLine{0.28f, -0.2f, 0.28f, 0.3f}};
constexpr ViolinMark kUpBow[] = {MarkLine{-0.26f, -0.32f, 0.0f, 0.32f}, MarkLine{0.0f, 0.32f, 0.26f, -0.32f}};
constexpr ViolinMark kStringRing[] = {MarkRing{0.0f, 0.0f, 0.5f}};
constexpr ViolinMark kSnap[] = {MarkRing{0.0f, 0.1f, 0.26f}, MarkLine{0.0f, -0.4f, 0.0f, 0.1f}};

constexpr ViolinSymbol kBow[] = {S::DownBow, S::UpBow, S::Retake, S::Frog, S::Tip};
constexpr ViolinSymbol kPosition[] = {S::HalfPosition, S::Pos1, S::Pos2, S::Pos3, S::Pos4, S::Pos5, S::Pos6, S::Pos7};
constexpr ViolinSymbol kString[] = {S::StringI, S::StringII, S::StringIII, S::StringIV,
                                    S::SulG,    S::SulD,     S::SulA,      S::SulE};
constexpr ViolinSymbol kArticulation[] = {S::LeftHandPizz, S::SnapPizz, S::ColLegno,
                                          S::Ricochet,     S::ConSord,  S::SenzaSord};

// A value past the end is clamped to the last row, so a bad symbol in a record reads as "senza
// sord." and never outside the table.
const SymbolRow& row(ViolinSymbol s) { return kRows[std::min<size_t>(static_cast<size_t>(s), kViolinSymbolCount - 1)]; }

// Larger of the two, a NaN candidate never winning.
float wider(float current, float candidate) { return candidate > current ? candidate : current; }

}  // namespace

std::optional<std::string_view> text(ViolinSymbol s) {
  if (row(s).text.empty()) return std::nullopt;
  return row(s).text;
}
std::string_view chip_label(ViolinSymbol s) { return row(s).chip; }
std::string_view ascii_fallback(ViolinSymbol s) { return row(s).ascii; }
float font_scale(ViolinSymbol s) { return row(s).font_scale; }

std::span<const ViolinMark> marks(ViolinSymbol s) {
  switch (s) {
    case S::DownBow: return kDownBow;
    case S::UpBow: return kUpBow;
    case S::StringI:
    case S::StringII:
    case S::StringIII:
    case S::StringIV: return kStringRing;
    case S::SnapPizz: return kSnap;
    default: return {};
  }
}

std::optional<ViolinSymbol> flipped(ViolinSymbol s) {
  if (s == S::DownBow) return S::UpBow;
  if (s == S::UpBow) return S::DownBow;
  return std::nullopt;
}

tools::Point half_ratio(ViolinSymbol s) {
  tools::Point half{0.0f, 0.0f};
  if (auto t = text(s)) {
    const float n = static_cast<float>(tools::utf8_length(*t));
    const float k = font_scale(s);
    half = {n * 0.6f * k * 0.5f, k * 0.5f};
  }
  for (const ViolinMark& m : marks(s)) {
    float ex = 0, ey = 0;
    if (auto* l = std::get_if<MarkLine>(&m)) {
      ex = std::max(std::fabs(l->x0), std::fabs(l->x1));
      ey = std::max(std::fabs(l->y0), std::fabs(l->y1));
    } else if (auto* r = std::get_if<MarkRect>(&m)) {
      ex = std::max(std::fabs(r->min_x), std::fabs(r->max_x));
      ey = std::max(std::fabs(r->min_y), std::fabs(r->max_y));
    } else if (auto* g = std::get_if<MarkRing>(&m)) {
      ex = std::fabs(g->cx) + g->radius;
      ey = std::fabs(g->cy) + g->radius;
    }
    half.x = wider(half.x, ex);
    half.y = wider(half.y, ey);
  }
  return half;
}

tools::Point half_extent(ViolinSymbol s, float size) {
  const tools::Point r = half_ratio(s);
  return {r.x * size, r.y * size};
}

bool hit(ViolinSymbol s, tools::Point c, float size, tools::Point p) {
  const tools::Point h = half_extent(s, size);
  // std::max would return a NaN first argument, and every comparison with it would fail, so NaN is
  // replaced by the minimum first. A down bow at size 20 reaches 6.4 by 6 and is widened to 8 by
  // 8.
  const float hx = std::isnan(h.x) ? 8.0f : std::max(h.x, 8.0f);
  const float hy = std::isnan(h.y) ? 8.0f : std::max(h.y, 8.0f);
  return std::fabs(p.x - c.x) <= hx && std::fabs(p.y - c.y) <= hy;
}

std::span<const ViolinSymbol> symbols(ViolinStampFamily f) {
  switch (f) {
    case ViolinStampFamily::Bow: return kBow;
    case ViolinStampFamily::Position: return kPosition;
    case ViolinStampFamily::String: return kString;
    case ViolinStampFamily::Articulation: return kArticulation;
  }
  // Reached only by a value outside the four families; default_symbol() needs a non-empty span
  // even then.
  return kBow;
}

ViolinSymbol default_symbol(ViolinStampFamily f) { return symbols(f).front(); }

ViolinStampData make_stamp(std::string id, std::string author, uint16_t page_index, Point pos, ViolinSymbol symbol,
                           model::Color color, float size) {
  return ViolinStampData{std::move(id), std::move(author), page_index, pos, symbol, color, size};
}

std::optional<ViolinStampData> with_symbol(const ViolinStampData& record, ViolinSymbol symbol) {
  if (family(symbol) != family(record.symbol)) return std::nullopt;
  // The copy keeps the id, author, place, colour and size, so the result stands for the same
  // stamp.
  ViolinStampData r = record;
  r.symbol = symbol;
  return r;
}

std::optional<ViolinStampData> flipped(const ViolinStampData& record) {
  auto f = flipped(record.symbol);
  if (!f) return std::nullopt;
  ViolinStampData r = record;
  r.symbol = *f;
  return r;
}

}  // namespace shared::violin
