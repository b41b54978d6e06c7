// The painter every look function draws with: ImGui's draw list plus what ImGui 1.86 lacks
// (feathered soft shadows, per-vertex-colour meshes, reserved slots filled after the content).
// When a ShapeLog is installed for the context, every shape and text run is also recorded.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/theme/palette.h"
#include "platform/gui/font_atlas.h"

namespace client::theme {

struct Rect {
  ImVec2 min, max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
  Rect expand(float d) const { return Rect{ImVec2(min.x - d, min.y - d), ImVec2(max.x + d, max.y + d)}; }
  Rect translate(ImVec2 o) const { return Rect{ImVec2(min.x + o.x, min.y + o.y), ImVec2(max.x + o.x, max.y + o.y)}; }
  bool contains(ImVec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  bool operator==(const Rect& o) const {
    return min.x == o.min.x && min.y == o.min.y && max.x == o.max.x && max.y == o.max.y;
  }
};

struct MeshVertex {
  ImVec2 pos;
  Color color;
};

struct Stroke {
  float width = 0;
  Color color = TRANSPARENT;
};

// One recorded shape or text run.
struct RecordedShape {
  enum class Kind : uint8_t { Segment, Polyline, Circle, RectFill, RectStroke, Mesh, Shadow, Text, Image };
  Kind kind = Kind::Segment;
  std::vector<ImVec2> points;  // segment ends, polyline points, mesh vertex positions
  std::vector<Color> colors;   // mesh vertex colours
  std::vector<uint32_t> indices;
  Rect rect{};                 // rectangles, shadows, images, text bounds
  ImVec2 center{};             // circles; text position
  float radius = 0;            // circles, corner radius
  float width = 0;             // stroke width
  float blur = 0, spread = 0;  // shadows
  ImVec2 offset{};             // shadows
  bool closed = false;
  Color fill = TRANSPARENT, color = TRANSPARENT;  // fill; stroke or text colour
  std::string text;
  float size = 0;  // text size in points
  platform::gui::Family family = platform::gui::Family::Proportional;
  float opacity = 1;
};

struct ShapeLog {
  std::vector<RecordedShape> shapes;
  void clear() { shapes.clear(); }
};

// The opacity of the current nested scope (multiplies every painter's alpha).
float current_opacity();
void set_current_opacity(float o);

// Installs (or removes, with null) the recorder of the current ImGui context.
void set_shape_log(ShapeLog* log);
ShapeLog* shape_log();

// A slot in the draw order reserved before the content and filled after it.
class Slot {
 public:
  Slot() = default;
  ImDrawListSplitter* splitter = nullptr;
  ImDrawList* list = nullptr;
  size_t log_index = 0;  // where the slot's shapes go in the recording
};

class Painter {
 public:
  explicit Painter(ImDrawList* list) : list_(list) {}
  ImDrawList* list() const { return list_; }

  // Multiplies the alpha of everything painted (nested opacity scopes).
  void set_opacity(float o) { opacity_ = o; }
  float opacity() const { return opacity_; }

  void line_segment(ImVec2 a, ImVec2 b, Stroke s);
  void polyline(std::span<const ImVec2> pts, bool closed, Stroke s);
  void convex_fill(std::span<const ImVec2> pts, Color fill);
  void circle(ImVec2 c, float r, Color fill, Stroke s = {});
  void rect_filled(const Rect& r, float radius, Color fill);
  void rect_stroke(const Rect& r, float radius, Stroke s);
  void mesh(std::span<const MeshVertex> v, std::span<const uint32_t> idx);
  // A soft shadow: the rounded rectangle moved by offset, grown by spread, feathered over blur.
  void shadow(const Rect& r, float radius, ImVec2 offset, float blur, float spread, Color c);
  // Text from its top-left corner; wrapped at `wrap_width` points when above 0.
  void text(ImVec2 pos, platform::gui::Family family, float size, Color c, std::string_view s, float wrap_width = 0);
  void image(ImTextureID tex, const Rect& r, Color tint = WHITE);

  // Reserves a slot behind what is painted next; fill() paints into it, end() merges (in that order).
  Slot reserve();
  void begin_fill(Slot& slot);
  void end_slot(Slot& slot);

 private:
  uint32_t col(Color c) const;
  void record(RecordedShape&& s);
  ImDrawList* list_;
  float opacity_ = 1.0f;
  size_t insert_at_ = SIZE_MAX;  // recording position while filling a slot
};

// Points of a rounded rectangle's outline, clockwise from the top-left corner's start.
void rounded_rect_path(const Rect& r, float radius, std::vector<ImVec2>& out);

// The font of a family and size (the atlas of the current context).
ImFont* font(platform::gui::Family family, float size);
// The font that paints `text` at `size` (a large stamp bake when one holds all of it).
ImFont* font(platform::gui::Family family, float size, std::string_view text);
// Text size laid out without wrapping.
ImVec2 text_size(platform::gui::Family family, float size, std::string_view s);

}  // namespace client::theme
