/*
 * Turns a ruler configuration into tick points, a display list of lines and texts, and the extents
 * used for hit testing. One tick walk feeds both the plain tick list and the drawing, so the two
 * agree on positions. Drawn sizes are multiples of a unit derived from the clamped size, with y
 * growing downward from the rail at 0. layout_into draws rail and ticks first, then the hemiola
 * brackets, then the badge, each placed outside the edges left by the step before. edges repeats
 * that arithmetic without drawing, so the two must change together.
 */
#include "shared/metric_ruler/geometry.h"

#include <algorithm>
#include <cmath>

namespace shared::metric_ruler {

namespace {

// Ticks per beat, indexed by the value of RulerSubdivision. The label, name and syllable tables
// below share this order, so a new subdivision needs an entry at the same index in all of them.
constexpr std::array<uint32_t, 9> kDivisions = {1, 2, 4, 8, 3, 6, 5, 7, 3};
constexpr std::array<std::string_view, 9> kShortLabels = {"1/4", "1/8", "1/16", "1/32", "3", "6", "5", "7", "6/8"};
constexpr std::array<std::string_view, 9> kNames = {"Quarter",   "Eighth",     "Sixteenth", "Thirty-second",
                                                    "Triplet",   "Sextuplet",  "Quintuplet", "Septuplet",
                                                    "Compound 6/8"};

// Syllables after the beat number; an empty one makes no label.
constexpr std::array<std::array<std::string_view, 8>, 9> kSyllables = {{
    {},
    {"", "&"},
    {"", "e", "&", "a"},
    {"", "", "e", "", "&", "", "a", ""},
    {"", "trip", "let"},
    {"", "ta", "la", "&", "ta", "la"},
    {"", "ta", "ka", "di", "mi"},
    {"", "ta", "ka", "di", "mi", "ta", "ka"},
    {"", "la", "li"},
}};

// Static text for the beat numbers, because RulerText keeps only a view. Twelve entries match the
// upper limit of clamp_beats.
constexpr std::array<std::string_view, 12> kBeatNumbers = {"1", "2", "3", "4",  "5",  "6",
                                                           "7", "8", "9", "10", "11", "12"};

// A value past the last enumerator falls back to the last entry, so the table lookups stay in
// range.
size_t index_of(RulerSubdivision s) { return std::min<size_t>(static_cast<size_t>(s), kDivisions.size() - 1); }

// Calls f for the ticks in order from left to right, both ends of the rail included. With a
// polyrhythm the beat count and subdivision are ignored.
template <class F>
void for_each_tick(uint8_t num_beats, RulerSubdivision subdivision, const std::optional<PolyrhythmRatio>& poly,
                   F&& f) {
  if (poly) {
    const uint32_t p = clamp_beats(poly->top);
    const uint32_t q = clamp_beats(poly->bottom);
    uint32_t i = 0, j = 0;
    while (i <= p || j <= q) {
      if (i <= p && j <= q) {
        // Compares i/p with j/q by cross-multiplying, which keeps the test for a shared pulse
        // exact. For 3 against 2 the walk gives 0 shared, 1/3 top, 1/2 bottom, 2/3 top and 1
        // shared.
        const uint32_t a = i * q, b = j * p;
        if (a == b) {
          f(RulerTickPoint{i, p, TickKind::SharedPulse});
          ++i;
          ++j;
        } else if (a < b) {
          f(RulerTickPoint{i, p, TickKind::TopPulse});
          ++i;
        } else {
          f(RulerTickPoint{j, q, TickKind::BottomPulse});
          ++j;
        }
      } else if (i <= p) {
        f(RulerTickPoint{i, p, TickKind::TopPulse});
        ++i;
      } else {
        f(RulerTickPoint{j, q, TickKind::BottomPulse});
        ++j;
      }
    }
    return;
  }
  const uint32_t d = divisions_per_beat(subdivision);
  const uint32_t total = d * clamp_beats(num_beats);
  for (uint32_t i = 0; i < total; ++i) {
    const uint32_t r = i % d;
    TickKind kind = TickKind::Subdivision;
    // Tested before the middle of the beat, so the first tick of a beat is a Beat. Only even
    // divisions have a middle: with 6 per beat it is r = 3, with 3 or 5 there is none.
    if (r == 0) kind = TickKind::Beat;
    else if (d % 2 == 0 && r == d / 2) kind = TickKind::MidBeat;
    f(RulerTickPoint{i, total, kind});
  }
  // The closing tick at t = 1 ends the last beat, so the grid has total + 1 ticks: 4 beats of
  // eighths give 9.
  f(RulerTickPoint{total, total, TickKind::Beat});
}

// Returns the matching constant and not a view of the config's own string, so a label made from it
// stays valid after the config is gone. The match is exact.
std::optional<std::string_view> known_badge(const std::optional<std::string>& badge) {
  if (!badge) return std::nullopt;
  for (std::string_view b : kModulationBadges)
    if (*badge == b) return b;
  return std::nullopt;
}

// The drawing unit: 1 at size 12, and from 0.5 to 3 over the clamped range.
float unit_of(float size) { return clamp_size(size) / 12.0f; }

// Bracket boundaries as fractions of the rail; n + 1 boundaries make n brackets.
constexpr Fraction kHalves[] = {{0, 1}, {1, 2}, {1, 1}};
constexpr Fraction kThirds[] = {{0, 1}, {1, 3}, {2, 3}, {1, 1}};

float frac(Fraction f) { return static_cast<float>(f.num) / static_cast<float>(f.den); }

}  // namespace

float clamp_size(float size) {
  // NaN would pass through std::clamp unchanged, so it is caught first. Infinities also give 12
  // and not the nearest limit.
  if (!std::isfinite(size)) return 12.0f;
  return std::clamp(size, 6.0f, 36.0f);
}

// Zero becomes 1, which keeps the denominators of the ticks above zero.
uint8_t clamp_beats(uint8_t count) { return std::clamp<uint8_t>(count, 1, 12); }

// Works on a copy. An unknown badge is removed, while the subdivision is left as it is because
// index_of bounds it at each lookup.
MetricRulerConfig sanitized(const MetricRulerConfig& config) {
  MetricRulerConfig c = config;
  c.num_beats = clamp_beats(c.num_beats);
  if (c.polyrhythm) {
    c.polyrhythm->top = clamp_beats(c.polyrhythm->top);
    c.polyrhythm->bottom = clamp_beats(c.polyrhythm->bottom);
  }
  if (!known_badge(c.modulation_badge)) c.modulation_badge.reset();
  return c;
}

Point placement_end(Point start, Point pointer, float scale) {
  // A drag shorter than 10 after scaling, in either direction, gets a default length of 0.2 to the
  // right, cut at the right edge: a start at 0.9 ends at 1. The end keeps the start's y, so the
  // rail is level.
  if (std::fabs(pointer.x - start.x) * scale < 10.0f) return {std::min(start.x + 0.2f, 1.0f), start.y};
  return {std::clamp(pointer.x, 0.0f, 1.0f), start.y};
}

uint32_t divisions_per_beat(RulerSubdivision s) { return kDivisions[index_of(s)]; }
std::string_view short_label(RulerSubdivision s) { return kShortLabels[index_of(s)]; }
std::string_view name(RulerSubdivision s) { return kNames[index_of(s)]; }

std::vector<RulerTickPoint> calculate_ruler_ticks(uint8_t num_beats, RulerSubdivision subdivision,
                                                  const std::optional<PolyrhythmRatio>& polyrhythm) {
  std::vector<RulerTickPoint> out;
  for_each_tick(num_beats, subdivision, polyrhythm, [&](const RulerTickPoint& t) { out.push_back(t); });
  return out;
}

// Gives one string per tick without the closing one, and keeps empty strings so that the index
// matches the tick number. Two beats of sixteenths give 1 e & a 2 e & a. Beats are not clamped
// here, and the numbers are built at run time, so counts above 12 work.
std::vector<std::string> counting_labels(RulerSubdivision subdivision, uint32_t beats) {
  const size_t s = index_of(subdivision);
  const uint32_t d = kDivisions[s];
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(beats) * d);
  for (uint32_t b = 0; b < beats; ++b)
    for (uint32_t k = 0; k < d; ++k) out.emplace_back(k == 0 ? std::to_string(b + 1) : std::string(kSyllables[s][k]));
  return out;
}

