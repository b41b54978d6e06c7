#pragma once
// Geometry of violin guides (finger-shift lines and bow-division rulers): width and style limits,
// where a dragged guide ends, how it moves, the hit test and its display list.
#include <optional>
#include <string>
#include <string_view>

#include "shared/tools/guide_layout.h"
#include "shared/violin/records.h"

namespace shared::violin {

enum class GuidePart : uint8_t { Start, End, Body };

std::string_view label(BowDivisionPreset division);
std::string_view label(ContactPointZone zone);
model::Color band_color(ContactPointZone zone);

float clamp_width(float width);
ViolinGuideStyle sanitized(const ViolinGuideStyle& style);
std::optional<std::string> finger_label(const ViolinGuideStyle& style);

// Where a guide dragged from `start` to `pointer` ends (page-normalised); none for no guide.
std::optional<Point> placement_end(ViolinGuideKind kind, Point start, Point pointer, float page_width,
                                   float page_height);
ViolinGuideData moved(const ViolinGuideData& guide, GuidePart part, float dx, float dy);

struct GuideEnds {
  tools::Point start;
  tools::Point end;
};
GuideEnds ends_in_points(const ViolinGuideData& guide, float page_width, float page_height);

// `unit` is one screen point in page units; a unit that is not finite and positive counts as 1.
std::optional<GuidePart> hit(const ViolinGuideData& guide, float page_width, float page_height, float px, float py,
                             float unit);

void layout_into(tools::GuideLayout& out, const ViolinGuideData& guide, float page_width, float page_height);
tools::GuideLayout layout(const ViolinGuideData& guide, float page_width, float page_height);

}  // namespace shared::violin
