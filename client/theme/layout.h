// Layout, frames and motion: width tiers and the content column, rows, rules and labels, the frames of
// panels and windows, the shield behind modals, graded surfaces, cards and well rows, the entrance.
#pragma once
#include <imgui.h>

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client/theme/painter.h"
#include "client/theme/palette.h"
#include "client/theme/ui.h"

namespace client::theme {

// ---- Width tiers ----
enum class Tier : uint8_t { Narrow, Medium, Wide };
Tier tier_for(float width);
float gutter(Tier t);
float column_max(Tier t);
// The column width content_column uses for an available width.
float column_width(float avail);

void content_column(FnRef<void(Tier)> body);
// A row `height` high across the available width, left to right, items centred vertically, no
// automatic spacing between them.
void control_row(float height, FnRef<void()> body);
// In the open control row: a new line of the same height `gap` below the current one, the cursor at
// the row's left end; the row then claims every line.
void control_row_break(float gap);
// A gap so that a group `width` wide placed after it ends at the right edge.
void push_right(float width);
// A 1-point hairline across the available width in GILT at alpha 40.
void rule();

// ---- Labels ----
Response title(std::string_view text, float size);
Response caption(std::string_view text);
StyledText hint(std::string_view text);

// ---- Frames ----
struct Margin {
  float left = 0, right = 0, top = 0, bottom = 0;
  constexpr bool operator==(const Margin&) const = default;
};
struct Shadow {
  ImVec2 offset{0, 0};
  float blur = 0, spread = 0;
  Color color = TRANSPARENT;
};
struct FrameStyle {
  Margin inner, outer;
  float radius = 0;
  Color fill = TRANSPARENT;
  Stroke stroke{};
  Shadow shadow{};
};

FrameStyle panel_frame();
FrameStyle modal_frame();
FrameStyle modal_frame_with_margin(Margin margin);
FrameStyle floating_panel_frame();
// The style's own window and popup frames (ImGui windows and menus drawn through our frames).
FrameStyle window_frame();
FrameStyle popup_frame();

// Paints a frame's background (shadow, fill, edge) for its outer rectangle.
void paint_frame(Painter& p, const Rect& rect, const FrameStyle& f);
// Wraps content in a frame: the background goes into a slot behind the content.
Response framed(const FrameStyle& f, FnRef<void()> body);
// An ImGui window drawn with a frame (its padding is the inner margin; the shadow is not clipped by
// the window). Always call end_framed_window when begin returned (whatever it returned).
bool begin_framed_window(const char* name, bool* open, const FrameStyle& f, ImGuiWindowFlags flags = 0);
void end_framed_window();
// ImGui's popup drawn with a frame; call end_framed_popup only when it returned true.
bool begin_framed_popup(const char* str_id, const FrameStyle& f, ImGuiWindowFlags flags = 0);
// The same for a popup whose id the caller made (opened with ImGui::OpenPopupEx).
bool begin_framed_popup(ImGuiID id, const FrameStyle& f, ImGuiWindowFlags flags = 0);
void end_framed_popup();

// The dimming layer behind a modal: above the background panels, below every window; takes every
// click and drag on the screen.
void shield(std::string_view id);
// The same layer above every window: only the window brought to the front after it stays above it.
void cover(std::string_view id);

// ---- Painted surfaces ----
std::vector<RecordedShape> gradient_shapes(const Rect& rect, float radius, Color top, Color bottom);
void gradient_rect(Painter& p, const Rect& rect, float radius, Color top, Color bottom);
void gradient_hairline(Painter& p, const Rect& rect, Color color);
std::vector<RecordedShape> card_shapes(const Rect& rect, float hover);
float cap_inset(float d, float r);
// Paints recorded shapes (gradient meshes, shadows, rectangles, segments).
void paint_shapes(Painter& p, const std::vector<RecordedShape>& shapes);

// ---- Containers and motion ----
enum class SurfaceKind : uint8_t { Card, WellRow };
// The scope of a card or well row; card() and well_row() use it.
class Surface {
 public:
  Surface(SurfaceKind kind, IdSource id);
  Response end();
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

 private:
  SurfaceKind kind_;
  ImGuiID id_;
  Slot slot_;
  std::optional<Region> region_;
  ImVec2 start_{};
  bool open_ = true;
};

template <class R>
struct InnerResponse {
  R inner;
  Response response;
};

template <class F>
auto card(IdSource id, F&& body) {
  Surface s(SurfaceKind::Card, id);
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    body();
    return s.end();
  } else {
    auto r = body();
    return InnerResponse<decltype(r)>{std::move(r), s.end()};
  }
}
template <class F>
auto well_row(IdSource id, F&& body) {
  Surface s(SurfaceKind::WellRow, id);
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    body();
    return s.end();
  } else {
    auto r = body();
    return InnerResponse<decltype(r)>{std::move(r), s.end()};
  }
}

// The eased entrance progress (0..1) of item `index` of the run's one staggered sequence.
float stagger(unsigned index);
void entrance(unsigned index, FnRef<void()> body);

}  // namespace client::theme