// Own takes the caller's colour; the other inks are fixed and opaque.
model::Color rgba(Ink ink, model::Color own) {
  switch (ink) {
    case Ink::Own: return own;
    case Ink::Grey: return {196, 187, 181, 255};
    case Ink::Blue: return {77, 150, 255, 255};
    case Ink::Amber: return {232, 168, 56, 255};
    case Ink::Crimson: return {220, 20, 60, 255};
  }
  return own;
}

// Appends three lines per bracket: the bar and a hook at each end. A positive hook points down, a
// negative one up.
void brackets(std::vector<RulerLine>& lines, const Fraction* fractions, size_t count, float length, float y,
              float hook, float u) {
  for (size_t i = 0; i + 1 < count; ++i) {
    // The inset of 2u at both ends leaves a gap of 4u between neighbours. With u = 1, length 120
    // and halves, the bars run from 2 to 58 and from 62 to 118.
    const float x0 = frac(fractions[i]) * length + 2.0f * u;
    const float x1 = frac(fractions[i + 1]) * length - 2.0f * u;
    lines.push_back({{x0, y}, {x1, y}, u, Ink::Own});
    lines.push_back({{x0, y}, {x0, y + hook}, u, Ink::Own});
    lines.push_back({{x1, y}, {x1, y + hook}, u, Ink::Own});
  }
}

