// The layout object of the look's drawing functions, mapped onto ImGui: "the ui" is the current
// ImGui window at its cursor. Items are allocated at the cursor (or placed in the open control row),
// get ids from their label within the window's id stack, and report a Response.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "client/theme/painter.h"
#include "client/theme/palette.h"
#include "platform/gui/font_atlas.h"

namespace client::theme {

// A non-owning reference to a callable (never stored beyond the call it is passed to).
template <class Sig>
class FnRef;
template <class R, class... A>
class FnRef<R(A...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FnRef>>>
  FnRef(F&& f) : obj_((void*)&f), call_([](void* o, A... a) -> R { return (*(std::remove_reference_t<F>*)o)(std::forward<A>(a)...); }) {}
  FnRef(R (*f)(A...)) : obj_((void*)f), call_([](void* o, A... a) -> R { return ((R(*)(A...))o)(std::forward<A>(a)...); }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};

// What an item senses.
enum class Sense : uint8_t { Hover, Click, ClickAndDrag };

// The interaction result of an added item.
struct Response {
  ImGuiID id = 0;
  Rect rect{};
  bool hovered = false;  // the pointer is over the item and no layer above covers it
  bool held = false;     // the pointer button is held down on the item
  bool clicked = false;  // released over the item after pressing it
  bool changed = false;  // a text edit's text changed
  bool enabled = true;
};

// A persistent id made from a caller's value within the current id stack.
struct IdSource {
  ImGuiID id;
  IdSource(std::string_view s);
  IdSource(const char* s) : IdSource(std::string_view(s)) {}
  IdSource(const std::string& s) : IdSource(std::string_view(s)) {}
  IdSource(std::string_view a, std::string_view b);
  IdSource(const std::pair<std::string, std::string>& p) : IdSource(p.first, p.second) {}
  explicit IdSource(ImGuiID raw) : id(raw) {}
};

// The painter of the current window (opacity of the current scope applies).
Painter painter();
// The available width and height from the cursor (inside a control row: to the row's right end).
float available_width();
float available_height();
// The cursor in screen points.
ImVec2 cursor();
// Whether layout runs right to left (ImGui has none: always false).
inline bool prefers_right_to_left() { return false; }

// Allocates an item of `size` at the cursor (or the next place of the open control row) and senses
// it. The id is `id` when given, else made from `id_label` (text after "##" in it is the id only)
// and its ordinal among the same labels of this window in this frame.
Response allocate(ImVec2 size, Sense sense, std::string_view id_label = {}, ImGuiID id = 0);
// A horizontal (in a row) or vertical gap.
void add_space(float points);

// The label's text shown (before any "##").
std::string_view display_text(std::string_view label);

// A label: text in a family, size and colour, wrapped at the available width when `wrap`.
Response label(std::string_view text, float size, Color color, platform::gui::Family family = platform::gui::Family::Proportional,
               bool wrap = true);

// A text with its own look, for a caller to place (placeholders).
struct StyledText {
  std::string text;
  Color color = WHITE;
  float size = 14;
  platform::gui::Family family = platform::gui::Family::Proportional;
};

// The hover-style animation of a boolean per id: starts at its target the first time the id is seen;
// afterwards moves toward the target by min(time since its last update, 1/60 s) / duration, clamped to
// 0..1, and asks for another frame while strictly between 0 and 1.
float animate_bool(ImGuiID id, bool target, float duration);

// A nested scope whose opacity is the enclosing one times `factor` (our painting and ImGui's widgets).
class OpacityScope {
 public:
  explicit OpacityScope(float factor);
  ~OpacityScope();
  OpacityScope(const OpacityScope&) = delete;
  OpacityScope& operator=(const OpacityScope&) = delete;

 private:
  float prev_;
};

// A child region from the cursor: `max_width` wide (the available width inside ends there), laid
// out top to bottom; end() moves the parent's cursor past it (unless `claim` is false, when the caller
// claims the space itself) and returns the rectangle of what was laid out.
class Region {
 public:
  explicit Region(float max_width, bool claim = true);
  ~Region();
  Rect end();
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

 private:
  float saved_content_max_ = 0, saved_work_max_ = 0;
  ImVec2 start_{};
  bool claim_ = true, open_ = true;
};

// Moves the cursor past a rectangle of `size` from `start` (the cursor before the item), in a row or not.
void claim(ImVec2 start, ImVec2 size);

}  // namespace client::theme
