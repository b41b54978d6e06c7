#pragma once
// Rules of the metric ruler: size and config sanitising, placement, tick points (beats and
// subdivisions, or a polyrhythm merge), counting syllables, the display list and the hit test.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/metric_ruler/records.h"
#include "shared/tools/guide_layout.h"

namespace shared::metric_ruler {

using LayoutPoint = tools::Point;

// The only modulation badges a ruler shows.
inline constexpr std::array<std::string_view, 4> kModulationBadges = {
    "\u266A = \u266A", "\u2669 = \u2669.", "\u2669. = \u2669", "\u2669 = \u266A."};

float clamp_size(float size);
uint8_t clamp_beats(uint8_t count);
MetricRulerConfig sanitized(const MetricRulerConfig& config);
Point placement_end(Point start, Point pointer, float scale);

uint32_t divisions_per_beat(RulerSubdivision s);
std::string_view short_label(RulerSubdivision s);
std::string_view name(RulerSubdivision s);

enum class TickKind : uint8_t { Beat, MidBeat, Subdivision, TopPulse, BottomPulse, SharedPulse };

struct RulerTickPoint {
  uint32_t num = 0;
  uint32_t den = 1;
  TickKind kind = TickKind::Beat;
  float t() const { return static_cast<float>(num) / static_cast<float>(den); }
  bool operator==(const RulerTickPoint&) const = default;
};

std::vector<RulerTickPoint> calculate_ruler_ticks(uint8_t num_beats, RulerSubdivision subdivision,
                                                  const std::optional<PolyrhythmRatio>& polyrhythm);
std::vector<std::string> counting_labels(RulerSubdivision subdivision, uint32_t beats);

enum class Ink : uint8_t { Own, Grey, Blue, Amber, Crimson };
model::Color rgba(Ink ink, model::Color own);

enum class TextAnchor : uint8_t { CenterTop, BottomLeft };

struct RulerLine {
  LayoutPoint from;
  LayoutPoint to;
  float width = 1;
  Ink tone = Ink::Own;
  bool operator==(const RulerLine&) const = default;
};

// Ruler texts are fixed syllables, numbers and badges: views of static storage.
struct RulerText {
  std::string_view text;
  LayoutPoint pos;
  float size = 0;
  TextAnchor anchor = TextAnchor::CenterTop;
  bool music_glyphs = false;
  Ink tone = Ink::Own;
  bool operator==(const RulerText&) const = default;
};

// Origin at the rail's left end, x along the rail, y down (negative above the rail).
struct RulerLayout {
  std::vector<RulerLine> lines;
  std::vector<RulerText> labels;
  float top_edge = 0;
  float bottom_edge = 0;
  bool operator==(const RulerLayout&) const = default;
};

struct Fraction {
  uint32_t num = 0;
  uint32_t den = 1;
};

// Rebuilds `out` in place, keeping its storage.
void layout_into(RulerLayout& out, const MetricRulerConfig& config, float length, float size);
RulerLayout layout(const MetricRulerConfig& config, float length, float size);
void brackets(std::vector<RulerLine>& lines, const Fraction* fractions, size_t count, float length, float y,
              float hook, float u);

struct RulerEdges {
  float top_edge = 0;
  float bottom_edge = 0;
};
// The edges `layout` would give, without building it.
RulerEdges edges(const MetricRulerConfig& config, float size);

bool hit(const MetricRulerConfig& config, float size, LayoutPoint origin, float length, LayoutPoint point);

struct RailOrigin {
  LayoutPoint left;
  float length = 0;
};
RailOrigin rail_origin(const MetricRulerData& ruler, float width, float height);

}  // namespace shared::metric_ruler