// Clamps what it reads, so a config that has not been through sanitized can be drawn too.
void layout_into(RulerLayout& out, const MetricRulerConfig& config, float length, float size) {
  out.lines.clear();
  out.labels.clear();
  out.top_edge = 0;
  out.bottom_edge = 0;

  const uint8_t beats = clamp_beats(config.num_beats);
  std::optional<PolyrhythmRatio> poly = config.polyrhythm;
  if (poly) poly = PolyrhythmRatio{clamp_beats(poly->top), clamp_beats(poly->bottom)};
  const float u = unit_of(size);
  // A negative length is drawn as its absolute value, and a non-finite one collapses the ruler to
  // zero width.
  const float L = std::isfinite(length) ? std::fabs(length) : 0.0f;
  auto& lines = out.lines;

  if (poly) {
    lines.push_back({{0, -18.0f * u}, {L, -18.0f * u}, u, Ink::Grey});
    lines.push_back({{0, 0}, {L, 0}, u, Ink::Grey});
    for_each_tick(beats, config.subdivision, poly, [&](const RulerTickPoint& p) {
      const float x = p.t() * L;
      switch (p.kind) {
        case TickKind::TopPulse:
          lines.push_back({{x, -18.0f * u}, {x, 0}, 0.75f * u, Ink::Blue});
          lines.push_back({{x, -18.0f * u}, {x, -26.0f * u}, 1.5f * u, Ink::Blue});
          break;
        case TickKind::BottomPulse:
          lines.push_back({{x, -18.0f * u}, {x, 0}, 0.75f * u, Ink::Amber});
          lines.push_back({{x, 0}, {x, 8.0f * u}, 1.5f * u, Ink::Amber});
          break;
        // The polyrhythm walk emits three kinds, so this case is the shared pulse. Its marks are
        // the longest and set both edges below.
        default:
          lines.push_back({{x, -18.0f * u}, {x, 0}, u, Ink::Crimson});
          lines.push_back({{x, -18.0f * u}, {x, -30.0f * u}, 1.5f * u, Ink::Crimson});
          lines.push_back({{x, 0}, {x, 12.0f * u}, 1.5f * u, Ink::Crimson});
          break;
      }
    });
    out.top_edge = -30.0f * u;
    out.bottom_edge = 12.0f * u;
  } else {
    lines.push_back({{0, 0}, {L, 0}, u, Ink::Grey});
    const size_t s = index_of(config.subdivision);
    const uint32_t d = kDivisions[s];
    const uint32_t total = d * beats;
    for_each_tick(beats, config.subdivision, std::nullopt, [&](const RulerTickPoint& p) {
      const float x = p.t() * L;
      float h = 5.0f * u, w = 0.75f * u;
      if (p.kind == TickKind::Beat) h = 12.0f * u, w = 1.5f * u;
      else if (p.kind == TickKind::MidBeat) h = 8.0f * u, w = u;
      lines.push_back({{x, 0}, {x, -h}, w, Ink::Own});
      // The closing tick gets no label, since it would be the number of a beat outside the ruler.
      // This also keeps p.num / d at 11 or less, inside kBeatNumbers.
      if (config.show_labels && p.num < total) {
        const uint32_t k = p.num % d;
        // With sixteenths, tick 4 gives k = 0 and beat number 2, and tick 6 gives k = 2 and the
        // syllable &.
        const std::string_view text = k == 0 ? kBeatNumbers[p.num / d] : kSyllables[s][k];
        if (!text.empty()) out.labels.push_back({text, {x, 3.0f * u}, 7.0f * u, TextAnchor::CenterTop, false, Ink::Own});
      }
    });
    out.top_edge = -12.0f * u;
    // Label top at 3u plus text size 7u.
    if (config.show_labels) out.bottom_edge = 10.0f * u;
  }

  // Two brackets above and three below, with hooks pointing back to the ruler. The bars use the
  // old edges, so the edges move only after each call. With u = 1 and no labels or polyrhythm, the
  // upper bar is at -16 with hooks to -12.
  if (config.hemiola) {
    brackets(lines, kHalves, 3, L, out.top_edge - 4.0f * u, 4.0f * u, u);
    out.top_edge -= 4.0f * u;
    brackets(lines, kThirds, 4, L, out.bottom_edge + 4.0f * u, -4.0f * u, u);
    out.bottom_edge += 4.0f * u;
  }

  // Comes after the hemiola so that the badge clears its brackets. The text stands on y, 3u above
  // the top edge, and takes another 10u.
  if (auto badge = known_badge(config.modulation_badge)) {
    const float y = out.top_edge - 3.0f * u;
    out.labels.push_back({*badge, {0, y}, 10.0f * u, TextAnchor::BottomLeft, true, Ink::Own});
    out.top_edge = y - 10.0f * u;
  }
}

