/*
 * Holds a ruler as plain values: where it stands, how it is divided and how it looks. Each record
 * pairs its key names with member pointers in a fields tuple, so a new member must be added there
 * as well as declared. Nothing is range-checked here; the geometry functions clamp values when
 * they use them.
 */
#pragma once
// The metric ruler record and its configuration.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/model/basic.h"
#include "shared/model/xy_point.h"

namespace shared::metric_ruler {

using codec::field;
using model::Color;
using Point = model::XyPoint;

// The values index the tables in geometry.cpp, so their order must match there and in the names
// below.
enum class RulerSubdivision : uint32_t {
  Quarter, Eighth, Sixteenth, ThirtySecond, Triplet, Sextuplet, Quintuplet, Septuplet, Compound,
};
// Names in enumerator order. The unnamed parameter only selects the overload by type.
constexpr std::array<std::string_view, 9> codec_variant_names(RulerSubdivision) {
  return {"Quarter", "Eighth", "Sixteenth", "ThirtySecond", "Triplet",
          "Sextuplet", "Quintuplet", "Septuplet", "Compound"};
}

// Pulses over the whole rail, top against bottom. Each side is clamped to 1 to 12 when ticks are
// made.
struct PolyrhythmRatio {
  uint8_t top = 3;
  uint8_t bottom = 2;
  static constexpr std::string_view type_name = "PolyrhythmRatio";
  static constexpr auto fields = std::tuple{field("top", &PolyrhythmRatio::top), field("bottom", &PolyrhythmRatio::bottom)};
  bool operator==(const PolyrhythmRatio&) const = default;
};

// Missing "polyrhythm" and "modulation_badge" are absent; every other key is required.
struct MetricRulerConfig {
  uint8_t num_beats = 4;
  RulerSubdivision subdivision = RulerSubdivision::Eighth;
  // When set, it replaces the beat grid: the layout then ignores the beat count, subdivision and
  // labels.
  std::optional<PolyrhythmRatio> polyrhythm;
  bool show_labels = false;
  // Adds brackets for halves above and thirds below, over either kind of ruler.
  bool hemiola = false;
  // Drawn only if it equals one of kModulationBadges.
  std::optional<std::string> modulation_badge;

  static constexpr std::string_view type_name = "MetricRulerConfig";
  static constexpr auto fields = std::tuple{
      field("num_beats", &MetricRulerConfig::num_beats),   field("subdivision", &MetricRulerConfig::subdivision),
      field("polyrhythm", &MetricRulerConfig::polyrhythm), field("show_labels", &MetricRulerConfig::show_labels),
      field("hemiola", &MetricRulerConfig::hemiola),       field("modulation_badge", &MetricRulerConfig::modulation_badge)};
  bool operator==(const MetricRulerConfig&) const = default;
};

struct MetricRulerData {
  std::string id;  // UUID, no prefix
  std::string author;
  uint16_t page_index = 0;
  Point start;  // its y is the rail's height
  Point end;    // only x is used
  MetricRulerConfig config;
  // Scales heights, line widths and text, not the length; the layout limits it to 6 to 36.
  float size = 12.0f;
  Color color;

  static constexpr std::string_view type_name = "MetricRulerData";
  static constexpr auto fields = std::tuple{
      field("id", &MetricRulerData::id),       field("author", &MetricRulerData::author),
      field("page_index", &MetricRulerData::page_index), field("start", &MetricRulerData::start),
      field("end", &MetricRulerData::end),     field("config", &MetricRulerData::config),
      field("size", &MetricRulerData::size),   field("color", &MetricRulerData::color)};
  bool operator==(const MetricRulerData&) const = default;
};

}  // namespace shared::metric_ruler
