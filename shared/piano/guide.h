#pragma once
// Piano guides (pedal lines, finger substitutions, hand distributions): width clamp, end point
// of a new guide, notches, moves, the guide dial, the badge, the display list and the hit test.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/piano/dial.h"
#include "shared/piano/records.h"
#include "shared/tools/guide_layout.h"

namespace shared::piano_guide {

using model::PagePoint;
using piano::HandMark;
using piano::PianoGuideData;
using piano::PianoGuideKind;
using piano::PianoGuideStyle;
using piano::SubstitutionMark;

inline constexpr size_t kMaxNotches = 16;
inline constexpr float kGuideTextSize = 11.0f;

// The part of a guide under the pointer and moved by a drag; never stored.
struct PianoGuidePart {
  enum class Kind : uint8_t { Start, End, Notch, Body };
  Kind kind = Kind::Body;
  uint8_t notch = 0;  // Notch only

  static constexpr PianoGuidePart start() { return {Kind::Start, 0}; }
  static constexpr PianoGuidePart end() { return {Kind::End, 0}; }
  static constexpr PianoGuidePart body() { return {Kind::Body, 0}; }
  static constexpr PianoGuidePart at_notch(uint8_t i) { return {Kind::Notch, i}; }
  bool operator==(const PianoGuidePart& o) const {
    return kind == o.kind && (kind != Kind::Notch || notch == o.notch);
  }
};

float clamp_width(float w);
size_t dial_len(PianoGuideKind k);
std::string_view label(SubstitutionMark m);
std::string_view label(HandMark m);
// The two digits of Sub12..Sub13; the single digit of ThumbUnder, CrossOver3, CrossOver4.
std::optional<std::pair<uint8_t, uint8_t>> fingers(SubstitutionMark m);
std::optional<uint8_t> passing_finger(SubstitutionMark m);

std::optional<PagePoint> placement_end(PianoGuideKind kind, PagePoint start, PagePoint pointer, float w, float h);
std::optional<PianoGuideData> with_notch_at(const PianoGuideData& g, float fraction);
std::optional<PianoGuideData> without_notch(const PianoGuideData& g, size_t index);
float notch_fraction_at(const PianoGuideData& g, float w, float h, float x);
PianoGuideData moved(const PianoGuideData& g, PianoGuidePart part, float dx, float dy);

PianoGuideStyle with_dial_pick(const PianoGuideStyle& s, PianoGuideKind kind, size_t slot);
std::string badge(const PianoGuideStyle& s, PianoGuideKind kind);
std::string_view dial_label(PianoGuideKind kind, size_t slot);
std::optional<size_t> dial_pick(PianoGuideKind kind, piano::DragVector v);

// Display list in page units of a w by h page; only polylines and texts are filled.
tools::GuideLayout layout(const PianoGuideData& g, float w, float h);
void layout_into(const PianoGuideData& g, float w, float h, tools::GuideLayout& out);
// Parts of a guide's drawing: pedal line, substitution, hand distribution.
void pedal_layout(const PianoGuideData& g, float w, float h, tools::GuideLayout& out);
void substitution_layout(const PianoGuideData& g, float w, float h, tools::GuideLayout& out);
void hand_layout(const PianoGuideData& g, float w, float h, tools::GuideLayout& out);

// The part under (x, y), page units; s = page units per screen point. Does not allocate.
std::optional<PianoGuidePart> hit(const PianoGuideData& g, float w, float h, float x, float y, float s);

// Shared geometry.
std::pair<tools::Point, tools::Point> ends_in_points(const PianoGuideData& g, float w, float h);
float dist_to_segment(tools::Point p, tools::Point a, tools::Point b);
float notch_x(float x0, float x1, float fraction);

}  // namespace shared::piano_guide