RulerLayout layout(const MetricRulerConfig& config, float length, float size) {
  RulerLayout out;
  layout_into(out, config, length, size);
  return out;
}

RulerEdges edges(const MetricRulerConfig& config, float size) {
  const float u = unit_of(size);
  RulerEdges e;
  if (config.polyrhythm) {
    e.top_edge = -30.0f * u;
    e.bottom_edge = 12.0f * u;
  } else {
    e.top_edge = -12.0f * u;
    if (config.show_labels) e.bottom_edge = 10.0f * u;
  }
  if (config.hemiola) {
    e.top_edge -= 4.0f * u;
    e.bottom_edge += 4.0f * u;
  }
  // Subtracts in the same two steps as layout_into, so rounding gives the same float; a single 13u
  // could differ in the last bit.
  if (known_badge(config.modulation_badge)) e.top_edge = e.top_edge - 3.0f * u - 10.0f * u;
  return e;
}

// Expects the rail's left end and a length that is not negative, as rail_origin returns them. The
// margin of 8 on every side does not grow with the ruler size, and its border counts as a hit.
bool hit(const MetricRulerConfig& config, float size, LayoutPoint origin, float length, LayoutPoint point) {
  const RulerEdges e = edges(config, size);
  const float dx = point.x - origin.x;
  const float dy = point.y - origin.y;
  return -8.0f <= dx && dx <= length + 8.0f && e.top_edge - 8.0f <= dy && dy <= e.bottom_edge + 8.0f;
}

// Converts the normalised ends to the units of width and height and accepts them in either order.
// With x from 0.8 to 0.3 and width 1000, the left end is 300 and the length 500.
RailOrigin rail_origin(const MetricRulerData& ruler, float width, float height) {
  const float left = std::fmin(ruler.start.x, ruler.end.x);
  return {{left * width, ruler.start.y * height}, std::fabs(ruler.start.x - ruler.end.x) * width};
}

}  // namespace shared::metric_ruler
