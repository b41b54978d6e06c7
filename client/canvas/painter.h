#pragma once
// The painters of the music tools' display lists and stamps: ink-aligned texts, guide layouts,
// metric rulers, violin and piano stamps, piano marks and fretboard diagrams, over a painter the
// caller has clipped. Display lists are in page units, painted at origin + p * scale.
//
// Stored numbers arrive as stored (peers, damaged files): every shape here is painted only when
// its numbers are finite, radii and widths are limited to 1e6, and our own loops (dashes) walk
// only the part inside the clip with a bounded count.
#include <imgui.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "client/theme/painter.h"
#include "shared/fretboard/geometry.h"
#include "shared/metric_ruler/records.h"
#include "shared/model/lines.h"
#include "shared/piano/records.h"
#include "shared/tools/guide_layout.h"
#include "shared/violin/records.h"

namespace client::canvas {

using theme::Color;
using theme::Painter;
using theme::Rect;

enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Center, Bottom };
struct Anchor {
  HAlign h = HAlign::Center;
  VAlign v = VAlign::Center;
};
inline constexpr Anchor kCenterCenter{HAlign::Center, VAlign::Center};
inline constexpr Anchor kLeftBottom{HAlign::Left, VAlign::Bottom};
inline constexpr Anchor kCenterTop{HAlign::Center, VAlign::Top};
inline constexpr Anchor kCenterBottom{HAlign::Center, VAlign::Bottom};
inline constexpr Anchor kRightCenter{HAlign::Right, VAlign::Center};
inline constexpr Anchor kLeftCenter{HAlign::Left, VAlign::Center};
inline constexpr Anchor kLeftTop{HAlign::Left, VAlign::Top};
inline constexpr Anchor kRightTop{HAlign::Right, VAlign::Top};

// A record's straight-alpha colour as the painter's colour (our renderer blends straight alpha).
constexpr Color to_color(shared::model::Color c) { return Color{c.r, c.g, c.b, c.a}; }

inline constexpr float kMaxExtent = 1e6f;  // radii, widths and font sizes are limited to this
bool finite(ImVec2 p);
// A width or radius as painted: NaN gives 0 (nothing painted), the rest is limited to 0..1e6.
float clamp_extent(float v);

// The laid-out text without wrapping: its line box and, when any glyph has ink, the tight box of
// its glyph quads; both relative to the drawing origin.
struct TextMetrics {
  ImVec2 line{0, 0};
  Rect ink{};
  bool has_ink = false;
};
TextMetrics measure_text(std::string_view text, float size);

// Where the text must be drawn so that its ink bounds sit at `pos` by `anchor`.
ImVec2 ink_aligned_origin(const Rect& ink_bounds, Anchor anchor, ImVec2 pos);
// Paints the text with its ink box placed at `pos` by `anchor` (its line box when it has no ink);
// returns the placed box. An empty text paints nothing and returns a zero box at `pos`.
Rect paint_text_ink_aligned(Painter& p, Anchor anchor, std::string_view text, float size, ImVec2 pos, Color color);
// The plain text call: the line box placed at `pos` by `anchor`.
Rect paint_text_anchored(Painter& p, Anchor anchor, std::string_view text, float size, ImVec2 pos, Color color);

// Primitives with the stored-number rules.
void safe_segment(Painter& p, ImVec2 a, ImVec2 b, float width, Color c);
void safe_polyline(Painter& p, std::span<const ImVec2> pts, float width, Color c);
// A freehand stroke: the line through its points, or the disc of a dot (a press that did not move).
void paint_stroke(Painter& p, std::span<const ImVec2> pts, float width, Color c);
void safe_circle(Painter& p, ImVec2 c, float r, Color fill, float stroke_width = 0, Color stroke = theme::TRANSPARENT);
// Dashes of `dash` and gaps of `gap` along the open polyline, the pattern running on across
// vertices from a dash at the first point. Only the parts inside the painter's clip are walked.
void dashed_polyline(Painter& p, std::span<const ImVec2> pts, float width, float dash, float gap, Color c);

void paint_guide_layout(Painter& p, const shared::tools::GuideLayout& layout, shared::model::Color color,
                        ImVec2 origin, float scale);
void paint_metric_ruler(Painter& p, const shared::metric_ruler::MetricRulerConfig& config,
                        shared::model::Color color, ImVec2 origin, float length, float size, float scale);
Rect paint_violin_stamp(Painter& p, shared::violin::ViolinSymbol symbol, Color color, ImVec2 centre, float size);
Rect paint_piano_stamp(Painter& p, const shared::piano::PianoStampData& stamp, Color color, ImVec2 centre,
                       float size);
Rect paint_piano_mark(Painter& p, const shared::piano::PianoMark& mark, shared::model::Color color, ImVec2 centre,
                      float scale);
void paint_fretboard_diagram(Painter& p, const shared::model::FretboardDiagramData& d, ImVec2 corner, float size);


}  // namespace client::canvas
