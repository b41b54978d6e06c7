#pragma once
// The options bar's widgets: badge, framed sliders, separators, segments, the drop-down, the
// articulation, barre and voice groups, the tip area, swatches and the colour button. Each draws
// into the bar's current line and reports what the user did this frame; none writes the app.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/theme/ui.h"
#include "client/tools/option_values.h"
#include "shared/model/basic.h"

namespace client::ui::options {

using MarkColor = shared::model::Color;

// A left-to-right line whose items stand `spacing` apart; a nested line counts as one item of the
// line around it. The bar's content opens the outermost one.
class Flow {
 public:
  explicit Flow(float spacing);
  // A line that wraps in the open control row: an item that would pass the row's right end starts
  // a new line `line_gap` below. An item's width is the one it had in the last frame, kept in the
  // window's storage under `key` and its index (a new item counts 0 wide for its first frame).
  Flow(float spacing, ImGuiID key, float line_gap);
  ~Flow();
  Flow(const Flow&) = delete;
  Flow& operator=(const Flow&) = delete;
  // The lines used so far (1 for a line that does not wrap).
  int lines() const { return lines_; }

 private:
  void begin_item();
  void end_item();

  float spacing_;
  bool started_ = false;
  Flow* outer_;
  bool wraps_ = false;
  ImGuiID key_ = 0;
  float line_gap_ = 0;
  int lines_ = 1;
  int item_ = -1;
  float item_x_ = 0;
  friend void next_item();
};
// A top-down column inside a line (a panel, a list): items below it are not spaced as the line's.
class Column {
 public:
  Column();
  ~Column();
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

 private:
  Flow* saved_;
};
// The gap before the next item of the current line (none before its first).
void next_item();
// An exact gap, without spacing.
void gap(float points);

theme::Color to_theme(MarkColor c);

void draw_badge(std::string_view text, uint32_t accent, bool active);
// Steps of 1 (or 0.01 for the percent form) counted from lo; true when the user moved the value.
bool draw_slider(std::string_view caption, float& value, float lo, float hi);
bool draw_slider_pct(std::string_view caption, float& value, float lo, float hi);
void draw_separator();
theme::Response draw_segment(std::string_view text, bool selected, float min_width = 30);
// The list under a segment button; at most one list of the bar is open. The chosen index in the
// frame it was chosen.
struct DropdownOption {
  std::string label;
  bool selected = false;
};
std::optional<size_t> segment_dropdown(std::string_view id, std::string_view label, bool selected,
                                       const std::vector<DropdownOption>& options);
std::optional<std::string_view> draw_articulations(std::string_view current);
std::optional<std::pair<std::string, std::string>> draw_barre_options(std::string_view fraction,
                                                                      std::string_view prefix);
std::optional<uint8_t> draw_voice_swatches(uint8_t current);
bool draw_tip(std::string_view badge, uint32_t accent, std::string_view tip);
theme::Response draw_swatch(MarkColor color, bool selected);
// The colour-edit button (sRGB with alpha) and its picker; true when a colour was picked.
bool color_button(std::string_view id, MarkColor& color, const char* hover_text = nullptr);
// The palette's swatches (hover text the colour's name), then the colour button ("Any colour").
// True after a swatch click (the colour set, alpha 255, even when it was already set) or a pick.
bool color_strip(std::span<const tools::options::NamedColor> palette, MarkColor& color);
// "Color" at 12 points in #DCBE8C.
void color_label();
// A 12-point hint in #AA967D.
void hint(std::string_view text);

// The open drop-down's id (0: none), kept in the bar window's storage.
unsigned open_dropdown_id();

}  // namespace client::ui::options
