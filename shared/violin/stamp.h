#pragma once
// The violin stamp symbol table (texts, labels, marks, sizes), the four families, the symbol box
// and hit rule, and the record rules.
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "shared/tools/guide_layout.h"
#include "shared/violin/records.h"

namespace shared::violin {

// Mark units: fractions of the stamp's size, origin at its position, y down.
struct MarkLine {
  float x0, y0, x1, y1;
  bool operator==(const MarkLine&) const = default;
};
struct MarkRect {
  float min_x, min_y, max_x, max_y;
  bool operator==(const MarkRect&) const = default;
};
struct MarkRing {
  float cx, cy, radius;
  bool operator==(const MarkRing&) const = default;
};
using ViolinMark = std::variant<MarkLine, MarkRect, MarkRing>;
inline constexpr float kMarkStrokeRatio = 0.08f;  // of the size

inline constexpr size_t kViolinSymbolCount = 27;

std::optional<std::string_view> text(ViolinSymbol symbol);
std::string_view chip_label(ViolinSymbol symbol);
std::string_view ascii_fallback(ViolinSymbol symbol);
float font_scale(ViolinSymbol symbol);
std::span<const ViolinMark> marks(ViolinSymbol symbol);
std::optional<ViolinSymbol> flipped(ViolinSymbol symbol);
tools::Point half_ratio(ViolinSymbol symbol);
tools::Point half_extent(ViolinSymbol symbol, float size);
// All in the same units (screen points on the page); the box is at least 16 by 16.
bool hit(ViolinSymbol symbol, tools::Point centre, float size, tools::Point point);

std::span<const ViolinSymbol> symbols(ViolinStampFamily family);
ViolinSymbol default_symbol(ViolinStampFamily family);

ViolinStampData make_stamp(std::string id, std::string author, uint16_t page_index, Point pos, ViolinSymbol symbol,
                           model::Color color, float size);
std::optional<ViolinStampData> with_symbol(const ViolinStampData& record, ViolinSymbol symbol);
std::optional<ViolinStampData> flipped(const ViolinStampData& record);

}  // namespace shared::violin
